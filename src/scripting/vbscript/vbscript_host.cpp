#include "scripting/vbscript/vbscript_host.h"

#include <new>

#include "scripting/vbscript/interp.h"

namespace gorvik {

using namespace vbs;

VBScriptHost::VBScriptHost() : in_(std::make_unique<Interp>()) { debugger_.setInterp(in_.get()); }

VBScriptHost::~VBScriptHost() = default;

void VBScriptHost::setSafeSubset(bool safe) {
    safe_ = safe;
    in_->safeSubset = safe;
}

void VBScriptHost::setEnv(ScriptEnv env) {
    env_ = env;
    in_->env = std::move(env);
}

void VBScriptHost::setMemoryLimit(int64_t bytes) {
    memoryLimit_ = bytes;
    in_->budget.limit = bytes > 0 ? size_t(bytes) : kMaxProgramBytes;
}

void VBScriptHost::reset() {
    if (depth_ > 0) return;  // the running program's frames still point into the interpreter
    in_ = std::make_unique<Interp>();
    debugger_.setInterp(in_.get());
    setMemoryLimit(memoryLimit_);
    in_->env = env_;
    in_->safeSubset = safe_;
    error_ = ScriptError{};
}

void VBScriptHost::addObject(const std::string& name, ScriptObject* object, bool globalMembers) {
    if (object) in_->addObject(name, object, globalMembers);
}

// Runs one call from the game: arms the time budget at the outermost call,
// turns the engine's exceptions into error(), and raises the notification.
template <class F>
bool VBScriptHost::guarded(bool notify, F&& body) {
    CallBudget::Entry entry(in_->limits);
    if (depth_ == 0) {
        in_->arm(timeoutMs_);
        // The debugger joins or leaves between calls from the game only, so
        // its stack of frames always matches the interpreter's.
        in_->debugger = debugger_.listener() ? &debugger_ : nullptr;
        if (in_->debugger) debugger_.beginCall();
    }
    ++depth_;
    struct Leave {
        int& d;
        MemBudget* outerBudget;
        ~Leave() {
            --d;
            setMemBudget(outerBudget);
        }
    } leave{depth_, setMemBudget(&in_->budget)};
    ScriptError e;
    bool timedOut = false;
    try {
        body();
        return true;
    } catch (const VbError& x) {
        e.number = x.number;
        e.line = x.line < 0 ? 0 : x.line;
        e.description = x.description;
        e.source = x.source.empty() ? "VBScript runtime error" : x.source;
    } catch (const CompileError& x) {
        e.number = x.number;
        e.line = x.line;
        e.description = x.description;
        e.source = "VBScript compilation error";
    } catch (const VbAbort& x) {
        timedOut = true;
        e.number = kTimeoutError;
        e.line = x.line < 0 ? 0 : x.line;  // the statement that was running
        e.description = "Script timed out";
        e.source = "VBScript runtime error";
    } catch (const std::bad_alloc&) {
        e.number = 7;
        e.description = standardDescription(7);
        e.source = "VBScript runtime error";
    }
    error_ = std::move(e);
    // The budget belongs to the outermost call: a nested call (exec, eval,
    // a request back to this robot) that ran out of time stops that call
    // too, which reports it at its own line (Interp::hostCall).
    // A nested call (the program's own exec or eval) made under On Error
    // Resume Next: the program handles the failure, it is not the robot's
    // run-time error to report.
    if (depth_ > 1 && in_->callerResumesNext && error_.number != kTimeoutError) notify = false;
    if (notify && onError_ && !(timedOut && depth_ > 1)) onError_();
    return false;
}

bool VBScriptHost::addCode(std::string_view text) {
    return guarded(false, [&] { in_->addCode(text, true); });
}

bool VBScriptHost::check(std::string_view text) {
    return guarded(false, [&] { in_->checkCode(text); });
}

bool VBScriptHost::run(std::string_view name, std::span<const Value> args, Value& result) {
    Proc* p = nullptr;
    if (!in_->findRoutine(name, p)) {
        error_ = ScriptError{};
        error_.number = 35;
        error_.description = std::string(standardDescription(35)) + ": '" + std::string(name) + "'";
        error_.source = "VBScript runtime error";
        return false;
    }
    return guarded(true, [&] { result = Interp::toValue(in_->callRoutine(p, args)); });
}

bool VBScriptHost::executeStatement(std::string_view text) {
    return guarded(true, [&] { in_->executeGlobal(text); });
}

bool VBScriptHost::eval(std::string_view text, Value& result) {
    return guarded(true, [&] { result = Interp::toValue(in_->evalGlobal(text)); });
}

}  // namespace gorvik
