// The seam between the game and a script engine. One host holds one robot's
// program: its language, global state and the objects added to it.
#pragma once

#include <time.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
    // Told once per call, on another thread, when one call of the program
    // of `slot` has outlived its time-out by a grace period and has still
    // not come back (it is inside one long call of a built-in, which the
    // time-out cannot end), with the milliseconds it has run so far. Keep it
    // short and thread-safe. Unset: nobody is told.
    std::function<void(int slot, int64_t ms)> notAnswering;
};

// Time a program spends stopped in a debugger is not the program's own:
// engines measure their time-outs on ScriptClock::now(), which stands still
// while any program of this thread is stopped, and the game leaves the
// processor time held out of a program's allowance. A debugger holds both
// clocks (ScriptClockHold) for as long as it keeps a program stopped.
struct ScriptClock {
    using Clock = std::chrono::steady_clock;
    // The steady clock less all the time held so far on this thread.
    static Clock::time_point now() { return Clock::now() - held(); }
    static Clock::duration& held() {
        thread_local Clock::duration total{};
        return total;
    }
    // Processor time of this thread held so far, in microseconds.
    static int64_t& heldCpuUs() {
        thread_local int64_t total = 0;
        return total;
    }
    static int64_t threadCpuUs() {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
    }
};

class ScriptClockHold {
public:
    ScriptClockHold() : wall_(ScriptClock::Clock::now()), cpu_(ScriptClock::threadCpuUs()) {}
    ~ScriptClockHold() {
        ScriptClock::held() += ScriptClock::Clock::now() - wall_;
        ScriptClock::heldCpuUs() += ScriptClock::threadCpuUs() - cpu_;
    }
    ScriptClockHold(const ScriptClockHold&) = delete;
    ScriptClockHold& operator=(const ScriptClockHold&) = delete;

private:
    ScriptClock::Clock::time_point wall_;
    int64_t cpu_;
};

// One variable (or element, or field) as a debugger shows it.
struct DebugValue {
    std::string name;               // "speed", "(3)", "(1, 2)", a field's name
    std::string type;               // the subtype as the language names it ("Integer", "Variant()")
    std::string text;               // the value as the program would write it; strings quoted
    std::vector<DebugValue> items;  // an array's elements, an object's fields
    size_t hidden = 0;              // elements or fields left out of items
};

struct DebugFrame {
    std::string routine;  // "Core", "Tracker.Aim", "(global code)"
    int line = 0;         // the line it is at: the call, or the statement about to run
};

// An engine's debugger for one host's program: line breakpoints, stepping
// and a look at the stopped program. A program stops only while a listener
// is attached; with none (headless runs, tournaments) it never stops and the
// engine pays nothing for the debugger. Everything runs on the program's own
// thread: the listener is told inside the program's call and the program
// waits until the listener returns.
class ScriptDebugger {
public:
    enum class Resume { Continue, StepOver, StepInto, StepOut };

    class Listener {
    public:
        virtual ~Listener() = default;
        // The program is stopped before the statement at `debugger.line()`.
        // Call resume() to say how it goes on, then return (returning
        // without resume() continues). The time spent here is held (see
        // ScriptClock). Must not call into the same host.
        virtual void stopped(ScriptDebugger& debugger) = 0;
    };

    virtual ~ScriptDebugger() = default;

    // nullptr detaches: the program runs on without stopping. Attaching
    // while the program runs takes effect from its next call from the game.
    virtual void setListener(Listener* listener) = 0;
    virtual Listener* listener() const = 0;

    // A breakpoint on `line` of the program text, or on the next line with
    // a statement when that line has none. Returns the line it is on, 0 when
    // no statement follows (nothing is set); with no program yet, `line`
    // (set on the program's statement lines when it is added). Breakpoints
    // outlive the program: loading a new one sets them again on its lines.
    virtual int setBreakpoint(int line) = 0;
    // Clears the breakpoint on `line` (as setBreakpoint returned it).
    virtual void clearBreakpoint(int line) = 0;
    virtual void clearBreakpoints() = 0;
    virtual std::vector<int> breakpoints() const = 0;
    // The lines with a statement a breakpoint can stop on, in order.
    virtual std::vector<int> statementLines() const = 0;
    // The program's text as the engine got it (the last added), to show it
    // with its line numbers.
    virtual std::string source() const = 0;

    // How the program goes on when the listener returns: to the next
    // breakpoint, to the next line of this routine (or of its callers), to
    // the next line whatever routine it is in, or to the next line of the
    // routine that called this one. Given while the program runs, it stops
    // as that says from the current statement on (StepInto: at the next line).
    virtual void resume(Resume how) = 0;

    // While stopped (in stopped()):
    virtual int line() const = 0;
    // Innermost first.
    virtual std::vector<DebugFrame> callStack() const = 0;
    virtual std::vector<DebugValue> globals() const = 0;
    // The locals of frame `frame` of callStack() (0: innermost); empty for
    // global code.
    virtual std::vector<DebugValue> locals(size_t frame = 0) const = 0;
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

    // The engine's debugger for this host's program; nullptr when the
    // engine has none. It stays the same object across reset(). The
    // language of the next program may bring another engine (and debugger).
    virtual ScriptDebugger* debugger() { return nullptr; }
};

}  // namespace gorvik
