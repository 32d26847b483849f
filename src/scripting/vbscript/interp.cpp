// The evaluator: walks the resolved tree. Errors are C++ exceptions inside
// the engine (VbError, VbAbort); the host turns them into ScriptError.
#include "scripting/vbscript/interp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "scripting/vbscript/budget.h"
#include "scripting/vbscript/builtins.h"
#include "scripting/vbscript/debugger.h"
#include "scripting/vbscript/parser.h"

namespace gorvik::vbs {

namespace {

// checkTime sets the step counter back to this count after each read of the clock.
constexpr int kStepsPerClockCheck = 4096;
// Steps of a call before its budget's clock starts (see startClock).
constexpr int kStepsBeforeClock = 256;

// The bytes are charged before anything is allocated, so a copy that would exceed the memory
// budget fails before it is made; charged records the amount on the copy.
Array* cloneArray(const Array* a) {
    chargeBytes(a->data.size() * sizeof(Variant));
    auto* c = new Array;
    c->charged = a->data.size() * sizeof(Variant);
    c->upper = a->upper;
    c->data = a->data;
    c->fixed = a->fixed;
    return c;
}

// The variable's array, copied first when another variable shares it.
Array* uniqueArray(Variant& slot, Interp& in) {
    Array* a = slot.a;
    // A lock held by a ByRef element argument adds one reference and one lock, so it does not
    // count as sharing: writes through that reference and through the variable stay on one array.
    // Any other second holder forces a copy, charged as one unit of work per 64 elements.
    if (a->refs - a->locks > 1) {
        in.work(a->data.size() >> 6);
        slot = Variant::array(cloneArray(a));
        a = slot.a;
    }
    return a;
}

// Only the variable declared with Dim a(n) is fixed: a copy of its array
// stored in another variable (b = a, a function result, a ByVal parameter)
// is an ordinary dynamic array that ReDim and Erase may change.
void storeCopy(Variant& slot, Variant&& v, Interp& in) {
    // A fixed array stored into a slot that does not already hold a fixed array arrives as a
    // dynamic copy; every other value is moved in as it is.
    if (v.t == VT::Array && v.a->fixed && !(slot.t == VT::Array && slot.a->fixed)) {
        in.work(v.a->data.size() >> 6);
        Array* c = cloneArray(v.a);
        c->fixed = false;
        v = Variant::array(c);
    }
    slot = std::move(v);
}

// The same value, bit for bit. Only the union member of the type is read:
// the others may never have been written.
bool sameBits(const Variant& a, const Variant& b) {
    if (a.t != b.t) return false;
    switch (a.t) {
    case VT::Integer: case VT::Long: case VT::Byte: case VT::Boolean: return a.i == b.i;
    // Floating values are compared by their bytes, so a NaN equals the same NaN and 0 differs from
    // -0.
    case VT::Single: case VT::Double: case VT::Date: case VT::Currency: return std::memcmp(&a.d, &b.d, sizeof a.d) == 0;
    // Strings are compared by pointer, not by text: equal text held in two separate strings counts
    // as different.
    case VT::String: return a.s == b.s;
    case VT::Object: return a.o == b.o;
    case VT::Array: return a.a == b.a;
    case VT::Ref: return a.ref == b.ref;
    case VT::Empty: case VT::Null: return true;
    }
    return false;
}

// Marks the statements of a block as the program's own and notes their lines.
void markProgram(Block& b, std::vector<int>& lines) {
    // Lines are appended unsorted and may repeat; addCode sorts them and removes the repeats.
    for (auto& st : b) {
        st->program = true;
        lines.push_back(st->line);
        markProgram(st->body, lines);
        markProgram(st->elseBody, lines);
        for (auto& [cond, body] : st->elseIfs) markProgram(body, lines);
        for (auto& c : st->cases) markProgram(c.body, lines);
    }
}

// A frame of a routine or of global code on a debugger's stack, for as long
// as it runs.
struct DebugScope {
    Debugger* d;
    // With no debugger both ends are a single null test. The destructor pops the frame even when
    // an exception unwinds the call, which keeps the debugger's stack in step with the real one.
    DebugScope(Debugger* dbg, Frame& f, int nLocals) : d(dbg) {
        if (d) [[unlikely]] d->enter(f, nLocals);
    }
    ~DebugScope() {
        if (d) [[unlikely]] d->leave();
    }
    DebugScope(const DebugScope&) = delete;
    DebugScope& operator=(const DebugScope&) = delete;
};

// Index values of a(...), evaluated before the array is looked at.
struct Indices {
    // Up to four index values live inline and more go to big; data points at whichever of the two
    // is in use.
    Variant small[4];
    std::vector<Variant> big;
    Variant* data = small;
    size_t n = 0;
};

}  // namespace

// ---------------------------------------------------------------- objects

Instance::Instance(ClassDef* c, Interp* in) : Obj(Kind::Instance), cls(c), owner(in) {
    // New instances go at the head of the interpreter's list, which the interpreter's destructor
    // walks to break cycles.
    next = in->instances;
    if (next) next->prev = this;
    in->instances = this;
}

Instance::~Instance() {
    // Refunds what newInstance charged. owner is null once the interpreter has been torn down, and
    // the list is then left untouched.
    if (charged) refundBytes(charged);
    if (!owner) return;
    if (prev) prev->next = next;
    else owner->instances = next;
    if (next) next->prev = prev;
}

// Class_Terminate runs at the next statement boundary, not inside whatever
// operation dropped the last reference (which may be in the middle of
// changing an array or a variable).
bool Instance::finalize() {
    // When the last reference to an instance whose class has Class_Terminate is first dropped, the
    // instance is kept alive: refs goes back to 1 for the queue's hold, and false tells the caller
    // not to free it. runTerminates releases that hold after the call, and terminated makes the
    // next drop free the instance.
    if (owner && cls->term && !terminated && !owner->suppressTerminate) {
        terminated = true;
        refs = 1;
        owner->terminateQueue.push_back(this);
        return false;
    }
    return true;
}

CallExtras::~CallExtras() {
    // Undoes lock: one lock and one reference per array, after which ReDim and Erase may change
    // the array again.
    for (Array* a : locked) {
        --a->locks;
        release(a);
    }
}

void CallExtras::lock(Array* a) {
    locked.push_back(a);
    ++a->locks;
    retain(a);
}

Interp::Interp() {
    // The interpreter holds the error object's one reference; the destructor releases it.
    errObj = new ErrObj;
    errObj->refs = 1;
}

Interp::~Interp() {
    // What the program held goes back to its own budget.
    MemBudget* outer = setMemBudget(&budget);
    struct Restore {
        MemBudget* b;
        ~Restore() { setMemBudget(b); }
    } restore{outer};
    // No Class_Terminate runs during teardown: queued instances are only released, and finalize no
    // longer queues new ones.
    suppressTerminate = true;
    for (Instance* i : terminateQueue) release(i);
    terminateQueue.clear();
    gvals.clear();
    // What is left is held only by reference cycles between instances.
    std::vector<Instance*> live;
    // The instances still listed here are held only by each other. Each one is retained first, so
    // freeing one's fields cannot destroy another while the list is being walked. Swapping the
    // fields out drops every reference between them, and the final release frees them.
    for (Instance* i = instances; i; i = i->next) { retain(i); live.push_back(i); }
    for (Instance* i : live) { std::vector<Variant> f; f.swap(i->fields); }
    for (Instance* i : live) release(i);
    // Instances that survive, because something outside still holds them, lose their owner so
    // their destructors leave the freed list alone.
    for (Instance* i = instances; i; i = i->next) i->owner = nullptr;
    release(errObj);
}

void Interp::runTerminates() {
    bool aborted = false;
    // The queue runs last in, first out, and a Class_Terminate that drops more instances adds to
    // the queue, which runs until it is empty.
    while (!terminateQueue.empty()) {
        Instance* inst = terminateQueue.back();
        terminateQueue.pop_back();
        try {
            ArgPack pk;
            callProc(inst->cls->term, inst, pk);
        } catch (const VbAbort&) {
            // A timeout or abort is held back until every queued instance has run and been
            // released, and is then thrown once.
            aborted = true;
        } catch (...) {
            // An error in Class_Terminate has nowhere to go.
        }
        release(inst);
    }
    if (aborted) throw VbAbort{};
}

void Interp::flushTerminates() { if (!terminateQueue.empty()) runTerminates(); }

// ---------------------------------------------------------------- time

void Interp::arm(int timeoutMs) {
    // Prepares the time limit for one call: timedOut_ is cleared and there is no deadline until
    // startClock runs.
    timedOut_ = false;
    steps_ = kStepsBeforeClock;
    timeoutMs_ = timeoutMs;
    clockStarted_ = false;
    limits.deadline = CallBudget::Clock::time_point::max();
}

// Compiling (addCode, Execute, Eval) starts the clock first: the lexer and
// the parser look at the deadline as they go.
void Interp::startClock() {
    if (clockStarted_) return;
    clockStarted_ = true;
    // A timeout of zero or less means no time limit.
    if (timeoutMs_ <= 0) limits.deadline = CallBudget::Clock::time_point::max();
    else limits.deadline = ScriptClock::now() + std::chrono::milliseconds(timeoutMs_);
}

void Interp::checkTime() {
    steps_ = kStepsPerClockCheck;
    startClock();
    // timedOut_ stays set, so every later check throws again.
    if (timedOut_ || ScriptClock::now() >= limits.deadline) {
        timedOut_ = true;
        steps_ = 0;
        throw VbAbort{};
    }
}

// ---------------------------------------------------------------- seam values

namespace {

// What one conversion of nested arrays may still hold (see Value).
struct Crossing {
    // The allowance for one conversion: items counts the elements of all arrays together, and
    // depth counts the arrays open at the same time.
    size_t items = Value::maxItems;
    int depth = 0;
    void enter(size_t n) {
        // Raises error 7 when the elements would exceed what is left or the nesting goes past
        // maxDepth; each caller lowers depth again once its array is done.
        if (n > items || ++depth > Value::maxDepth)
            raise(7, "Array too large or too deeply nested to pass on");
        items -= n;
    }
};

Value toValueIn(const Variant& in, Crossing& c);

// Dimension `dim` of `a` as an Array, the lower dimensions fixed at `offset`;
// `stride` is the distance in storage between neighbours of this dimension.
// The first index varies fastest in storage, so element [i0][i1]... sits at
// i0 + s0 * (i1 + s1 * ...), s being the sizes.
Value dimensionToValue(const Array& a, size_t dim, size_t offset, size_t stride, Crossing& c) {
    // With upper {1, 2}, dimension 0 has n = 2 and stride 1. Each of its items is dimension 1,
    // starting at offset 0 or 1 with stride 2, so item [i0][i1] is data[i0 + 2 * i1] and the first
    // dimension becomes the outer list.
    const size_t n = size_t(a.upper[dim]) + 1;
    c.enter(n);
    std::vector<Value> items;
    items.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        const size_t at = offset + k * stride;
        if (dim + 1 == a.upper.size()) items.push_back(toValueIn(a.data[at], c));
        else items.push_back(dimensionToValue(a, dim + 1, at, stride * n, c));
    }
    --c.depth;
    return Value::array(std::move(items));
}

Value toValueIn(const Variant& in, Crossing& c) {
    const Variant& v = in.deref();
    switch (v.t) {
    case VT::Null: return Value::null();
    case VT::Boolean: return Value::boolean(v.i != 0);
    case VT::Integer: case VT::Long: case VT::Byte: return Value::integer(v.i);
    case VT::Single: case VT::Double: case VT::Date: case VT::Currency: return Value::number(v.d);
    case VT::String: return Value::text(std::string(v.sv()));
    case VT::Array:
        // A dynamic array not yet sized (Dim a(), or one Erase emptied) has no
        // dimension at all: it crosses as an array without elements.
        if (v.a->upper.empty()) {
            // Counts as one level of nesting and no elements.
            c.enter(0);
            --c.depth;
            return Value::array({});
        }
        return dimensionToValue(*v.a, 0, 0, 1, c);
    // An object crosses only as a marker; its identity and its members stay behind.
    case VT::Object: return Value::object();
    default: return Value::empty();
    }
}

Variant fromValueIn(const Value& v, Crossing& c) {
    switch (v.type) {
    case Value::Type::Null: return Variant::null();
    case Value::Type::Bool: return Variant::boolean(v.b);
    // Whole numbers arrive as Long.
    case Value::Type::Int: return Variant::lng(v.i);
    case Value::Type::Double: return Variant::dbl(v.d);
    case Value::Type::String: return Variant::str(std::string_view(v.s));
    case Value::Type::Array: {
        // A fresh array of this program's own: nothing is shared with the
        // sender. Nested Arrays become arrays held in elements.
        const size_t n = v.items ? v.items->size() : 0;
        c.enter(n);
        // A one-dimensional array of n elements, 0 To n - 1.
        Variant out = Variant::array(Array::make({int32_t(n) - 1}));
        for (size_t k = 0; k < n; ++k) out.a->data[k] = fromValueIn((*v.items)[k], c);
        --c.depth;
        return out;
    }
    default: return Variant();  // Empty, and objects of another program
    }
}

}  // namespace

Value Interp::toValue(const Variant& in) {
    Crossing c;
    return toValueIn(in, c);
}

Variant Interp::fromValue(const Value& v) {
    Crossing c;
    return fromValueIn(v, c);
}

// ---------------------------------------------------------------- host entry points

void Interp::addObject(const std::string& name, ScriptObject* so, bool globalMembers) {
    // Names are stored in lower case for lookup, and the global slot becomes a Host entry holding
    // a HostObj for the object.
    std::string lower = name;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    auto* h = new HostObj(so);
    Variant v = Variant::object(h);
    int slot = globalSlot(lower, Global::Kind::Host);
    globals[slot].kind = Global::Kind::Host;
    gvals[slot] = v;
    // hosts keeps the name, the object, and whether its members act as global names.
    hosts.push_back({lower, so, globalMembers, h});
}

void Interp::runTop(Block& top, Frame& f) {
    // Class_Terminate for instances dropped by the last statements runs before this returns.
    exec(top, f);
    flushTerminates();
}

void Interp::addCode(std::string_view text, bool program) {
    // The clock starts before parsing, since the parser checks the deadline.
    startClock();
    Unit u = parseProgram(text, limits);
    std::vector<int> lines;
    // Only marked statements can stop in the debugger. Their lines are merged into programLines,
    // sorted and without repeats, and the debugger then moves its breakpoints onto them.
    if (program) {
        markProgram(u.top, lines);
        for (auto& p : u.procs) markProgram(p->body, lines);
        for (auto& c : u.classes)
            for (auto& p : c->procs) markProgram(p->body, lines);
    }
    compile(u, Scope{});
    // programText is replaced only for program text, so it stays the source the debugger shows.
    if (program) programText = text;
    if (!lines.empty()) {
        lines.insert(lines.end(), programLines.begin(), programLines.end());
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        programLines = std::move(lines);
        if (debugger) debugger->linesChanged();
    }
    // Top-level code runs in a fresh frame with no routine and no locals.
    Frame gf;
    DebugScope scope(debugger, gf, 0);
    runTop(u.top, gf);
}

// Nothing of the program runs: the names it binds stay in this interpreter,
// which the caller then throws away.
void Interp::checkCode(std::string_view text) {
    // Parsing and compiling still raise compile errors, and those errors are what the caller
    // learns from the check.
    Unit u = parseProgram(text, limits);
    compile(u, Scope{});
}

void Interp::executeGlobal(std::string_view text) { addCode(text); }

Variant Interp::evalGlobal(std::string_view text) {
    // The expression is evaluated in a fresh global frame, and Class_Terminate runs before the
    // value is returned.
    startClock();
    ExprP e = parseExpression(text, limits);
    compileExpr(e, Scope{});
    Frame gf;
    DebugScope scope(debugger, gf, 0);
    Variant v = eval(e.get(), gf);
    flushTerminates();
    return v;
}

// The game asks for the same few routines on every turn: a name once found
// keeps its global slot (slots stay put; what they hold may change).
bool Interp::findRoutine(std::string_view name, Proc*& out) {
    // The cache compares names exactly as given, so "Tick" and "tick" take separate entries. At
    // most 16 names are kept; any later name is looked up each time.
    int slot = -1;
    for (const auto& [known, at] : routineSlots_)
        if (known == name) {
            slot = at;
            break;
        }
    if (slot < 0) {
        std::string lower(name);
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        auto it = globalIndex.find(lower);
        if (it == globalIndex.end()) return false;
        slot = it->second;
        if (routineSlots_.size() < 16) routineSlots_.emplace_back(std::string(name), slot);
    }
    // The slot's kind is checked on every call, since ExecuteGlobal may have rebound the name.
    if (size_t(slot) >= globals.size() || globals[size_t(slot)].kind != Global::Kind::Proc) return false;
    out = globals[size_t(slot)].proc;
    return true;
}

// Runs a routine for the host: the arguments are converted into a pack, and Class_Terminate runs
// before the result is returned.
Variant Interp::callRoutine(Proc* p, std::span<const Value> args) {
    ArgPack pk;
    // Each argument is converted with its own nesting allowance.
    for (const Value& v : args) pk.push(fromValue(v));
    Variant r = callProc(p, nullptr, pk);
    flushTerminates();
    return r;
}

// ---------------------------------------------------------------- statements

Flow Interp::exec(Block& b, Frame& f) {
    // Read once: it only changes between calls from the game.
    Debugger* const dbg = debugger;
    for (auto& sp : b) {
        Stmt& st = *sp;
        // For each statement, tick comes first, then the debugger's hook, then any Class_Terminate
        // queued by the statement before, so a Class_Terminate never runs in the middle of a
        // statement.
        tick();
        if (dbg) [[unlikely]] dbg->statement(st);
        if (!terminateQueue.empty()) runTerminates();
        try {
            Flow fl = execOne(st, f);
            if (fl != Flow::Normal) return fl;
        } catch (VbAbort& a) {
            // Only an error with no line yet takes this statement's line, so the innermost
            // statement that failed is the one reported.
            if (a.line < 0) a.line = st.line;
            throw;
        } catch (VbError& e) {
            if (e.line < 0) e.line = st.line;
            // Under On Error Resume Next the error goes into Err and the loop carries on with the
            // next statement of this block; the statement that failed is abandoned.
            if (!f.resumeNext) throw;
            err.number = e.number;
            err.description = e.description;
            // Errors that carry no source are credited to the runtime.
            err.source = e.source.empty() ? kRuntimeSource : e.source;
            err.helpFile = e.helpFile;
            err.helpContext = e.helpContext;
        }
    }
    return Flow::Normal;
}

Flow Interp::execOne(Stmt& st, Frame& f) {
    switch (st.kind) {
    case SK::Assign:
        // st.flag marks a Set assignment.
        assign(st.target.get(), eval(st.a.get(), f), f, st.flag);
        return Flow::Normal;
    case SK::Call: {
        Expr* e = st.a.get();
        // A procedure that ExecuteGlobal defined after this code was compiled.
        if (e->kind == EK::Global && globals[size_t(e->slot)].kind == Global::Kind::Proc) callGlobal(e, f);
        else if (st.flag) {
            // A variable used as a statement: only an object's default member can run.
            Variant v = *varSlot(e, f);
            // A value other than an object used as a statement is a type mismatch (13).
            if (v.t != VT::Object) raise(13);
            callDefaultOf(v, f);
        } else eval(e, f);
        return Flow::Normal;
    }
    case SK::If:
        // ElseIf conditions are evaluated only until one of them is true; the Else block may be
        // empty.
        if (truth(eval(st.a.get(), f))) return exec(st.body, f);
        for (auto& [cond, body] : st.elseIfs)
            if (truth(eval(cond.get(), f))) return exec(body, f);
        return exec(st.elseBody, f);
    case SK::Select: return execSelect(st, f);
    case SK::For: return execFor(st, f);
    case SK::ForEach: return execForEach(st, f);
    case SK::Do: return execDo(st, f);
    case SK::ExitDo: return Flow::ExitDo;
    case SK::ExitFor: return Flow::ExitFor;
    case SK::ExitProc: return Flow::ExitProc;
    case SK::ReDim: execRedim(st, f); return Flow::Normal;
    case SK::Erase: execErase(st, f); return Flow::Normal;
    case SK::With: {
        // The With object is evaluated once, and the Pop guard removes it even when the body
        // throws.
        f.withs.push_back(eval(st.a.get(), f));
        struct Pop {
            Frame& f;
            ~Pop() { f.withs.pop_back(); }
        } pop{f};
        return exec(st.body, f);
    }
    case SK::OnError:
        // st.flag chooses between Resume Next and its absence; either form clears Err.
        f.resumeNext = st.flag;
        err.clear();
        return Flow::Normal;
    case SK::Randomize: {
        // Without an argument the seed comes from the clock (Timer).
        double seed;
        // An explicit seed is used as a number; without one, the seed is the number of seconds
        // since midnight on the current date.
        if (st.a) seed = toDouble(scalar(eval(st.a.get(), f)));
        else { double d = now(*this); seed = (d - std::floor(d)) * 86400.0; }
        randomize(*this, seed);
        return Flow::Normal;
    }
    case SK::Execute: execExecute(st, f); return Flow::Normal;
    case SK::Nop: return Flow::Normal;
    case SK::DimArray:
        for (auto& r : st.redims) {
            Variant* slot = varSlot(r.target.get(), f);
            // An empty dimension list declares a dynamic array that has no size yet.
            if (r.dims.empty()) {
                // A second Dim a() of a live dynamic array (ExecuteGlobal again).
                if (slot->t == VT::Array && !slot->a->fixed) raise(13);
                *slot = Variant::array(new Array);
                continue;
            }
            std::vector<int32_t> upper;
            // The dimensions here are constants, read straight from their stored values.
            for (auto& d : r.dims) upper.push_back(d->value.i);
            Array* a = Array::make(upper);
            a->fixed = true;
            *slot = Variant::array(a);
        }
        return Flow::Normal;
    }
    return Flow::Normal;
}

Flow Interp::execDo(Stmt& st, Frame& f) {
    while (true) {
        // A pre-test condition is checked before each pass and a post-test condition after it.
        // With no condition, only Exit Do or a flow other than Normal ends the loop. When st.flag
        // is set a true condition ends the loop; otherwise a false one does.
        if (st.preTest && st.a) {
            bool c = truth(eval(st.a.get(), f));
            if (st.flag ? c : !c) break;
        }
        Flow fl = exec(st.body, f);
        // Exit Do ends this loop only; Exit For and Exit of a routine pass outward.
        if (fl == Flow::ExitDo) break;
        if (fl != Flow::Normal) return fl;
        tick();
        // loopBack makes the body's first line a new line for the debugger on every pass.
        if (debugger) [[unlikely]] debugger->loopBack();
        if (!st.preTest && st.a) {
            bool c = truth(eval(st.a.get(), f));
            if (st.flag ? c : !c) break;
        }
    }
    return Flow::Normal;
}

Flow Interp::execFor(Stmt& st, Frame& f) {
    Variant start, end, step;
    bool up;
    try {
        // Start, end and step are evaluated once; the loop never evaluates them again.
        start = scalar(eval(st.a.get(), f));
        end = scalar(eval(st.b.get(), f));
        step = st.c ? scalar(eval(st.c.get(), f)) : Variant::integer(1);
        // Null bounds raise 94, strings are converted to Double, and Empty is accepted as a start.
        if (start.t == VT::Null || end.t == VT::Null || step.t == VT::Null) raise(94);
        if (end.t == VT::String) end = Variant::dbl(toDouble(end));
        if (step.t == VT::String) step = Variant::dbl(toDouble(step));
        if (start.t == VT::String) start = Variant::dbl(toDouble(start));
        if (!start.isNumeric() && start.t != VT::Empty) raise(13);
        // A step of 0 counts as upward, so the loop runs until the variable passes end.
        up = toDouble(step) >= 0;
    } catch (VbError& e) {
        // Under On Error Resume Next the program goes on with the body's
        // first statement; the Next then finds no loop ("For loop not
        // initialized").
        if (!f.resumeNext) throw;
        err.number = e.number;
        err.description = e.description;
        err.source = e.source.empty() ? kRuntimeSource : e.source;
        // The body runs once, and error 92 is then raised unless the body left the loop.
        Flow fl = exec(st.body, f);
        if (fl == Flow::ExitFor) return Flow::Normal;
        if (fl != Flow::Normal) return fl;
        raise(92);
    }
    *varSlot(st.target.get(), f) = start;
    while (true) {
        Variant* v = varSlot(st.target.get(), f);
        const bool whole = (v->t == VT::Integer || v->t == VT::Long) && (end.t == VT::Integer || end.t == VT::Long);
        // Two whole numbers are compared directly. compare returns 2 when the values cannot be
        // ordered, and that ends the loop.
        const int c = whole ? (v->i < end.i ? -1 : v->i > end.i ? 1 : 0) : compare(*v, end);
        if (c == 2 || (up ? c > 0 : c < 0)) break;
        Flow fl = exec(st.body, f);
        if (fl == Flow::ExitFor) break;
        if (fl != Flow::Normal) return fl;
        tick();
        if (debugger) [[unlikely]] debugger->loopBack();
        // The variable is read again because the body may have changed it.
        v = varSlot(st.target.get(), f);
        // Integer plus Integer stays an Integer while it fits, so 32767 + 1 becomes the Long
        // 32768. A Long on either side stays a Long within 32 bits; anything else, such as a
        // Double step, goes through the general addition.
        if (v->t == VT::Integer && step.t == VT::Integer) {
            int32_t next = v->i + step.i;  // both 16-bit: no overflow in 32 bits
            *v = next >= -32768 && next <= 32767 ? Variant::integer(next) : Variant::lng(next);
        } else if ((v->t == VT::Long || v->t == VT::Integer) && (step.t == VT::Long || step.t == VT::Integer) &&
                   int64_t(v->i) + step.i >= INT32_MIN && int64_t(v->i) + step.i <= INT32_MAX) {
            *v = Variant::lng(v->i + step.i);  // a Long on either side: a Long while it fits
        } else {
            Variant cur = scalar(*v);
            *v = binaryOp(Op::Add, cur, step);
        }
    }
    return Flow::Normal;
}

Flow Interp::execForEach(Stmt& st, Frame& f) {
    Variant coll = eval(st.a.get(), f);
    // A native collection is first copied into items, so the loop sees the members as they were
    // when it began.
    if (coll.t == VT::Object && coll.o && coll.o->kind == Obj::Kind::Native) {
        // a collection the engine made (Matches, SubMatches)
        std::vector<Variant> items;
        // A collection that cannot list its items raises 451, as does any value that is neither
        // such a collection nor an array.
        if (!static_cast<NativeObj*>(coll.o)->items(items)) raise(451);
        for (auto& item : items) {
            Variant* slot = varSlot(st.target.get(), f);
            // Objects are stored as references; other values go through storeCopy, so a fixed
            // array arrives as a dynamic copy.
            if (item.t == VT::Object) *slot = item;
            else storeCopy(*slot, Variant(item), *this);
            Flow fl = exec(st.body, f);
            if (fl == Flow::ExitFor) break;
            if (fl != Flow::Normal) return fl;
            tick();
            if (debugger) [[unlikely]] debugger->loopBack();
        }
        return Flow::Normal;
    }
    if (coll.t != VT::Array) raise(451);
    Array* a = coll.a;  // held by coll, so changes to the variable do not touch it
    // Elements come in storage order, the first index running fastest, and each is stored into the
    // variable directly.
    for (size_t k = 0; k < a->data.size(); ++k) {
        *varSlot(st.target.get(), f) = a->data[k];
        Flow fl = exec(st.body, f);
        if (fl == Flow::ExitFor) break;
        if (fl != Flow::Normal) return fl;
        tick();
        if (debugger) [[unlikely]] debugger->loopBack();
    }
    return Flow::Normal;
}

Flow Interp::execSelect(Stmt& st, Frame& f) {
    // The test value is evaluated once; a clause with no items, as in Case Else, always matches.
    Variant v = scalar(eval(st.a.get(), f));
    for (auto& clause : st.cases) {
        bool match = clause.items.empty();
        for (auto& item : clause.items) {
            Variant x = scalar(eval(item.a.get(), f));
            int c = compareHard(v, x, false, item.a->literal);
            // A value that cannot be compared skips that item.
            if (c == 2) continue;
            switch (item.kind) {
            case CaseItem::Value: match = c == 0; break;
            case CaseItem::Range: {
                Variant hi = scalar(eval(item.b.get(), f));
                int d = compare(v, hi);
                // A range matches when the value is at least the low end and at most the high end;
                // the high end is evaluated only for this item.
                match = c >= 0 && d != 2 && d <= 0;
                break;
            }
            case CaseItem::Is:
                switch (item.op) {
                case Op::Eq: match = c == 0; break;
                case Op::Ne: match = c != 0; break;
                case Op::Lt: match = c < 0; break;
                case Op::Gt: match = c > 0; break;
                case Op::Le: match = c <= 0; break;
                // The remaining operator is >=.
                default: match = c >= 0; break;
                }
                break;
            }
            // Within a clause the items stop at the first match, and only the first matching
            // clause runs.
            if (match) break;
        }
        if (match) return exec(clause.body, f);
    }
    return Flow::Normal;
}

void Interp::execRedim(Stmt& st, Frame& f) {
    for (auto& r : st.redims) {
        Variant* target = varSlot(r.target.get(), f);
        // Checked before the bounds are evaluated and again afterwards, since evaluating them may
        // run code that changes the variable.
        if (target->t == VT::Array && (target->a->fixed || target->a->locks)) raise(10);
        std::vector<int32_t> upper;
        for (auto& d : r.dims) upper.push_back(toLong(scalar(eval(d.get(), f))));
        size_t n = 1;
        // A negative upper bound gives 0 elements, and the product is capped so that it cannot
        // overflow before it is charged as work.
        for (int32_t u : upper) n = u < 0 ? 0 : std::min(n * (size_t(u) + 1), kMaxArray + 1);
        work(n >> 6);
        Variant* slot = varSlot(r.target.get(), f);
        if (slot->t == VT::Array && (slot->a->fixed || slot->a->locks)) raise(10);
        // Preserve keeps the old elements only when the array already has dimensions. The number
        // of dimensions must match, and only the last bound may change; otherwise error 9 is
        // raised.
        if (st.flag && slot->t == VT::Array && !slot->a->upper.empty()) {
            const Array* old = slot->a;
            if (old->upper.size() != upper.size()) raise(9);
            for (size_t k = 0; k + 1 < upper.size(); ++k)
                if (old->upper[k] != upper[k]) raise(9);
            Array* na = Array::make(upper);
            Variant hold = Variant::array(na);
            size_t n = std::min(old->data.size(), na->data.size());
            // Because the first index runs fastest, keeping every bound but the last keeps each
            // element's storage offset: going from upper {2, 3} to {2, 5}, the 12 old elements
            // stay at the front.
            for (size_t k = 0; k < n; ++k) na->data[k] = old->data[k];
            *slot = std::move(hold);
        } else {
            *slot = Variant::array(Array::make(upper));
        }
    }
}

void Interp::execErase(Stmt& st, Frame& f) {
    for (auto& t : st.targets) {
        Variant* slot = varSlot(t.get(), f);
        if (slot->t != VT::Array) raise(13);
        Array* a = slot->a;
        // An array that an argument holds by reference cannot be erased (10).
        if (a->locks) raise(10);
        // A fixed array keeps its shape and gets fresh Empty elements; a dynamic one loses its
        // dimensions.
        if (a->fixed) {
            Array* na = Array::make(a->upper);
            na->fixed = true;
            *slot = Variant::array(na);
        } else {
            *slot = Variant::array(new Array);
        }
    }
}

void Interp::execExecute(Stmt& st, Frame& f) {
    Variant code = scalar(eval(st.a.get(), f));
    // The code must be a string (13).
    if (code.t != VT::String) raise(13);
    std::string text = toStr(code);
    // Execute inside a routine compiles in that routine's scope and runs with its locals, Me and
    // With stack. At top level, or for the form marked by st.flag, the code gets an empty frame.
    bool local = !st.flag && f.proc;
    Unit u;
    startClock();
    try {
        u = parseProgram(text, limits);
        Scope sc;
        if (local) { sc.proc = f.proc; sc.cls = f.proc->cls; }
        compile(u, sc);
    } catch (const CompileError& ce) {
        // Compile errors surface as run-time errors that carry the compile source.
        VbError x{ce.number, ce.description};
        x.source = kCompileSource;
        throw x;
    }
    Frame cf;
    if (local) {
        cf.locals = f.locals;
        cf.proc = f.proc;
        cf.me = f.me;
        cf.withs = f.withs;
    }
    try {
        exec(u.top, cf);
    } catch (VbError& e) {
        // Clearing the line lets the enclosing exec stamp the line of the Execute statement.
        e.line = -1;  // reported at the Execute statement
        throw;
    } catch (VbAbort& a) {
        a.line = -1;
        throw;
    }
}

// ---------------------------------------------------------------- calls

// Locals of one call: a few in place, more on the heap.
struct Interp::Locals {
    // Up to eight locals are built in place and more go on the heap, where new[] builds them; the
    // destructor destroys only the ones built in place.
    alignas(Variant) unsigned char raw[8 * sizeof(Variant)];
    std::unique_ptr<Variant[]> heap;
    Variant* L;
    int n;
    explicit Locals(int count) : n(count) {
        if (n > 8) {
            heap.reset(new Variant[size_t(n)]);
            L = heap.get();
            return;
        }
        L = reinterpret_cast<Variant*>(raw);
        for (int k = 0; k < n; ++k) new (L + k) Variant();
    }
    ~Locals() {
        if (!heap)
            for (int k = 0; k < n; ++k) L[k].~Variant();
    }
    Locals(const Locals&) = delete;
    Locals& operator=(const Locals&) = delete;
};

Variant Interp::callProc(Proc* p, Instance* me, ArgPack& args) {
    // The argument count must match exactly (450), and a low stack raises 28 before any local is
    // made.
    if (args.n != int(p->params.size())) raise(450);
    if (limits.stackLow()) raise(28);
    tick();
    Locals loc(p->nLocals);
    Variant* L = loc.L;
    for (int k = 0; k < args.n; ++k) {
        Variant& a = args[k];
        // ByVal parameters copy the value behind a reference. A ByRef argument that is already a
        // reference passes straight through, so the routine writes to the caller's variable. Any
        // other value is referenced where it sits in the pack, and finishArgs looks there for
        // changes afterwards.
        if (p->params[size_t(k)].byVal) storeCopy(L[k], a.t == VT::Ref ? Variant(*a.ref) : std::move(a), *this);
        else L[k] = a.t == VT::Ref ? a : Variant::reference(&a);
    }
    return runProc(p, me, L);
}

// Runs a routine whose parameters are in place in L.
Variant Interp::runProc(Proc* p, Instance* me, Variant* L) {
    Frame nf;
    nf.proc = p;
    nf.me = me;
    // Fixed local arrays are made fresh on every call.
    for (auto& fa : p->fixedArrays) {
        Array* arr = fa.upper.empty() ? new Array : Array::make(fa.upper);
        arr->fixed = !fa.upper.empty();
        L[fa.slot] = Variant::array(arr);
    }
    nf.locals = L;
    Variant meHold;
    // meHold keeps the instance alive for the whole call, even if the routine drops the last other
    // reference to it.
    if (me) meHold = Variant::object(me);
    DebugScope scope(debugger, nf, p->nLocals);
    exec(p->body, nf);
    // A function's result is moved out of its return slot; a Sub gives Empty.
    if (p->retSlot >= 0) return std::move(L[p->retSlot]);
    return Variant();
}

// A call written in the program with as many arguments as the routine has
// parameters: each argument is evaluated straight into the callee's local,
// with no pack in between.
Variant Interp::callDirect(Proc* p, Instance* me, std::vector<ExprP>& args, Frame& f) {
    Locals loc(p->nLocals);
    Variant* L = loc.L;
    // The extras, meaning element locks and property write-backs, are created only for the first
    // argument that needs them, and the locks last until this call returns.
    std::optional<CallExtras> x;  // most calls need none
    const size_t n = args.size();
    for (size_t k = 0; k < n; ++k) {
        Expr* e = args[k].get();
        if (p->params[k].byVal) {
            Variant v = eval(e, f);
            storeCopy(L[k], v.t == VT::Ref ? Variant(*v.ref) : std::move(v), *this);
            continue;
        }
        bool property = false;
        Array* element = nullptr;
        // Variables and array elements are passed by address. An element's array stays locked so
        // that ReDim and Erase cannot free what the reference points into.
        L[k] = refArg(e, f, element, property);
        if (element) {
            if (!x) x.emplace();
            x->lock(element);
        }
        if (property) {
            if (!x) x.emplace();
            x->originals.push_back(L[k]);
            x->writeBack.emplace_back(e, int(k));
        }
    }
    // The stack is checked after the arguments, since evaluating them may itself recurse.
    if (limits.stackLow()) raise(28);
    tick();
    Variant r = runProc(p, me, L);
    // Properties passed ByRef are stored back after the call if the routine changed them.
    if (x)
        for (size_t k = 0; k < x->writeBack.size(); ++k) {
            auto [e, idx] = x->writeBack[k];
            writeBack(e, L[idx].deref(), x->originals[k], f);
        }
    return r;
}

Variant Interp::callGlobal(Expr* e, Frame& f) {
    const Global& g = globals[size_t(e->slot)];
    if (g.kind != Global::Kind::Proc) raise(13);
    Proc* p = g.proc;
    // When the argument count differs, the call goes through the pack, where callProc raises 450.
    if (e->args.size() == p->params.size()) return callDirect(p, nullptr, e->args, f);
    ArgPack pk;
    pushArgs(pk, e->args, p, f);
    Variant r = callProc(p, nullptr, pk);
    finishArgs(pk, f);
    return r;
}

void Interp::pushArgs(ArgPack& pk, std::vector<ExprP>& args, Proc* p, Frame& f) {
    for (size_t k = 0; k < args.size(); ++k) {
        // Arguments beyond the parameters, or arguments to no known routine, go by value.
        bool byRef = p && k < p->params.size() && !p->params[k].byVal;
        if (byRef) pushRef(pk, args[k].get(), f);
        else pk.push(eval(args[k].get(), f));
    }
}

void Interp::pushRef(ArgPack& pk, Expr* e, Frame& f) {
    bool property = false;
    Array* element = nullptr;
    Variant v = refArg(e, f, element, property);
    if (element) pk.needExtras().lock(element);
    if (property) {
        pk.needExtras().originals.push_back(v);
        // pk.n, read before the push, is the index the value will get.
        pk.extras->writeBack.emplace_back(e, pk.n);
    }
    pk.push(std::move(v));
}

// A ByRef argument: variables and array elements are passed by address (an
// element's array in `element`: the caller locks it for the call);
// properties by value, with `property` set: the caller writes them back
// after the call.
Variant Interp::refArg(Expr* e, Frame& f, Array*& element, bool& property) {
    switch (e->kind) {
    case EK::Local: case EK::Global: case EK::Field: {
        // A variable with no index is passed as a reference to its slot.
        if (e->args.empty()) return Variant::reference(varSlot(e, f));
        // An indexed name that is not an array, such as a call or a default member, falls through
        // to a plain value.
        if (varSlot(e, f)->t != VT::Array) break;
        Indices ix;
        ix.n = e->args.size();
        if (ix.n > 4) { ix.big.resize(ix.n); ix.data = ix.big.data(); }
        // The indices are evaluated before the slot is read again, since evaluating them can
        // reassign the variable.
        for (size_t k = 0; k < ix.n; ++k) ix.data[k] = scalar(eval(e->args[k].get(), f));
        Variant* slot = varSlot(e, f);
        if (slot->t != VT::Array) raise(13);
        // A shared array is copied first, so the reference cannot write into another variable's
        // array.
        Array* a = uniqueArray(*slot, *this);
        size_t off = a->offset(ix.data, ix.n);
        element = a;
        return Variant::reference(&a->data[off]);
    }
    case EK::HostProp: case EK::Member: case EK::WithMember:
        property = true;
        return eval(e, f);
    default: break;
    }
    return eval(e, f);
}

// A property passed ByRef: stored back when the routine changed it.
void Interp::writeBack(Expr* e, const Variant& now, const Variant& original, Frame& f) {
    // An unchanged property is not written back, so passing a read-only property ByRef is not an
    // error.
    if (sameBits(now, original)) return;
    Variant v = now;
    try {
        bool isObject = v.t == VT::Object;
        assign(e, std::move(v), f, isObject);
    } catch (const VbError& er) {
        // A read-only member or a method: there is nothing to write back to.
        if (er.number != 438 && er.number != 450 && er.number != 501) throw;
    }
}

void Interp::finishArgs(ArgPack& pk, Frame& f) {
    if (!pk.extras) return;
    for (size_t k = 0; k < pk.extras->writeBack.size(); ++k) {
        auto [e, idx] = pk.extras->writeBack[k];
        writeBack(e, pk[idx].deref(), pk.extras->originals[k], f);
    }
}

Variant Interp::callMember(Instance* inst, const ClassMember& m, std::vector<ExprP>& args, Frame& f, Expr*) {
    if (m.field >= 0) {
        // A field with no arguments returns its value. With arguments, an array field is indexed
        // and an object field goes through its default member; any other value raises 438.
        const Variant& fv = inst->fields[size_t(m.field)];
        if (args.empty()) return fv;
        if (fv.t != VT::Array && fv.t != VT::Object) raise(438);  // o.p(0) on a plain field
        return elementOf(fv, args, f);
    }
    if (!m.get) raise(438);
    // hold keeps the instance alive during the Property Get.
    Variant hold = Variant::object(inst);
    if (args.size() == m.get->params.size()) return callDirect(m.get, inst, args, f);
    ArgPack pk;
    pushArgs(pk, args, m.get, f);
    Variant r = callProc(m.get, inst, pk);
    finishArgs(pk, f);
    return r;
}

Variant Interp::newInstance(Expr* e) {
    ClassDef* c = nullptr;
    // The class is found through the compiled slot, or by name at run time for a class defined
    // later; RegExp is the one class built into the engine.
    if (e->slot >= 0 && size_t(e->slot) < globals.size() && globals[size_t(e->slot)].kind == Global::Kind::Class)
        c = globals[size_t(e->slot)].cls;
    if (!c) {
        auto it = globalIndex.find(e->name);
        if (it == globalIndex.end() || globals[it->second].kind != Global::Kind::Class) {
            if (e->name == "regexp") return makeRegExp(*this);
            raise(506);
        }
        c = globals[it->second].cls;
    }
    auto* inst = new Instance(c, this);
    Variant v = Variant::object(inst);
    // Instances count toward the program's memory like strings and arrays:
    // a linked list of New Node must stop at "Out of memory" too.
    const size_t bytes = sizeof(Instance) + c->fields.size() * sizeof(Variant);
    // charged lets the destructor refund the same amount.
    chargeBytes(bytes);
    inst->charged = bytes;
    inst->fields.resize(c->fields.size());
    // Array fields are made for each instance, and fixed ones get their declared size.
    for (size_t k = 0; k < c->fields.size(); ++k) {
        const FieldDef& fd = c->fields[k];
        if (!fd.isArray) continue;
        Array* a = fd.upper.empty() ? new Array : Array::make(fd.upper);
        a->fixed = !fd.upper.empty();
        inst->fields[k] = Variant::array(a);
    }
    if (c->init) {
        ArgPack pk;
        // v holds the instance while Class_Initialize runs.
        callProc(c->init, inst, pk);
    }
    return v;
}

// ---------------------------------------------------------------- members

int Interp::classMember(ClassDef* c, Expr* e, bool allowPrivate) {
    int idx;
    // Each expression caches the member index for the last class it met; the public check still
    // runs on every use.
    if (e->cacheKey == c) {
        idx = e->cacheIndex;
    } else {
        auto it = c->memberIndex.find(e->name);
        if (it == c->memberIndex.end()) raise(438);
        idx = it->second;
        e->cacheKey = c;
        e->cacheIndex = idx;
    }
    if (!allowPrivate && !c->members[size_t(idx)].isPublic) raise(438);
    return idx;
}

int Interp::hostMemberOf(ScriptObject* so, Expr* e) {
    // The same cache fields serve host objects, keyed by the object pointer.
    if (e->cacheKey == so) return e->cacheIndex;
    int m = so->find(e->name);
    if (m < 0) raise(438);
    e->cacheKey = so;
    e->cacheIndex = m;
    return m;
}

Variant Interp::hostGet(ScriptObject* so, int member, Expr* e, Frame& f) {
    const MemberInfo& mi = so->members()[size_t(member)];
    // A method read as a property is called with the expression's arguments.
    if (mi.kind == MemberInfo::Kind::Method) return hostCall(so, member, e->args, f);
    Value out;
    // An unreadable property or a failed get raises 438; any arguments index the value that was
    // read.
    if (!mi.readable || !so->get(member, out)) raise(438);
    Variant v = fromValue(out);
    if (!e->args.empty()) return elementOf(v, e->args, f);
    return v;
}

void Interp::hostSet(ScriptObject* so, int member, const Variant& v) {
    const MemberInfo& mi = so->members()[size_t(member)];
    // Methods and read-only properties raise 450, and a set the object refuses raises 438.
    if (mi.kind == MemberInfo::Kind::Method || !mi.writable) raise(450);
    if (!so->set(member, toValue(v))) raise(438);
}

Variant Interp::hostCall(ScriptObject* so, int member, std::vector<ExprP>& args, Frame& f) {
    const MemberInfo& mi = so->members()[size_t(member)];
    // A property used as a call is read, and its arguments index the value.
    if (mi.kind == MemberInfo::Kind::Property) {
        Value out;
        if (!mi.readable || !so->get(member, out)) raise(438);
        Variant v = fromValue(out);
        if (!args.empty()) return elementOf(v, args, f);
        return v;
    }
    int n = int(args.size());
    // The argument count must lie within the member's bounds.
    if (n < mi.minArgs || n > mi.maxArgs) raise(450);
    // Only as many values as there are arguments: a Value is costly to make
    // and to free.
    struct Vals {
        alignas(Value) unsigned char raw[4 * sizeof(Value)];
        std::vector<Value> big;
        Value* data = reinterpret_cast<Value*>(raw);
        // made counts the inline values built, so the destructor frees only those; the vector path
        // leaves it at 0.
        int made = 0;
        ~Vals() {
            for (int k = 0; k < made; ++k) data[k].~Value();
        }
    } vals;
    if (n > 4) {
        vals.big.reserve(size_t(n));
        for (int k = 0; k < n; ++k) vals.big.push_back(toValue(eval(args[size_t(k)].get(), f)));
        vals.data = vals.big.data();
    } else {
        for (; vals.made < n; ++vals.made) new (vals.data + vals.made) Value(toValue(eval(args[size_t(vals.made)].get(), f)));
    }
    Value result;
    // The clock starts before control passes to the host.
    startClock();
    // A call back into this host (exec, eval) made under On Error Resume
    // Next: its errors are the program's to handle (see VBScriptHost).
    const bool outerResumes = std::exchange(callerResumesNext, f.resumeNext);
    // Restore puts callerResumesNext back whether the call returns or throws.
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restoreResume{callerResumesNext, outerResumes};
    const bool done = so->call(member, std::span<const Value>(vals.data, size_t(n)), result);
    if (timedOut_) throw VbAbort{};  // a nested call into this program used up the time
    if (!done) {
        std::string why = so->failureText();
        // A reason given by the host becomes error 5 with that text; without one the error is 438.
        if (!why.empty()) raise(5, std::move(why));
        raise(438);
    }
    return fromValue(result);
}

Variant Interp::errMember(Expr* e, Frame& f) {
    const std::string& n = e->name;
    if (n == "number") return Variant::lng(err.number);
    if (n == "description") return Variant::str(err.description);
    if (n == "source") return Variant::str(err.source);
    if (n == "helpfile") return Variant::str(err.helpFile);
    if (n == "helpcontext") return Variant::lng(err.helpContext);
    // Clear takes no arguments.
    if (n == "clear") {
        if (!e->args.empty()) raise(450);
        err.clear();
        return Variant();
    }
    if (n == "raise") {
        ArgPack pk;
        for (auto& a : e->args) pk.push(scalar(eval(a.get(), f)));
        // raiseErr always throws, so Raise never returns.
        raiseErr(f, pk);
    }
    raise(438);
}

void Interp::raiseErr(Frame&, ArgPack& pk) {
    if (pk.n < 1 || pk.n > 5) raise(450);
    // The arguments are number, source, description, help file and help context. An Empty argument
    // keeps the default, and a missing description takes the number's standard text.
    int32_t number = errorNumberOf(toLong(pk[0]));
    std::string description;
    if (pk.n >= 3 && pk[2].t != VT::Empty) description = toStr(pk[2]);
    else description = standardDescription(number);
    VbError e{number, std::move(description)};
    if (pk.n >= 2 && pk[1].t != VT::Empty) e.source = toStr(pk[1]);
    if (pk.n >= 4 && pk[3].t != VT::Empty) e.helpFile = toStr(pk[3]);
    if (pk.n >= 5 && pk[4].t != VT::Empty) e.helpContext = toLong(pk[4]);
    throw e;
}

Variant Interp::memberGet(const Variant& base, Expr* e, Frame& f, bool allowPrivate) {
    const Variant& b = base.deref();
    if (b.t != VT::Object || !b.o) raise(424);
    switch (b.o->kind) {
    case Obj::Kind::Instance: {
        auto* inst = static_cast<Instance*>(b.o);
        // Private members are reachable through Me, or from a routine of the same class.
        bool priv = allowPrivate || (f.proc && f.proc->cls == inst->cls);
        int idx = classMember(inst->cls, e, priv);
        return callMember(inst, inst->cls->members[size_t(idx)], e->args, f, e);
    }
    case Obj::Kind::Host: {
        ScriptObject* so = static_cast<HostObj*>(b.o)->so;
        int m = hostMemberOf(so, e);
        return hostGet(so, m, e, f);
    }
    case Obj::Kind::Err: return errMember(e, f);
    case Obj::Kind::Native: {
        // hold keeps the object alive while the native get runs.
        Variant hold = b;
        ArgPack pk;
        for (auto& a : e->args) pk.push(scalar(eval(a.get(), f)));
        return static_cast<NativeObj*>(b.o)->get(*this, e->name, pk);
    }
    }
    raise(438);
}

void Interp::memberSet(const Variant& base, Expr* e, Variant v, Frame& f, bool isSet, bool allowPrivate) {
    const Variant& b = base.deref();
    if (b.t != VT::Object || !b.o) raise(424);
    switch (b.o->kind) {
    case Obj::Kind::Instance: {
        auto* inst = static_cast<Instance*>(b.o);
        Variant hold = b;
        bool priv = allowPrivate || (f.proc && f.proc->cls == inst->cls);
        const ClassMember& m = inst->cls->members[size_t(classMember(inst->cls, e, priv))];
        if (m.field >= 0) {
            // Assigning an object into a field without Set stores the object's default value.
            if (v.t == VT::Object && !isSet) v = defaultValue(v);
            Variant& slot = inst->fields[size_t(m.field)];
            if (e->args.empty()) storeCopy(slot, std::move(v), *this);
            else assignElement(slot, e->args, std::move(v), f, isSet);
            return;
        }
        Proc* p = isSet ? m.set : m.let;
        // With no Let or Set procedure, a member that has a Get is read-only (450); any other
        // member raises 438.
        if (!p) raise(m.get ? 450 : 438);
        ArgPack pk;
        pushArgs(pk, e->args, p, f);
        // The value is pushed after the index arguments, as the last parameter.
        pk.push(std::move(v));
        callProc(p, inst, pk);
        finishArgs(pk, f);
        return;
    }
    case Obj::Kind::Host: {
        ScriptObject* so = static_cast<HostObj*>(b.o)->so;
        // Host properties take no indices.
        if (!e->args.empty()) raise(450);
        if (v.t == VT::Object) v = defaultValue(v);
        hostSet(so, hostMemberOf(so, e), v);
        return;
    }
    case Obj::Kind::Native: {
        Variant hold = b;
        if (v.t == VT::Object) v = defaultValue(v);
        static_cast<NativeObj*>(b.o)->set(*this, e->name, v);
        return;
    }
    case Obj::Kind::Err: {
        // Err's fields are set directly; any other name raises 438.
        if (e->name == "number") err.number = toLong(v);
        else if (e->name == "description") err.description = toStr(v);
        else if (e->name == "source") err.source = toStr(v);
        else if (e->name == "helpfile") err.helpFile = toStr(v);
        else if (e->name == "helpcontext") err.helpContext = toLong(v);
        else raise(438);
        return;
    }
    }
}

bool Interp::hasDefault(const Variant& in) {
    const Variant& v = in.deref();
    if (v.t != VT::Object || !v.o) return false;
    switch (v.o->kind) {
    case Obj::Kind::Instance: return static_cast<Instance*>(v.o)->cls->defaultMember >= 0;
    case Obj::Kind::Err: return true;
    case Obj::Kind::Native: return static_cast<NativeObj*>(v.o)->hasDefault();
    default: return false;
    }
}

// obj() or a bare obj as a statement: the default member with no arguments.
Variant Interp::callDefaultOf(const Variant& in, Frame& f) {
    // A copy, so the object stays alive through the call.
    const Variant v = in.deref();
    if (!v.o) raise(91);
    if (v.o->kind == Obj::Kind::Instance) {
        auto* inst = static_cast<Instance*>(v.o);
        if (inst->cls->defaultMember < 0) raise(438);
        std::vector<ExprP> none;
        return callMember(inst, inst->cls->members[size_t(inst->cls->defaultMember)], none, f, nullptr);
    }
    if (v.o->kind == Obj::Kind::Native) {
        ArgPack none;
        return static_cast<NativeObj*>(v.o)->callDefault(*this, none);
    }
    // For an Err object, defaultValue gives its number.
    return defaultValue(v);
}

// a(i)(j) = v: stores into the array held in an element of a variable's
// array. All indices are read first, then the arrays are walked (copying
// any that another variable shares), so nothing is changed under the walk.
bool Interp::assignNested(Expr* target, Variant& v, Frame& f) {
    std::vector<Expr*> chain;  // innermost index list first
    Expr* e = target;
    while (e->kind == EK::Index) { chain.push_back(e); e = e->lhs.get(); }
    // Returns false, so the caller falls back, when the base is not an indexed variable holding an
    // array.
    if ((e->kind != EK::Local && e->kind != EK::Global && e->kind != EK::Field) || e->args.empty()) return false;
    if (varSlot(e, f)->t != VT::Array) return false;
    chain.push_back(e);
    std::vector<std::vector<Variant>> idx(chain.size());
    // Index lists are evaluated from the variable outward, so for a(i)(j) i comes before j. Each
    // level's array is then made unshared before the walk steps into it.
    for (size_t k = chain.size(); k-- > 0;)
        for (auto& a : chain[k]->args) idx[k].push_back(scalar(eval(a.get(), f)));
    Variant* slot = varSlot(e, f);
    for (size_t k = chain.size(); k-- > 0;) {
        if (slot->t != VT::Array) raise(13);
        Array* a = uniqueArray(*slot, *this);
        slot = &a->data[a->offset(idx[k].data(), idx[k].size())];
    }
    *slot = std::move(v);
    return true;
}

Variant Interp::defaultValue(const Variant& in) {
    const Variant& v = in.deref();
    if (v.t != VT::Object) return v;
    if (!v.o) raise(91);
    // Err's default value is its number.
    if (v.o->kind == Obj::Kind::Err) return Variant::lng(err.number);
    if (v.o->kind == Obj::Kind::Native) {
        auto* n = static_cast<NativeObj*>(v.o);
        if (!n->hasDefault()) raise(438);
        Variant hold = v;
        ArgPack none;
        Variant r = n->callDefault(*this, none);
        // A default member that yields an object has no plain value, so 438 is raised.
        if (r.t == VT::Object) raise(438);
        return r;
    }
    if (v.o->kind == Obj::Kind::Instance) {
        auto* inst = static_cast<Instance*>(v.o);
        if (inst->cls->defaultMember >= 0) {
            std::vector<ExprP> none;
            // The default member is called in a fresh frame, with no With stack or On Error state.
            Frame f;
            Variant r = callMember(inst, inst->cls->members[size_t(inst->cls->defaultMember)], none, f, nullptr);
            if (r.t == VT::Object) raise(438);
            return r;
        }
    }
    raise(438);
}

bool Interp::truth(const Variant& in) {
    const Variant& v = in.deref();
    switch (v.t) {
    // Null is false, and objects are judged by their default value.
    case VT::Boolean: case VT::Integer: case VT::Long: return v.i != 0;
    case VT::Null: return false;
    case VT::Object: return toBool(defaultValue(v));
    default: return toBool(v);
    }
}

// ---------------------------------------------------------------- expressions

Variant* Interp::varSlot(Expr* e, Frame& f) {
    switch (e->kind) {
    // Local slots are dereferenced, so a ByRef parameter reaches the caller's variable.
    case EK::Local: return &f.locals[e->slot].deref();
    case EK::Global: return &gvals[size_t(e->slot)];
    case EK::Field:
        if (!f.me) raise(424);
        return &f.me->fields[size_t(e->slot)];
    case EK::Undefined: raise(500);
    default: raise(501);
    }
}

Variant Interp::elementOf(const Variant& base, std::vector<ExprP>& args, Frame& f) {
    // With no arguments, an object's default member runs and any other value is returned as it is.
    if (args.empty()) return base.deref().t == VT::Object ? callDefaultOf(base, f) : base.deref();  // x()
    if (base.deref().t == VT::Object) {
        const Variant obj = base.deref();
        if (!obj.o) raise(91);
        if (obj.o->kind == Obj::Kind::Instance) {
            auto* inst = static_cast<Instance*>(obj.o);
            if (inst->cls->defaultMember < 0) raise(438);
            return callMember(inst, inst->cls->members[size_t(inst->cls->defaultMember)], args, f, nullptr);
        }
        if (obj.o->kind == Obj::Kind::Native) {
            ArgPack pk;
            for (auto& a : args) pk.push(scalar(eval(a.get(), f)));
            return static_cast<NativeObj*>(obj.o)->callDefault(*this, pk);
        }
        raise(438);
    }
    if (args.size() == 1) {
        // The index is evaluated before the base is looked at, since evaluating it may change the
        // variable behind base.
        const Variant x = scalar(eval(args[0].get(), f));
        const Variant& b = base.deref();
        if (b.t != VT::Array) raise(13);
        return b.a->data[b.a->offset(&x, 1)];
    }
    Indices ix;
    ix.n = args.size();
    if (ix.n > 4) { ix.big.resize(ix.n); ix.data = ix.big.data(); }
    for (size_t k = 0; k < ix.n; ++k) ix.data[k] = scalar(eval(args[k].get(), f));
    const Variant& b = base.deref();
    if (b.t != VT::Array) raise(13);
    return b.a->data[b.a->offset(ix.data, ix.n)];
}

void Interp::assignElement(Variant& slot, std::vector<ExprP>& args, Variant v, Frame& f, bool isSet) {
    // An object slot with arguments is assigned through its default member's Let or Set, with the
    // index arguments first and the value last.
    if (slot.t == VT::Object) {
        if (!slot.o) raise(91);
        if (slot.o->kind != Obj::Kind::Instance) raise(438);
        auto* inst = static_cast<Instance*>(slot.o);
        Variant hold = slot;
        if (inst->cls->defaultMember < 0) raise(438);
        const ClassMember& m = inst->cls->members[size_t(inst->cls->defaultMember)];
        Proc* p = isSet ? m.set : m.let;
        if (!p) raise(438);
        ArgPack pk;
        pushArgs(pk, args, p, f);
        pk.push(std::move(v));
        callProc(p, inst, pk);
        finishArgs(pk, f);
        return;
    }
    if (args.size() == 1) {
        const Variant x = scalar(eval(args[0].get(), f));
        if (slot.t != VT::Array) raise(13);
        // A shared array is copied before the write, so other variables holding the same array are
        // left untouched.
        Array* a = uniqueArray(slot, *this);
        a->data[a->offset(&x, 1)] = std::move(v);
        return;
    }
    Indices ix;
    ix.n = args.size();
    if (ix.n > 4) { ix.big.resize(ix.n); ix.data = ix.big.data(); }
    for (size_t k = 0; k < ix.n; ++k) ix.data[k] = scalar(eval(args[k].get(), f));
    if (slot.t != VT::Array) raise(13);
    Array* a = uniqueArray(slot, *this);
    a->data[a->offset(ix.data, ix.n)] = std::move(v);
}

void Interp::assign(Expr* target, Variant v, Frame& f, bool isSet) {
    // A reference is replaced by the value it points at.
    if (v.t == VT::Ref) v = Variant(*v.ref);
    if (isSet) {
        // Set needs an object (424).
        if (v.t != VT::Object) raise(424);
    } else if (v.t == VT::Object) {
        // A Property Let receives an object without a default member as it is.
        bool member = target->kind == EK::Member || target->kind == EK::WithMember || target->kind == EK::MethodCall;
        if (!member || hasDefault(v)) v = defaultValue(v);
    }
    switch (target->kind) {
    case EK::Local: case EK::Global: case EK::Field: {
        Variant* slot = varSlot(target, f);
        if (target->args.empty()) storeCopy(*slot, std::move(v), *this);
        else assignElement(*slot, target->args, std::move(v), f, isSet);
        return;
    }
    case EK::HostProp:
        if (!target->args.empty()) raise(450);
        hostSet(hosts[size_t(target->obj)].so, target->slot, v);
        return;
    case EK::Member: {
        Variant base = eval(target->lhs.get(), f);
        // Writing through Me allows private members.
        memberSet(base, target, std::move(v), f, isSet, target->lhs->kind == EK::Me);
        return;
    }
    case EK::WithMember: {
        if (f.withs.empty()) raise(505);
        Variant base = f.withs.back();
        memberSet(base, target, std::move(v), f, isSet, false);
        return;
    }
    case EK::MethodCall: {
        if (!f.me) raise(424);
        Variant base = Variant::object(f.me);
        // A member named bare inside a class: a temporary Member expression takes the target's
        // arguments, and Restore swaps them back even if the set throws.
        Expr probe(EK::Member, target->line);
        probe.name = f.me->cls->members[size_t(target->slot)].name;
        probe.args.swap(target->args);
        struct Restore {
            Expr& a; Expr& b;
            ~Restore() { a.args.swap(b.args); }
        } restore{probe, *target};
        memberSet(base, &probe, std::move(v), f, isSet, true);
        return;
    }
    case EK::Index: {
        // Nested array targets are tried first, then an object's default member; a plain array
        // reached here is a temporary copy.
        if (assignNested(target, v, f)) return;
        Variant base = eval(target->lhs.get(), f);
        if (base.t == VT::Object) { assignElement(base, target->args, std::move(v), f, isSet); return; }
        if (base.t != VT::Array) raise(13);
        return;  // an element of a temporary copy: nothing to keep
    }
    case EK::Undefined: raise(500);
    default: raise(501);
    }
}

Variant Interp::evalBinary(Expr* e, Frame& f) {
    Variant a = eval(e->lhs.get(), f);
    Variant b = eval(e->rhs.get(), f);
    // Is compares object identity and needs an object on both sides (424).
    if (e->op == Op::Is) {
        if (a.t != VT::Object || b.t != VT::Object) raise(424);
        return Variant::boolean(a.o == b.o);
    }
    // Common cases without the general promotion rules.
    if (a.t == b.t) {
        if (a.t == VT::Long || a.t == VT::Integer) {
            int64_t x = a.i, y = b.i;
            switch (e->op) {
            // Sums of the same type, Integer or Long, stay in that type while in range; on
            // overflow they fall through to the general rules, as 32767 + 1 does for Integers.
            case Op::Add: { int64_t r = x + y; if (a.t == VT::Integer ? (r >= -32768 && r <= 32767) : (r >= INT32_MIN && r <= INT32_MAX)) { a.i = int32_t(r); return a; } break; }
            case Op::Sub: { int64_t r = x - y; if (a.t == VT::Integer ? (r >= -32768 && r <= 32767) : (r >= INT32_MIN && r <= INT32_MAX)) { a.i = int32_t(r); return a; } break; }
            case Op::Lt: return Variant::boolean(x < y);
            case Op::Gt: return Variant::boolean(x > y);
            case Op::Le: return Variant::boolean(x <= y);
            case Op::Ge: return Variant::boolean(x >= y);
            case Op::Eq: return Variant::boolean(x == y);
            case Op::Ne: return Variant::boolean(x != y);
            default: break;
            }
        } else if (a.t == VT::Double) {
            double x = a.d, y = b.d;
            switch (e->op) {
            // A Double result that is not finite falls through to binaryOp.
            case Op::Add: { double r = x + y; if (std::isfinite(r)) return Variant::dbl(r); break; }
            case Op::Sub: { double r = x - y; if (std::isfinite(r)) return Variant::dbl(r); break; }
            case Op::Mul: { double r = x * y; if (std::isfinite(r)) return Variant::dbl(r); break; }
            case Op::Lt: return Variant::boolean(x < y);
            case Op::Gt: return Variant::boolean(x > y);
            case Op::Le: return Variant::boolean(x <= y);
            case Op::Ge: return Variant::boolean(x >= y);
            case Op::Eq: return Variant::boolean(x == y);
            case Op::Ne: return Variant::boolean(x != y);
            default: break;
            }
        }
    }
    // Mixed Integer/Long/Double: the result is a Double (or Boolean).
    auto real = [](const Variant& v, double& out) {
        if (v.t == VT::Double) { out = v.d; return true; }
        if (v.t == VT::Long || v.t == VT::Integer) { out = v.i; return true; }
        return false;
    };
    double x, y;
    if (real(a, x) && real(b, y)) {
        // Add, Sub and Mul are done here only when one side is a Double, and Integer/Long pairs
        // fall through. Division gives a Double unless the divisor is zero or the result is not
        // finite.
        bool anyDouble = a.t == VT::Double || b.t == VT::Double;
        switch (e->op) {
        case Op::Add: if (anyDouble && std::isfinite(x + y)) return Variant::dbl(x + y); break;
        case Op::Sub: if (anyDouble && std::isfinite(x - y)) return Variant::dbl(x - y); break;
        case Op::Mul: if (anyDouble && std::isfinite(x * y)) return Variant::dbl(x * y); break;
        case Op::Div: if (y != 0 && std::isfinite(x / y)) return Variant::dbl(x / y); break;
        case Op::Lt: return Variant::boolean(x < y);
        case Op::Gt: return Variant::boolean(x > y);
        case Op::Le: return Variant::boolean(x <= y);
        case Op::Ge: return Variant::boolean(x >= y);
        case Op::Eq: return Variant::boolean(x == y);
        case Op::Ne: return Variant::boolean(x != y);
        default: break;
        }
    }
    // Any other case unwraps objects to their default values, then uses the general comparison or
    // operator.
    if (a.t == VT::Object) a = defaultValue(a);
    if (b.t == VT::Object) b = defaultValue(b);
    if (e->op >= Op::Eq && e->op <= Op::Ge) return compareOp(e->op, a, b, e->lhs->literal, e->rhs->literal);
    Variant r = binaryOp(e->op, a, b);
    // A string result over 4096 bytes costs one unit of work per 1024 bytes.
    if (r.t == VT::String && r.s && r.s->text.size() > 4096) work(r.s->text.size() >> 10);
    return r;
}

Variant Interp::eval(Expr* e, Frame& f) {
    switch (e->kind) {
    case EK::Const: return e->value;
    case EK::Local: {
        Variant& s = f.locals[e->slot].deref();
        if (e->args.empty()) return s;
        return elementOf(s, e->args, f);
    }
    case EK::Global: {
        Variant& s = gvals[size_t(e->slot)];
        // A global with no arguments and no parentheses is its value; a routine is called; an
        // object followed by empty parentheses runs its default member.
        if (e->args.empty() && !e->hasParens) return s;
        if (globals[size_t(e->slot)].kind == Global::Kind::Proc) return callGlobal(e, f);
        if (e->args.empty() && s.t == VT::Object) return callDefaultOf(s, f);
        return elementOf(s, e->args, f);
    }
    case EK::Field: {
        if (!f.me) raise(424);
        Variant& s = f.me->fields[size_t(e->slot)];
        if (e->args.empty()) return s;
        return elementOf(s, e->args, f);
    }
    case EK::Undefined: raise(500);
    case EK::ProcCall: return callGlobal(e, f);
    case EK::MethodCall: {
        // A member called bare inside a class needs Me (424).
        if (!f.me) raise(424);
        return callMember(f.me, f.me->cls->members[size_t(e->slot)], e->args, f, e);
    }
    case EK::HostProp: {
        // Host properties that act as global names are read straight from their object.
        ScriptObject* so = hosts[size_t(e->obj)].so;
        Value out;
        if (!so->get(e->slot, out)) raise(438);
        Variant v = fromValue(out);
        if (!e->args.empty()) return elementOf(v, e->args, f);
        return v;
    }
    case EK::HostCall: return hostCall(hosts[size_t(e->obj)].so, e->slot, e->args, f);
    case EK::Builtin: {
        // A negative slot is a name with no builtin behind it, and the argument count must lie
        // within the builtin's bounds.
        if (e->slot < 0) raise(13);
        const Builtin& b = builtinAt(e->slot);
        int n = int(e->args.size());
        if (n < b.minArgs || n > b.maxArgs) raise(450);
        ArgPack pk;
        for (auto& a : e->args) {
            Variant v = eval(a.get(), f);
            // Work on big strings and arrays counts against the time budget.
            const Variant& x = v.deref();
            if (x.t == VT::String && x.s && x.s->text.size() > 4096) work(x.s->text.size() >> 10);
            else if (x.t == VT::Array && x.a->data.size() > 256) work(x.a->data.size() >> 6);
            // Builtins marked rawArgs get their arguments as evaluated, references included; the
            // others get plain values.
            pk.push(b.rawArgs ? std::move(v) : scalar(v));
        }
        // Builtins that wait outside the program start the clock first.
        if (b.waitsOutside) startClock();
        return b.fn(*this, pk, f);
    }
    case EK::Me:
        if (!f.me) raise(424);
        return Variant::object(f.me);
    case EK::New: return newInstance(e);
    case EK::Member: {
        Variant base = eval(e->lhs.get(), f);
        return memberGet(base, e, f, e->lhs->kind == EK::Me);
    }
    case EK::WithMember: {
        if (f.withs.empty()) raise(505);
        Variant base = f.withs.back();
        return memberGet(base, e, f, false);
    }
    case EK::Index: {
        Variant base = eval(e->lhs.get(), f);
        return elementOf(base, e->args, f);
    }
    case EK::Paren: return eval(e->lhs.get(), f);
    case EK::Unary: {
        Variant a = scalar(eval(e->lhs.get(), f));
        return e->op == Op::Neg ? negate(a) : notOp(a);
    }
    case EK::Binary: return evalBinary(e, f);
    // A bare Name should never reach evaluation, and raises 51 if it does.
    case EK::Name: raise(51);
    }
    raise(51);
}

}  // namespace gorvik::vbs
