// Our VBScript engine behind the ScriptHost seam.
//
// Decisions worth knowing at the seam:
// - Arrays handed to the game (method arguments, property values, run()
//   results) become Value Arrays, deep copies in the form value.h describes;
//   one past its limits raises "Out of memory" (7). An Array from the game
//   becomes a fresh one-dimensional array (nested ones: arrays in elements).
//   Objects and Nothing become Value Objects, which arrive elsewhere as Empty.
// - Integer and Long become Int; Single, Double and Date become Double; an Int
//   from the game becomes a Long.
// - A call that runs out of time fails with error number kTimeoutError,
//   "Script timed out", at the line of the statement that was running (of
//   the loop, when the time ran out between the statements of its body);
//   On Error Resume Next cannot catch it.
// - reset() while a call of this host is running is ignored.
// - Programs cannot reach anything outside the engine (see builtins.cpp), so
//   the safe subset is always in force; setSafeSubset only records the flag.
#pragma once

#include <memory>

#include "scripting/script_host.h"
#include "scripting/vbscript/debugger.h"

namespace gorvik {

namespace vbs { class Interp; }

class VBScriptHost : public ScriptHost {
public:
    static constexpr int kTimeoutError = -2147012894;  // 0x80072EE2, "the operation timed out"

    VBScriptHost();
    ~VBScriptHost() override;

    std::string_view language() const override { return "VBScript"; }
    void setSafeSubset(bool safe) override;
    void reset() override;
    void addObject(const std::string& name, ScriptObject* object, bool globalMembers) override;
    bool addCode(std::string_view text) override;
    bool run(std::string_view name, std::span<const Value> args, Value& result) override;
    bool executeStatement(std::string_view text) override;
    bool eval(std::string_view text, Value& result) override;
    const ScriptError& error() const override { return error_; }
    void clearError() override { error_ = ScriptError{}; }
    void setErrorHandler(std::function<void()> onError) override { onError_ = std::move(onError); }
    void setTimeout(int ms) override { timeoutMs_ = ms; }
    void setEnv(ScriptEnv env) override;
    // Strings, arrays and class instances of the program together; past it
    // the program gets "Out of memory" (7), which On Error can catch.
    void setMemoryLimit(int64_t bytes) override;
    ScriptDebugger* debugger() override { return &debugger_; }

    // Compiles `text` without running any of it; false with error() set
    // (line of the first error) when it does not compile.
    bool check(std::string_view text);

private:
    template <class F> bool guarded(bool notify, F&& body);

    // Before the interpreter, which points to it during a call.
    vbs::Debugger debugger_;
    std::unique_ptr<vbs::Interp> in_;
    ScriptError error_;
    std::function<void()> onError_;
    ScriptEnv env_;
    int timeoutMs_ = defaultTimeoutMs;
    int64_t memoryLimit_ = 0;
    int depth_ = 0;
    bool safe_ = true;
};

}  // namespace gorvik
