// The seam between the game and a script engine. One host holds one robot's
// program: its language, global state and the objects added to it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "scripting/script_object.h"
#include "scripting/value.h"

namespace gorvik {

struct ScriptError {
    int number = 0;           // 0: no error
    int line = 0;             // 1-based line in the program text, 0 when unknown
    std::string description;
    std::string source;       // e.g. "Microsoft VBScript runtime error" style caption of the engine
    int column = 0;           // 1-based column in `line`, 0 when unknown
    bool any() const { return number != 0 || !description.empty(); }
};

// What an engine may ask of the game while a program runs.
struct ScriptEnv {
    // A program's own message box (MsgBox / alert). Returns the button pressed
    // (1 = OK). Unset: the box is not shown and OK is assumed.
    std::function<int(const std::string& text, const std::string& title, int buttons)> messageBox;
    // Local date and time as days since 1899-12-30 with the time as fraction
    // (Now, Date, Time, Timer). Unset: the system clock.
    std::function<double()> now;
    // Told once when the program of `slot` stops being run for the rest of
    // the game, and why (it timed out too often, or used up its processor
    // allowance). Unset: nobody is told.
    std::function<void(int slot, const std::string& why)> sitsOut;
};

class ScriptHost {
public:
    static constexpr int defaultTimeoutMs = 10000;

    virtual ~ScriptHost() = default;

    virtual std::string_view language() const = 0;  // "VBScript" or "JScript"

    // When true, programs cannot reach anything outside the engine and the
    // objects added to it.
    virtual void setSafeSubset(bool safe) = 0;

    // Discards all code, global state and added objects.
    virtual void reset() = 0;

    // Adds a host object under `name`. With globalMembers the object's members
    // are also reachable by their bare names. The host does not own `object`;
    // it must outlive the host's next reset().
    virtual void addObject(const std::string& name, ScriptObject* object, bool globalMembers) = 0;

    // Compiles `text` and runs its top-level statements. On a compile or
    // run-time error returns false and error() describes it. Does not raise
    // the error notification: the caller reports the failure itself.
    virtual bool addCode(std::string_view text) = 0;

    // Runs the named routine (letter case as the language wants it) with
    // `args`. Returns false when the routine does not exist (error() says so,
    // no notification) or when it raised an error (notification raised).
    virtual bool run(std::string_view name, std::span<const Value> args, Value& result) = 0;

    // Runs a statement / evaluates an expression in the global scope.
    // Errors raise the notification and return false.
    virtual bool executeStatement(std::string_view text) = 0;
    virtual bool eval(std::string_view text, Value& result) = 0;

    virtual const ScriptError& error() const = 0;
    virtual void clearError() = 0;

    // Called on an error in the program's code (see run), while error() still
    // describes it.
    virtual void setErrorHandler(std::function<void()> onError) = 0;

    // Bound on the running time of one call from the game (run, addCode,
    // executeStatement, eval). Nested calls share the outermost call's budget.
    virtual void setTimeout(int ms) = 0;

    virtual void setEnv(ScriptEnv env) = 0;

    // Bound on the memory one robot's program may hold, in bytes (<= 0: the
    // engine's own default). Each engine says what it counts.
    virtual void setMemoryLimit(int64_t bytes) { (void)bytes; }
};

}  // namespace gorvik
