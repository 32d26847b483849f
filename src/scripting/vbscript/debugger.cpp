/*
 * Keeps the breakpoints and the stepping state for one interpreter and answers the host's
 * questions about a stopped program. Breakpoints are stored twice: asked_ holds lines as given,
 * and place() snaps each one to the first statement line at or after it in the at_ table, which is
 * rebuilt whenever the program's lines change. The interpreter reports frames through enter/leave
 * and each statement through statement(), which decides whether to stop. stop() then calls the
 * listener, which reads callStack, globals and locals and picks the next step with resume before
 * it returns.
 */
#include "scripting/vbscript/debugger.h"

#include <algorithm>

#include "scripting/vbscript/builtins.h"
#include "scripting/vbscript/interp.h"

namespace gorvik::vbs {

// ---------------------------------------------------------------- breakpoints

void Debugger::setInterp(Interp* in) {
    in_ = in;
    frames_.clear();
    place();
}

void Debugger::place() {
    at_.clear();
    // linesPlaced_ is recorded even when there are no lines, so beginCall can tell when the
    // program's line list has grown.
    linesPlaced_ = in_ ? in_->programLines.size() : 0;
    if (!in_ || in_->programLines.empty()) return;
    const std::vector<int>& lines = in_->programLines;
    at_.assign(size_t(lines.back()) + 1, 0);
    for (int asked : asked_) {
        auto it = std::lower_bound(lines.begin(), lines.end(), asked);
        if (it != lines.end()) at_[size_t(*it)] = 1;
    }
}

// Returns the line the breakpoint lands on, or 0 when there is none: lines below 1, or lines past
// the last statement line, which are then not remembered.
int Debugger::setBreakpoint(int line) {
    if (line < 1) return 0;
    if (!in_ || in_->programLines.empty()) {
        // No program yet: set on its statement lines when it comes.
        asked_.insert(line);
        return line;
    }
    const std::vector<int>& lines = in_->programLines;
    auto it = std::lower_bound(lines.begin(), lines.end(), line);
    if (it == lines.end()) return 0;
    asked_.insert(line);
    place();
    return *it;
}

void Debugger::clearBreakpoint(int line) {
    // Every line asked for that landed on `line`, and `line` itself.
    const std::vector<int> lines = in_ ? in_->programLines : std::vector<int>{};
    // With statement lines {3, 7} and asked lines {5, 7}, clearing 7 removes both entries, since 5
    // lands on 7.
    for (auto it = asked_.begin(); it != asked_.end();) {
        auto at = std::lower_bound(lines.begin(), lines.end(), *it);
        if (*it == line || (at != lines.end() && *at == line)) it = asked_.erase(it);
        else ++it;
    }
    place();
}

void Debugger::clearBreakpoints() {
    asked_.clear();
    place();
}

std::vector<int> Debugger::breakpoints() const {
    // Before a program is loaded the raw asked lines are all there is; afterwards the placed lines
    // are reported, and two asked lines that land on the same line show once.
    if (!in_ || in_->programLines.empty()) return {asked_.begin(), asked_.end()};
    std::vector<int> out;
    for (size_t k = 0; k < at_.size(); ++k)
        if (at_[k]) out.push_back(int(k));
    return out;
}

std::vector<int> Debugger::statementLines() const { return in_ ? in_->programLines : std::vector<int>{}; }

std::string Debugger::source() const { return in_ ? in_->programText : std::string(); }

// ---------------------------------------------------------------- running

void Debugger::beginCall() {
    frames_.clear();
    // Frames left from an earlier call are dropped; at_ is rebuilt only if statement lines were
    // added in the meantime.
    if (in_ && in_->programLines.size() != linesPlaced_) place();
}

void Debugger::enter(Frame& f, int nLocals) { frames_.push_back({&f, nLocals}); }

void Debugger::statement(const Stmt& st) {
    // Statements not marked as the program's own, such as those run by Execute, never stop and
    // never move the frame's line.
    if (!st.program || frames_.empty()) return;
    Active& a = frames_.back();
    // Later statements on the same line in the same frame neither stop nor update the line;
    // loopBack sets fresh so that a loop body's first line counts again on each pass.
    if (!a.fresh && a.line == st.line) return;
    a.fresh = false;
    a.line = st.line;
    // The line is still tracked when no listener is attached, and no new stop happens while the
    // listener is already running.
    if (!listener_ || stopped_) return;
    bool halt = size_t(st.line) < at_.size() && at_[size_t(st.line)];
    switch (mode_) {
    case Resume::StepInto: halt = true; break;
    // StepOver stops at the next new line in the frame where the step began or in a caller,
    // StepOut only in a caller, and StepInto anywhere. A breakpoint stops in every mode.
    case Resume::StepOver: halt = halt || frames_.size() <= stepDepth_; break;
    case Resume::StepOut: halt = halt || frames_.size() < stepDepth_; break;
    case Resume::Continue: break;
    }
    if (halt) stop(st.line);
}

void Debugger::stop(int line) {
    stopped_ = true;
    stopLine_ = line;
    // The mode goes back to Continue before the listener runs, so unless the listener calls resume
    // with a step, the program runs on to the next breakpoint.
    mode_ = Resume::Continue;
    {
        // The ScriptClockHold lives exactly as long as the listener call.
        ScriptClockHold hold;
        listener_->stopped(*this);
    }
    stopped_ = false;
    // The step depth is the stack depth at the stop, whatever resume chose while the program was
    // stopped.
    stepDepth_ = frames_.size();
}

void Debugger::resume(Resume how) {
    mode_ = how;
    // Outside a stop the depth is taken now; inside one, stop() sets it after the listener
    // returns.
    if (!stopped_) stepDepth_ = frames_.size();
}

// ---------------------------------------------------------------- looking

namespace {

// Lists values within the bounds of one look at the variables.
struct Describer {
    // Shared by every value of one globals or locals call. Once it runs out, objects and arrays
    // list no further items and count the rest as hidden.
    size_t budget = 20000;  // values listed in all

    DebugValue operator()(std::string name, const Variant& in, int depth) {
        DebugValue d;
        d.name = std::move(name);
        const Variant& v = in.deref();
        d.type = typeNameOf(v);
        if (budget > 0) --budget;
        switch (v.t) {
        case VT::Empty: d.text = "Empty"; break;
        case VT::Null: d.text = "Null"; break;
        case VT::String: {
            const std::string_view s = v.sv();
            // Strings longer than maxText characters are cut and end in ...".
            d.text = "\"" + std::string(s.substr(0, Debugger::maxText)) + (s.size() > Debugger::maxText ? "...\"" : "\"");
            break;
        }
        case VT::Object: objectItems(d, v, depth); break;
        case VT::Array: arrayItems(d, *v.a, depth); break;
        default:
            try {
                // A value whose conversion to text raises an error shows as "?" instead of failing
                // the whole look.
                d.text = toStr(v);
            } catch (const VbError&) {
                d.text = "?";
            }
        }
        return d;
    }

    void objectItems(DebugValue& d, const Variant& v, int depth) {
        if (!v.o) {
            d.text = "Nothing";
            return;
        }
        d.text = d.type;
        // Only class instances show fields; other kinds of object show just their type name.
        if (v.o->kind != Obj::Kind::Instance) return;
        const auto* inst = static_cast<const Instance*>(v.o);
        const std::vector<FieldDef>& fields = inst->cls->fields;
        const size_t n = std::min(fields.size(), inst->fields.size());
        size_t k = 0;
        // Items are listed only for values at depths 0, 1 and 2 (below maxDepth 3); deeper values
        // count all their fields as hidden.
        if (depth < Debugger::maxDepth)
            for (; k < n && k < Debugger::maxItems && budget > 0; ++k) d.items.push_back((*this)(fields[k].name, inst->fields[k], depth + 1));
        d.hidden = n - k;
    }

    // Elements in the order of their indices, the last index counting fastest.
    void arrayItems(DebugValue& d, const Array& a, int depth) {
        if (a.upper.empty()) {
            d.text = "()";
            return;
        }
        d.text = "(";
        for (size_t k = 0; k < a.upper.size(); ++k) d.text += (k ? ", 0 To " : "0 To ") + std::to_string(a.upper[k]);
        d.text += ")";
        const size_t total = a.data.size();
        size_t shown = 0;
        if (depth < Debugger::maxDepth) {
            const size_t dims = a.upper.size();
            std::vector<size_t> idx(dims, 0);
            for (; shown < total && shown < Debugger::maxItems && budget > 0; ++shown) {
                // Storage has the first index fastest.
                size_t off = 0, stride = 1;
                std::string name = "(";
                for (size_t k = 0; k < dims; ++k) {
                    // With upper {1, 2}, the index (0, 1) sits at 0 + 1 * 2 = 2: each dimension's
                    // stride is the product of the sizes before it.
                    off += idx[k] * stride;
                    stride *= size_t(a.upper[k]) + 1;
                    name += (k ? ", " : "") + std::to_string(idx[k]);
                }
                d.items.push_back((*this)(name + ")", a.data[off], depth + 1));
                // An odometer step: the last index goes up first and carries to the left, giving
                // (0,0), (0,1), (0,2), (1,0).
                for (size_t k = dims; k-- > 0;) {
                    if (++idx[k] <= size_t(a.upper[k])) break;
                    idx[k] = 0;
                }
            }
        }
        d.hidden = total - shown;
    }
};

}  // namespace

std::vector<DebugFrame> Debugger::callStack() const {
    std::vector<DebugFrame> out;
    for (size_t k = frames_.size(); k-- > 0;) {
        const Active& a = frames_[k];
        DebugFrame f;
        const Proc* p = a.frame->proc;
        if (!p) f.routine = "(global code)";
        else f.routine = (p->cls ? p->cls->displayName + "." : std::string()) + p->displayName;
        // The innermost frame comes first. While stopped it reports the stop line; the other
        // frames report the line they last reached.
        f.line = k + 1 == frames_.size() && stopped_ ? stopLine_ : a.line;
        out.push_back(std::move(f));
    }
    return out;
}

std::vector<DebugValue> Debugger::globals() const {
    std::vector<DebugValue> out;
    if (!in_) return out;
    Describer describe;
    for (size_t k = 0; k < in_->globals.size() && k < in_->gvals.size(); ++k)
        if (in_->globals[k].kind == Global::Kind::Var) out.push_back(describe(in_->globals[k].name, in_->gvals[k], 0));
    return out;
}

std::vector<DebugValue> Debugger::locals(size_t frame) const {
    std::vector<DebugValue> out;
    if (frame >= frames_.size()) return out;
    // frame 0 is the innermost routine.
    const Active& a = frames_[frames_.size() - 1 - frame];
    const Frame& f = *a.frame;
    if (!f.proc || !f.locals) return out;
    std::vector<std::pair<int, std::string>> slots;
    for (const auto& [name, slot] : f.proc->localIndex)
        if (slot < a.nLocals) slots.emplace_back(slot, name);
    if (f.proc->retSlot >= 0 && f.proc->retSlot < a.nLocals) slots.emplace_back(f.proc->retSlot, f.proc->displayName);
    std::sort(slots.begin(), slots.end());
    Describer describe;
    for (const auto& [slot, name] : slots) out.push_back(describe(name, f.locals[slot], 0));
    if (f.me) out.push_back(describe("Me", Variant::object(f.me), 0));
    return out;
}

}  // namespace gorvik::vbs
