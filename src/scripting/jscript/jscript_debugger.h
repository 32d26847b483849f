// The JScript engine's debugger (see ScriptDebugger), over the engine's own
// debugging interface.
//
// With no listener attached nothing of it exists in the engine: the robot's
// code runs as it would without a debugger. Attaching makes a global of the
// debugger's own, in a compartment of its own that the robot's code cannot
// reach, and a Debugger object there with the robot's global as its only
// debuggee (which runs the robot's code without the optimizing compilers).
// Detaching drops both and collects them.
//
// A program stops at the first statement of a line: a line is one stop for
// each time a routine comes to it from another line (a loop written on one
// line stops once). Only the program's own text stops; code made by eval,
// Function or the game's statements runs through. Step over stops at the
// next line of the routine or of its callers; step into at the next line
// of any routine; step out at the next line of a caller. A step that leaves
// the game's call stops at the first line of the next call from the game.
//
// Looking at the variables runs none of the program's code: getters,
// proxies and toString are never called; arrays and objects list their
// first items, to a few levels.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "scripting/script_host.h"

struct JSContext;
class JSObject;

namespace gorvik {

class JScriptDebugger final : public ScriptDebugger {
public:
    // Bounds of a look at the variables, as for the other engine's.
    static constexpr size_t maxItems = 100;
    static constexpr int maxDepth = 3;
    static constexpr size_t maxText = 200;
    // Frames a call stack lists (the innermost).
    static constexpr size_t maxFrames = 1000;

    JScriptDebugger();
    ~JScriptDebugger() override;
    JScriptDebugger(const JScriptDebugger&) = delete;
    JScriptDebugger& operator=(const JScriptDebugger&) = delete;

    void setListener(Listener* listener) override;
    Listener* listener() const override { return listener_; }
    int setBreakpoint(int line) override;
    void clearBreakpoint(int line) override;
    void clearBreakpoints() override;
    std::vector<int> breakpoints() const override;
    std::vector<int> statementLines() const override;
    std::string source() const override { return source_; }
    void resume(Resume how) override;
    int line() const override { return stopLine_; }
    std::vector<DebugFrame> callStack() const override;
    std::vector<DebugValue> globals() const override;
    std::vector<DebugValue> locals(size_t frame) const override;

    // --- the host's side

    // The program's global (a new one after a reset), nullptr when it goes.
    void setGlobal(JSObject* global);
    // Names the game put in the global (objects and members): not the
    // program's variables.
    void addHostName(const std::string& name) { hostNames_.insert(name); }
    void clearHostNames() { hostNames_.clear(); }
    // A program text was compiled, about to run: `asAdded` as the game gave
    // it, `compiled` as the engine got it (same lines).
    void programCompiled(std::string_view asAdded, std::string compiled);
    // The game's outermost call ended.
    void callEnded();

    // Debugger objects alive in the engine (of all hosts): none while no
    // listener is attached anywhere.
    static int liveEngines();

    // For the engine glue (jscript_debugger.cpp).
    struct Engine;
    int stoppedAt(int line);

private:
    void attach();
    void detach();
    void place();
    const std::vector<int>& lines() const;

    Listener* listener_ = nullptr;
    std::unique_ptr<Engine> engine_;  // only while a listener is attached
    std::unique_ptr<Engine> dropped_;  // detached inside a stop: goes when the call ends
    JSObject* global_ = nullptr;      // the program's (rooted by its host)
    std::set<std::string> hostNames_;
    std::string source_;   // as added
    std::string code_;     // as compiled
    mutable std::vector<int> lines_;
    mutable bool linesKnown_ = false;
    std::set<int> asked_;
    std::vector<int> placed_;
    Resume mode_ = Resume::Continue;
    int stopLine_ = 0;
    bool stopped_ = false;
    bool detachWhenResumed_ = false;
    bool collect_ = false;  // a detached engine waits for the collector
};

}  // namespace gorvik
