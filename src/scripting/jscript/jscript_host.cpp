#include "scripting/jscript/jscript_host.h"

#include <QJSEngine>
#include <QJSManagedValue>
#include <QJSValue>
#include <QStringList>

#include "scripting/jscript/jscript_bridge.h"
#include "scripting/jscript/stack_guard.h"

namespace gorvik {

namespace {

// Defines one member of an added object on `target`. A property becomes an
// accessor whose getter and setter are the bridge's get/set with the member
// index bound in. A method of fixed arity becomes a function handing exactly
// that many arguments to the bridge's callN: as with any JavaScript function,
// missing ones are undefined (Empty) and extra ones are ignored. Touching
// `arguments` to check the count would make every call about 1 us slower.
// A method whose argument count varies gets all arguments through callList,
// which checks the count.
// Nothing in a program can reach the bridge itself.
const char bindSource[] = R"JS(
(function (target, bridge, name, index, isMethod, minArgs, maxArgs) {
    var desc;
    if (!isMethod) {
        desc = { get: bridge.get.bind(bridge, index), set: bridge.set.bind(bridge, index),
                 enumerable: true, configurable: true };
    } else {
        var fn;
        var c0 = bridge.call0, c1 = bridge.call1, c2 = bridge.call2, c3 = bridge.call3, c4 = bridge.call4;
        if (minArgs !== maxArgs || maxArgs > 4) {
            var callList = bridge.callList;
            fn = function () { return callList(index, Array.prototype.slice.call(arguments)); };
        } else if (maxArgs === 0) {
            fn = function () { return c0(index); };
        } else if (maxArgs === 1) {
            fn = function (a) { return c1(index, a); };
        } else if (maxArgs === 2) {
            fn = function (a, b) { return c2(index, a, b); };
        } else if (maxArgs === 3) {
            fn = function (a, b, c) { return c3(index, a, b, c); };
        } else {
            fn = function (a, b, c, d) { return c4(index, a, b, c, d); };
        }
        desc = { value: fn, writable: false, enumerable: true, configurable: true };
    }
    Object.defineProperty(target, name, desc);
})
)JS";

const char hostSource[] = R"JS(
(function (target, host) {
    var box = host.msgBox;
    target.MsgBox = function (text, buttons, title) { return box(text, buttons, title); };
    target.alert = function (text) { return box(text, 0, undefined); };
})
)JS";

QString latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toStd(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The line of the innermost frame of a stack trace as QJSEngine::evaluate
// reports it ("function:line:column:file").
int lineOf(const QStringList& trace) {
    if (trace.isEmpty()) return 0;
    const QStringList parts = trace.first().split(QLatin1Char(':'));
    return parts.size() > 1 ? parts[1].toInt() : 0;
}

// Where the engine's own words mislead, says it plainer. A syntax error at
// the end of the text (a missing `}` or `)`) comes as "Expected token `;'"
// on a line after the last one: it becomes "Unexpected end of file" on the
// last line that holds anything. A string that is not closed comes as
// "Expected token `numeric literal'".
void plainerSyntaxError(std::string_view text, const QStringList& trace, ScriptError& e) {
    if (trace.isEmpty()) return;
    const QStringList parts = trace.first().split(QLatin1Char(':'));
    if (parts.size() < 3) return;
    const int line = parts[1].toInt(), column = parts[2].toInt();
    // The error's offset in the text, and where the last non-blank is.
    size_t at = text.size(), lastLine = 1;
    size_t lastText = std::string_view::npos;
    int l = 1, c = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (l == line && c == column) at = i;
        const char ch = text[i];
        if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') {
            lastText = i;
            lastLine = static_cast<size_t>(l);
        }
        if (ch == '\n') {
            ++l;
            c = 1;
        } else {
            ++c;
        }
    }
    if (line > l || (line == l && column >= c)) at = text.size();
    if (lastText == std::string_view::npos || at > lastText) {
        e.description = "SyntaxError: Unexpected end of file (a closing }, ) or ] may be missing)";
        e.line = static_cast<int>(lastLine);
    } else if (e.description == "SyntaxError: Expected token `numeric literal'") {
        e.description = text[at] == '"' || text[at] == '\''
                            ? "SyntaxError: Unterminated string literal"
                            : "SyntaxError: Expected an expression";
    }
}

}  // namespace

JScriptHost::JScriptHost() {
    slot_.timeoutMs.store(defaultTimeoutMs);
    slot_.memoryLimit.store(defaultMemoryLimit);
    createEngine();
    Watchdog::instance().add(&slot_, engine_.get());
}

JScriptHost::~JScriptHost() {
    Watchdog::instance().remove(&slot_);
    routines_.clear();
    bind_.reset();
    global_.reset();
    engine_.reset();
}

// The engine gets no extensions (no console, no translation, no garbage
// collector hooks): a program reaches nothing but ECMAScript's own objects
// and the members added here, so it is always a safe subset.
void JScriptHost::createEngine() {
    engine_ = std::make_unique<QJSEngine>();
    hostBridge_ = std::make_unique<JsHostBridge>(&env_);
    QJSEngine::setObjectOwnership(hostBridge_.get(), QJSEngine::CppOwnership);
    global_ = std::make_unique<QJSManagedValue>(engine_->globalObject(), engine_.get());
    bind_ = std::make_unique<QJSValue>(engine_->evaluate(QString::fromLatin1(bindSource)));
    QJSValue host = engine_->evaluate(QString::fromLatin1(hostSource));
    host.call({engine_->globalObject(), engine_->newQObject(hostBridge_.get())});
}

void JScriptHost::setSafeSubset(bool) {}

void JScriptHost::setTimeout(int ms) { slot_.timeoutMs.store(ms, std::memory_order_relaxed); }

void JScriptHost::setMemoryLimit(int64_t bytes) { slot_.memoryLimit.store(bytes > 0 ? bytes : defaultMemoryLimit); }

void JScriptHost::dropProgram() {
    routines_.clear();
    bind_.reset();
    global_.reset();
    Watchdog::instance().setEngine(&slot_, nullptr);
    engine_.reset();
    objects_.clear();
    hostBridge_.reset();
    createEngine();
    Watchdog::instance().setEngine(&slot_, engine_.get());
    Watchdog::instance().clearCharge(&slot_);
    const std::vector<Added> again = std::move(added_);
    added_.clear();
    for (const Added& o : again) addObject(o.name, o.object, o.globalMembers);
}

void JScriptHost::reset() {
    if (depth_ > 0) return;
    // An engine that has run nothing is as good as a new one: loading resets
    // the host it has just made.
    if (fresh_) {
        error_ = {};
        return;
    }
    routines_.clear();
    bind_.reset();
    global_.reset();
    Watchdog::instance().setEngine(&slot_, nullptr);
    engine_.reset();
    objects_.clear();
    hostBridge_.reset();
    added_.clear();
    error_ = {};
    createEngine();
    Watchdog::instance().setEngine(&slot_, engine_.get());
    Watchdog::instance().clearCharge(&slot_);
    fresh_ = true;
}

void JScriptHost::addObject(const std::string& name, ScriptObject* object, bool globalMembers) {
    fresh_ = false;
    added_.push_back({name, object, globalMembers});
    objects_.push_back(std::make_unique<JsObjectBridge>(engine_.get(), object));
    JsObjectBridge* bridge = objects_.back().get();
    QJSEngine::setObjectOwnership(bridge, QJSEngine::CppOwnership);
    const QJSValue wrapper = engine_->newQObject(bridge);
    QJSValue named = engine_->newObject();
    QJSValue global = engine_->globalObject();
    global.setProperty(latin1(name), named);

    const auto& members = object->members();
    for (size_t k = 0; k < members.size(); ++k) {
        const MemberInfo& m = members[k];
        const bool isMethod = m.kind == MemberInfo::Kind::Method;
        QJSValueList args{named, wrapper, QJSValue(latin1(m.name)), QJSValue(static_cast<int>(k)),
                          QJSValue(isMethod), QJSValue(m.minArgs), QJSValue(m.maxArgs)};
        bind_->call(args);
        if (globalMembers) {
            args[0] = global;
            bind_->call(args);
        }
    }
}

void JScriptHost::enter() {
    if (depth_++ == 0) Watchdog::arm(slot_);
}

bool JScriptHost::leave() {
    return --depth_ == 0 && Watchdog::instance().disarm(slot_);
}

void JScriptHost::setException(const QJSValue& exception, int line) {
    if (exception.isError()) {
        const bool syntax = exception.property(QStringLiteral("name")).toString() == QLatin1String("SyntaxError");
        error_.number = syntax ? SyntaxError : RuntimeError;
        error_.source = syntax ? "JScript compilation error" : "JScript runtime error";
        const int at = exception.property(QStringLiteral("lineNumber")).toInt();
        error_.line = at > 0 ? at : line;
        error_.description = toStd(exception.toString());
    } else {
        error_.number = RuntimeError;
        error_.source = "JScript runtime error";
        error_.line = line;
        error_.description = "Uncaught exception: " + toStd(exception.toString());
    }
}

// The engine cannot tell where it was interrupted, so the report names the
// routine the game had called.
void JScriptHost::setTimedOut() {
    error_ = {};
    error_.number = Timeout;
    error_.source = "JScript runtime error";
    error_.description = "Script timed out";
    if (!routine_.empty()) error_.description += " in " + routine_;
}

// A call's result for the game. An array past the limits of Value cannot
// be handed on: the call fails.
bool JScriptHost::takeResult(Value converted, Value& out) {
    out = std::move(converted);
    if (out.type != Value::Type::Object) return true;
    out = {};
    error_ = {};
    error_.number = RuntimeError;
    error_.source = "JScript runtime error";
    error_.description = "RangeError: Array too large or too deeply nested to pass on";
    return false;
}

// Settles the error of a finished call. A time-out seen by a nested call is
// reported by the outermost one only, so the game hears of it once.
bool JScriptHost::finish(Outcome outcome, bool notify) {
    if (outcome == Outcome::Ok) return true;
    if (outcome == Outcome::TimedOut) {
        setTimedOut();
        if (depth_ > 0) return false;
        if (slot_.outOfMemory.exchange(false)) {
            dropProgram();
            error_.number = OutOfMemory;
            error_.description = "Out of memory";
        }
    }
    if (notify && onError_) onError_();
    return false;
}

bool JScriptHost::codeTooLong(bool notify) {
    error_.number = TooLong;
    error_.source = "JScript compilation error";
    error_.description = "Program text too long (more than " + std::to_string(maxCodeBytes) + " bytes)";
    if (notify && onError_) onError_();
    return false;
}

namespace {
// What an abandoned engine was made of. Nothing of it may run again, not even
// its destructors; it stays reachable here until the process ends.
struct Abandoned {
    std::unique_ptr<QJSEngine> engine;
    std::vector<std::unique_ptr<JsObjectBridge>> objects;
    std::unique_ptr<JsHostBridge> hostBridge;
    std::unique_ptr<QJSValue> bind;
    std::unique_ptr<QJSManagedValue> global;
    std::vector<std::pair<QJSValue, std::shared_ptr<QJSManagedValue>>> routines;
};
std::vector<Abandoned*>* abandoned = new std::vector<Abandoned*>;
}  // namespace

void JScriptHost::abandonEngine() {
    auto* a = new Abandoned;
    a->engine = std::move(engine_);
    a->objects = std::move(objects_);
    a->hostBridge = std::move(hostBridge_);
    a->bind = std::move(bind_);
    a->global = std::move(global_);
    for (Routine& r : routines_) a->routines.emplace_back(std::move(r.seen), std::move(r.function));
    abandoned->push_back(a);
    routines_.clear();
    objects_.clear();
    createEngine();
    Watchdog::instance().setEngine(&slot_, engine_.get());
    Watchdog::instance().clearCharge(&slot_);
    slot_.outOfMemory.store(false);
    const std::vector<Added> again = std::move(added_);
    added_.clear();
    for (const Added& o : again) addObject(o.name, o.object, o.globalMembers);
}

namespace {
// The host whose engine overflowed, while the guards of the calls around it
// are being unwound.
thread_local JScriptHost* unwinding = nullptr;
}  // namespace

bool JScriptHost::overflowed(bool notify) {
    // The interrupt (if the watchdog struck as well) was set on the old engine.
    leave();
    if (!unwinding) unwinding = this;
    abandonEngine();
    // Calls of the overflowed engine outside this one (it sent a request that
    // came back to it) would go on in a broken engine: every guard up to its
    // outermost call gives up its engine too.
    if (unwinding->depth_ > 0) StackGuard::rethrow();
    unwinding = nullptr;
    error_ = {};
    error_.number = StackOverflow;
    error_.source = "JScript runtime error";
    error_.description = "Out of stack space";
    if (notify && onError_) onError_();
    return false;
}

bool JScriptHost::evaluate(std::string_view text, Value* result, bool notify) {
    fresh_ = false;
    error_ = {};
    if (depth_ == 0) routine_.clear();
    if (text.size() > maxCodeBytes) return codeTooLong(notify);
    Outcome outcome = Outcome::Ok;
    Value converted;
    enter();
    auto body = [&] {
        QStringList trace;
        const QJSValue value = engine_->evaluate(latin1(text), QString(), 1, &trace);
        // Describing a thrown value or converting the result runs program
        // code (toString, getters): it is timed with the call.
        if (!trace.isEmpty()) {
            setException(value, lineOf(trace));
            if (error_.number == SyntaxError) plainerSyntaxError(text, trace, error_);
            outcome = Outcome::Failed;
        } else if (result) {
            converted = fromJs(value);
        }
        if (engine_->hasError()) engine_->catchError();
    };
    if (!StackGuard::run(body)) return overflowed(notify);
    const bool interrupted = leave() || Watchdog::hasFired(slot_);
    if (interrupted) outcome = Outcome::TimedOut;
    else if (result && outcome == Outcome::Ok && !takeResult(std::move(converted), *result)) outcome = Outcome::Failed;
    return finish(outcome, notify);
}

bool JScriptHost::addCode(std::string_view text) { return evaluate(text, nullptr, false); }

bool JScriptHost::executeStatement(std::string_view text) { return evaluate(text, nullptr, true); }

bool JScriptHost::eval(std::string_view text, Value& result) { return evaluate(text, &result, true); }

bool JScriptHost::run(std::string_view name, std::span<const Value> args, Value& result) {
    fresh_ = false;
    error_ = {};
    if (depth_ == 0) routine_ = std::string(name);
    // By index: program code run below may add names to routines_.
    size_t index = 0;
    while (index < routines_.size() && routines_[index].name != name) ++index;
    if (index == routines_.size()) {
        Routine& added = routines_.emplace_back();
        added.name = std::string(name);
        added.key = latin1(name);
    }
    QJSValueList list;
    list.reserve(static_cast<qsizetype>(args.size()));
    for (const Value& a : args) list.append(toJs(a, engine_.get()));

    // The look-up runs program code too when the name is a getter, so it is
    // timed with the call.
    Outcome outcome = Outcome::Ok;
    Value converted;
    bool thrown = false, found = false;
    enter();
    auto body = [&] {
        QJSValue current = global_->property(routines_[index].key);
        thrown = engine_->hasError();
        std::shared_ptr<QJSManagedValue> function;  // held: the cache may change during the call
        QJSValue value;
        if (!thrown) {
            Routine& routine = routines_[index];
            if (!routine.function || !current.strictlyEquals(routine.seen)) {
                routine.function =
                    current.isCallable() ? std::make_shared<QJSManagedValue>(current, engine_.get()) : nullptr;
                routine.seen = std::move(current);
            }
            function = routine.function;
            found = function != nullptr;
            if (function) {
                value = function->call(list);
                thrown = engine_->hasError();
            }
        }
        // Describing a thrown value or converting the result runs program
        // code (toString, getters): it is timed with the call.
        if (thrown) {
            setException(engine_->catchError(), 0);
            outcome = Outcome::Failed;
        } else if (function) {
            converted = fromJs(value);
        }
        if (engine_->hasError()) engine_->catchError();
    };
    if (!StackGuard::run(body)) return overflowed(true);
    const bool interrupted = leave() || Watchdog::hasFired(slot_);
    if (interrupted) {
        outcome = Outcome::TimedOut;
    } else if (!thrown && !found) {
        error_.number = NotFound;
        error_.source = "JScript runtime error";
        error_.description = "Procedure not found: " + std::string(name);
        return false;
    } else if (!thrown && !takeResult(std::move(converted), result)) {
        outcome = Outcome::Failed;
    }
    return finish(outcome, true);
}

}  // namespace gorvik
