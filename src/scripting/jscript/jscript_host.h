// "JScript": the ScriptHost over Qt's QJSEngine (ECMAScript). Needs a
// QCoreApplication to exist, as every QJSEngine does.
//
// Error numbers in error():
//   1 syntax error, 2 run-time error (anything thrown), 3 time-out
//   ("Script timed out", followed by " in " and the routine's name when the
//   game had called a routine), 4 routine not found, 5 out of stack space
//   (the engine ran the thread's stack out; the program is gone), 6 out of
//   memory (the program is gone), 7 program text too long.
// The description is the engine's message ("SyntaxError: Expected token `)'",
// "TypeError: ..."); a thrown value that is not an Error object is described
// as "Uncaught exception: <value>". Lines are 1-based in the text handed to
// addCode/executeStatement/eval; 0 when the engine cannot tell (a non-Error
// value thrown inside run()).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QJSValue>
#include <QString>

#include "scripting/jscript/watchdog.h"
#include "scripting/script_host.h"

class QJSEngine;
class QJSManagedValue;

namespace gorvik {

class JsHostBridge;
class JsObjectBridge;

class JScriptHost : public ScriptHost {
public:
    enum ErrorNumber {
        SyntaxError = 1, RuntimeError = 2, Timeout = 3, NotFound = 4, StackOverflow = 5, OutOfMemory = 6,
        TooLong = 7
    };
    // Longest text that addCode, executeStatement and eval compile: the
    // engine's compiler cannot be interrupted, and takes seconds and
    // gigabytes for tens of megabytes.
    static constexpr size_t maxCodeBytes = size_t(1) << 20;
    // Memory a program may grow the process by (see Watchdog): past it the
    // call stops with OutOfMemory and the program is dropped, which gives
    // the memory back.
    static constexpr int64_t defaultMemoryLimit = int64_t(128) << 20;

    JScriptHost();
    ~JScriptHost() override;
    JScriptHost(const JScriptHost&) = delete;
    JScriptHost& operator=(const JScriptHost&) = delete;

    std::string_view language() const override { return "JScript"; }
    void setSafeSubset(bool safe) override;
    // Ignored while a call of this host is in progress (the engine that runs
    // the caller cannot be discarded under it).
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
    void setEnv(ScriptEnv env) override { env_ = std::move(env); }
    void setMemoryLimit(int64_t bytes) override;

private:
    // A routine name and what it last resolved to. The global of that name is
    // read again on every call, as the program may define, replace or remove
    // a routine at any time; the callable is rebuilt only when it changed.
    struct Routine {
        std::string name;
        QString key;
        QJSValue seen;  // the global's value when `function` was made
        std::shared_ptr<QJSManagedValue> function;  // null: not a function
    };
    enum class Outcome { Ok, Failed, TimedOut };

    void createEngine();
    bool evaluate(std::string_view text, Value* result, bool notify);
    void enter();
    bool leave();  // true when this outermost call was interrupted
    bool finish(Outcome outcome, bool notify);
    void setException(const QJSValue& exception, int line);
    void setTimedOut();
    bool takeResult(Value converted, Value& out);
    bool codeTooLong(bool notify);
    // After a stack overflow inside the engine (see StackGuard): the engine
    // is left alone for good and a fresh one, without the program but with
    // the added objects, takes its place.
    bool overflowed(bool notify);
    void abandonEngine();
    // Replaces the engine by a fresh one that holds the added objects only.
    void dropProgram();

    // Declared before the engine so they are destroyed after it.
    std::vector<std::unique_ptr<JsObjectBridge>> objects_;
    std::unique_ptr<JsHostBridge> hostBridge_;
    std::unique_ptr<QJSEngine> engine_;
    std::unique_ptr<QJSValue> bind_;  // defines one member on an object
    std::unique_ptr<QJSManagedValue> global_;
    std::vector<Routine> routines_;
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
    bool fresh_ = true;  // nothing added to or run in the engine since it was made
    Watchdog::Slot slot_;
};

}  // namespace gorvik
