// The VBScript engine's debugger: line breakpoints, stepping, the call
// stack and the variables of a stopped program (see ScriptDebugger).
//
// The host owns one and hands it to its interpreter for a call from the
// game only while a listener is attached; otherwise the interpreter's hooks
// are a null pointer test.
//
// A program stops at a statement that begins a new line: the first
// statement of a routine, one on another line than the statement before it
// in the same routine, and the first statement of a loop's body on every
// pass. Statements that follow on the same line (a: b, a single-line If)
// run on without a stop. Only statements of the program's own text stop;
// code run by Execute, ExecuteGlobal, exec and eval runs through.
#pragma once

#include <set>
#include <vector>

#include "scripting/script_host.h"
#include "scripting/vbscript/ast.h"

namespace gorvik::vbs {

class Interp;
struct Frame;

class Debugger final : public ScriptDebugger {
public:
    // Bounds of a look at the variables: elements of one array or fields of
    // one object listed, levels of arrays and objects within one another,
    // and characters of a string shown.
    static constexpr size_t maxItems = 100;
    static constexpr int maxDepth = 3;
    static constexpr size_t maxText = 200;

    void setListener(Listener* listener) override { listener_ = listener; }
    Listener* listener() const override { return listener_; }
    int setBreakpoint(int line) override;
    void clearBreakpoint(int line) override;
    void clearBreakpoints() override;
    std::vector<int> breakpoints() const override;
    std::vector<int> statementLines() const override;
    std::string source() const override;
    void resume(Resume how) override;
    int line() const override { return stopLine_; }
    std::vector<DebugFrame> callStack() const override;
    std::vector<DebugValue> globals() const override;
    std::vector<DebugValue> locals(size_t frame) const override;

    // --- the engine's side

    // The interpreter that holds the program (the host's reset brings a new one).
    void setInterp(Interp* in);
    // A call from the game begins on an empty stack (nested calls keep it).
    void beginCall();
    // The program's statement lines changed (addCode): breakpoints move to them.
    void linesChanged() { place(); }
    // A routine's frame with `nLocals` variables, or global code (no routine).
    void enter(Frame& f, int nLocals);
    void leave() {
        if (!frames_.empty()) frames_.pop_back();
    }
    // The statement about to run.
    void statement(const Stmt& st);
    // A loop goes round again: its body's first line is a new line.
    void loopBack() {
        if (!frames_.empty()) frames_.back().fresh = true;
    }

private:
    struct Active {
        Frame* frame;
        int nLocals;
        int line = 0;
        bool fresh = true;  // no statement of it has run yet (this pass)
    };
    // The breakpoints asked for, set on the program's statement lines.
    void place();
    void stop(int line);

    Interp* in_ = nullptr;
    Listener* listener_ = nullptr;
    std::vector<Active> frames_;
    std::set<int> asked_;       // lines as the user gave them
    std::vector<char> at_;      // at_[line]: a breakpoint stops there
    size_t linesPlaced_ = 0;    // program lines known when at_ was made
    Resume mode_ = Resume::Continue;
    size_t stepDepth_ = 0;      // frames when the step began
    int stopLine_ = 0;
    bool stopped_ = false;
};

}  // namespace gorvik::vbs
