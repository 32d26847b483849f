// "JScript": the ScriptHost over SpiderMonkey 102 (see jscript_bridge.h).
// All hosts of the process share one engine context on the thread that runs
// the programs; each host's program has a global of its own, in its own
// compartment and zone of the engine's heap.
//
// Error numbers in error():
//   1 syntax error (the text did not compile), 2 run-time error (anything
//   thrown while running, SyntaxErrors of JSON.parse or eval included),
//   3 time-out ("Script timed out", followed by " in " and the routine's
//   name when the game had called a routine), 4 routine not found, 5 out of
//   stack space (recursion past the stack the engine may use, not caught by
//   the program), 6 out of memory (the program is gone), 7 program text too
//   long.
// The description is the error's name and message ("SyntaxError: ...",
// "TypeError: ..."); a thrown value that is not an Error object is described
// as "Uncaught exception: <value>". Lines are 1-based in the text handed to
// addCode/executeStatement/eval.
//
// Promise jobs (the callbacks of `then`, async functions after an await) run
// at the end of each call from the game, inside that call's time and memory
// budget; jobs the time-out cuts off are dropped.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "scripting/jscript/jscript_debugger.h"
#include "scripting/jscript/watchdog.h"
#include "scripting/script_host.h"

struct JSContext;

namespace gorvik {

class JScriptHost : public ScriptHost {
public:
    enum ErrorNumber {
        SyntaxError = 1, RuntimeError = 2, Timeout = 3, NotFound = 4, StackOverflow = 5, OutOfMemory = 6,
        TooLong = 7
    };
    // Longest text that addCode, executeStatement and eval compile.
    static constexpr size_t maxCodeBytes = size_t(1) << 20;
    // Memory a program may hold (its share of the engine's heap, and what
    // the process grows by while it runs): past it the call stops with
    // OutOfMemory and the program is dropped, which gives the memory back.
    static constexpr int64_t defaultMemoryLimit = int64_t(128) << 20;
    // No built-in reads or makes a string longer than an eighth of the
    // program's memory limit, in characters (a RangeError the program can
    // catch), nor parses JSON text nested deeper than this.
    static constexpr size_t maxJsonDepth = 512;

    JScriptHost();
    ~JScriptHost() override;
    JScriptHost(const JScriptHost&) = delete;
    JScriptHost& operator=(const JScriptHost&) = delete;

    std::string_view language() const override { return "JScript"; }
    void setSafeSubset(bool safe) override;
    // Ignored while a call of this host is in progress.
    void reset() override;
    void addObject(const std::string& name, ScriptObject* object, bool globalMembers) override;
    bool addCode(std::string_view text) override;
    bool run(std::string_view name, std::span<const Value> args, Value& result) override;
    bool executeStatement(std::string_view text) override;
    bool eval(std::string_view text, Value& result) override;
    const ScriptError& error() const override { return error_; }
    void clearError() override { error_ = {}; }
    void setErrorHandler(std::function<void()> onError) override { onError_ = std::move(onError); }
    // ms <= 0: no limit.
    void setTimeout(int ms) override;
    void setEnv(ScriptEnv env) override;
    void setMemoryLimit(int64_t bytes) override;
    ScriptDebugger* debugger() override { return &debugger_; }

    // Compiles `text` without running it; false with error() set (line and
    // column of the first error) when it does not compile.
    bool check(std::string_view text);

    // For the engine glue.
    const ScriptEnv& env() const { return env_; }
    // True when the running call of this host, or a call of any host around
    // it, was stopped: nothing more of the program may run.
    bool stopped() const;

    // The engine's callbacks (jscript_host.cpp).
    struct Glue;

private:
    struct Program;
    friend struct Glue;
    enum class Outcome { Ok, Failed, TimedOut };

    void createProgram();
    void destroyProgram();
    bool evaluate(std::string_view text, Value* result, bool notify, bool program = false);
    // `compiled`, when given, gets the text as the engine compiled it.
    bool compile(JSContext* cx, std::string_view text, void* script, std::string* compiled = nullptr);
    void enter();
    bool leave();  // true when this outermost call was stopped
    void runJobs(JSContext* cx);
    Outcome failure(JSContext* cx);
    void setException(JSContext* cx);
    void setTimedOut();
    bool takeResult(Value converted, Value& out);
    bool finish(Outcome outcome, bool notify);
    bool codeTooLong(bool notify);
    void setupFailed(JSContext* cx, const std::string& what);
    void setupError();
    bool setupBroken(bool notify);  // true (error set) when the program could not be set up
    // Replaces the program by a fresh one that holds the added objects only.
    void dropProgram();

    std::unique_ptr<Program> program_;
    // The object whose members are the direct accessors of the program's
    // global (read on every sensor read, so kept here and not in program_).
    ScriptObject* onGlobal_ = nullptr;
    struct Added {
        std::string name;
        ScriptObject* object;
        bool globalMembers;
    };
    std::vector<Added> added_;

    ScriptEnv env_;
    ScriptError error_;
    std::function<void()> onError_;
    int depth_ = 0;
    std::string routine_;  // what the outermost call runs, for the time-out report
    std::string setupFailure_;  // what could not be set up in the program, "" when all was
    bool fresh_ = true;  // nothing added to or run in the program since it was made
    Watchdog::Slot slot_;
    // Declared after the program's state: it lets go of the program first.
    JScriptDebugger debugger_;
};

}  // namespace gorvik
