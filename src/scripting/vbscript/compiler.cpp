// The resolver: binds every name of a parsed unit to what it denotes, once,
// so that running the program never looks a name up by string. Lookup order:
// locals of the procedure, members of its class, the program's globals, the
// members of objects added with global members, the built-ins; anything else
// is an implicit variable (or, under Option Explicit, "Variable is undefined"
// when it runs).
#include "scripting/vbscript/budget.h"
#include "scripting/vbscript/builtins.h"
#include "scripting/vbscript/interp.h"

namespace gorvik::vbs {

namespace {

[[noreturn]] void compileFail(int number, int line) { throw CompileError{number, compileErrorText(number), line}; }

// Builds the starting value of a Dim that has bounds. An empty bounds list gives a new Array that
// is left unmarked. Otherwise Array::make lays out the upper bounds and the array is marked fixed,
// so Dim a(3, 1) passes {3, 1}.
Variant fixedArray(const std::vector<int32_t>& upper) {
    if (upper.empty()) {
        auto* a = new Array;
        return Variant::array(a);
    }
    Array* a = Array::make(upper);
    a->fixed = true;
    return Variant::array(a);
}

}  // namespace

// Returns the slot of an existing name whatever its kind, so callers must check and set the kind
// themselves. A new name is appended to globals and gvals and recorded in globalIndex, which keeps
// all three in step. For example, with 5 globals, a first call for "x" returns slot 5.
int Interp::globalSlot(const std::string& name, Global::Kind kind) {
    auto it = globalIndex.find(name);
    if (it != globalIndex.end()) return it->second;
    int slot = int(globals.size());
    Global g;
    g.kind = kind;
    g.name = name;
    globals.push_back(std::move(g));
    gvals.emplace_back();
    globalIndex.emplace(name, slot);
    return slot;
}

// Searches only the hosts added with globalMembers, in the order they were added, so the first
// host that has the member wins. On a hit it sets obj to that host's index and member to the
// member's number.
bool Interp::hostMember(const std::string& name, int& obj, int& member) {
    for (size_t k = 0; k < hosts.size(); ++k) {
        if (!hosts[k].globalMembers) continue;
        int m = hosts[k].so->find(name);
        if (m >= 0) { obj = int(k); member = m; return true; }
    }
    return false;
}

void Interp::compile(Unit& unit, Scope scope) {
    if (unit.optionExplicit) scope.explicitVars = true;
    // A unit that fails to compile leaves the global tables as they were.
    std::vector<Global> savedGlobals = globals;
    auto savedIndex = globalIndex;
    size_t savedSize = gvals.size();
    // Slots below this count came from earlier units. declareUnit uses it to tell an older name
    // from one declared in this same unit.
    globalsBefore_ = savedSize;
    // The tables own the procedures from here on, so nothing dangles on error.
    std::vector<Proc*> procs;
    std::vector<ClassDef*> classes;
    // From here unit.procs and unit.classes hold moved-from pointers, so the loops below work
    // through the local raw-pointer lists.
    for (auto& p : unit.procs) { procs.push_back(p.get()); procs_.push_back(std::move(p)); }
    for (auto& c : unit.classes) { classes.push_back(c.get()); classes_.push_back(std::move(c)); }
    try {
        for (ClassDef* c : classes) {
            int slot = globalSlot(c->name, Global::Kind::Class);
            // A class may take over the slot of an earlier variable, constant, procedure or class,
            // but never a host object's name (1041).
            if (globals[slot].kind == Global::Kind::Host) compileFail(1041, c->line);
            globals[slot].kind = Global::Kind::Class;
            globals[slot].cls = c;
            prepareClass(*c);
        }
        for (Proc* p : procs) {
            int slot = globalSlot(p->name, Global::Kind::Proc);
            // A procedure may replace a variable, a constant or an earlier procedure, but not a
            // host object or a class of the same name.
            if (globals[slot].kind == Global::Kind::Host || globals[slot].kind == Global::Kind::Class) compileFail(1041, p->line);
            globals[slot].kind = Global::Kind::Proc;
            globals[slot].proc = p;
        }
        // This runs after classes and procedures have taken their slots, so a Dim or Const that
        // reuses one of their names meets the existing slot and fails.
        declareUnit(unit, scope);
        // Procedures first: a name the top level only reads (and so creates
        // when it runs) is not yet a global when a procedure runs in VBScript.
        for (ClassDef* c : classes)
            for (auto& p : c->procs) prepareProc(*p, scope);
        for (Proc* p : procs) prepareProc(*p, scope);
        resolveBlock(unit.top, scope);
    } catch (...) {
        // Restores the three tables and cuts gvals back to its old length, then rethrows so the
        // caller sees the original error.
        globals = std::move(savedGlobals);
        globalIndex = std::move(savedIndex);
        gvals.resize(savedSize);
        throw;
    }
}

// Binds a single expression in the given scope without the save-and-restore that compile does
// around the global tables.
void Interp::compileExpr(ExprP& e, Scope scope) {
    resolveExpr(e, scope);
}

void Interp::declareUnit(Unit& unit, Scope& scope) {
    // Names that earlier code (ExecuteGlobal) already made.
    size_t before = globalsBefore_;
    for (auto& name : unit.dims) {
        // Inside a procedure, Execute "Dim v" names the procedure's own v.
        if (scope.proc && scope.proc->localIndex.count(name)) continue;
        int slot = globalSlot(name, Global::Kind::Var);
        // Only a constant from an earlier unit can turn into a variable here. A constant declared
        // in this same unit keeps its kind and fails the check below.
        if (globals[slot].kind == Global::Kind::Const && size_t(slot) < before) {
            // Dim over an older constant makes a variable for later code.
            globals[slot].kind = Global::Kind::Var;
            gvals[size_t(slot)] = Variant();
        }
        // Any name already held by a procedure, class, host object or same-unit constant cannot be
        // Dimmed.
        if (globals[slot].kind != Global::Kind::Var) compileFail(1041, 0);
    }
    // Each bounded Dim gets a fresh array in its slot, replacing whatever value that global held
    // before.
    for (auto& [name, upper] : unit.dimArrays) gvals[globalIndex[name]] = fixedArray(upper);
    for (auto& c : unit.consts) {
        Variant v = constValue(c, scope);
        auto old = globalIndex.find(c.name);
        // A constant may not reuse any name from an earlier unit, whatever its kind. Within this
        // unit it may follow a Dim of the same name, whose Var slot then becomes a Const.
        if (old != globalIndex.end() && size_t(old->second) < before) compileFail(1041, c.line);
        int slot = globalSlot(c.name, Global::Kind::Const);
        if (globals[slot].kind == Global::Kind::Proc || globals[slot].kind == Global::Kind::Class ||
            globals[slot].kind == Global::Kind::Host)
            compileFail(1041, c.line);
        globals[slot].kind = Global::Kind::Const;
        gvals[slot] = std::move(v);
    }
    // Under Option Explicit no globals are made in advance; unknown names later resolve as
    // Undefined.
    if (!scope.explicitVars) scanImplicit(unit.top, scope);
}

// Names assigned at the top level are globals, so procedures compiled with
// them see the same variable.
void Interp::scanImplicit(Block& b, Scope& s) {
    // Recurses into every nested block: bodies, Else, ElseIf and Case branches. Only plain names
    // without parentheses count as targets of assignments and For or For Each loops; every ReDim
    // target counts as well.
    for (auto& st : b) {
        std::vector<Expr*> names;
        if ((st->kind == SK::Assign || st->kind == SK::For || st->kind == SK::ForEach) && st->target &&
            st->target->kind == EK::Name && !st->target->hasParens)
            names.push_back(st->target.get());
        for (auto& r : st->redims) names.push_back(r.target.get());
        for (Expr* t : names) {
            const std::string& n = t->name;
            int o, m;
            bool known = globalIndex.count(n) || (s.proc && s.proc->localIndex.count(n)) ||
                         (s.cls && s.cls->memberIndex.count(n)) || hostMember(n, o, m) ||
                         builtinIndex(n) >= 0;
            Variant c;
            // A name becomes a new global only when nothing else claims it: no global, local,
            // class member, host member, built-in or built-in constant. For example, top-level "x
            // = 1" gives x its slot before procedures are prepared, so a procedure reading x binds
            // to that global rather than to an implicit local.
            if (!known && !builtinConstant(n, c)) globalSlot(n, Global::Kind::Var);
        }
        scanImplicit(st->body, s);
        scanImplicit(st->elseBody, s);
        for (auto& ei : st->elseIfs) scanImplicit(ei.second, s);
        for (auto& cc : st->cases) scanImplicit(cc.body, s);
    }
}

// The value must fold to a constant after resolution; a variable or a call fails with 1045. For
// example, Const a = 2 * 3 folds to 6.
Variant Interp::constValue(ConstDecl& c, Scope& s) {
    resolveExpr(c.value, s);
    if (c.value->kind != EK::Const) compileFail(1045, c.line);
    return c.value->value;
}

void Interp::prepareClass(ClassDef& c) {
    // Returns the existing member of that name or appends a new one, so a Property Get, Let and
    // Set of one name share a single member.
    auto add = [&](const std::string& name) -> ClassMember& {
        auto it = c.memberIndex.find(name);
        if (it != c.memberIndex.end()) return c.members[it->second];
        c.memberIndex.emplace(name, int(c.members.size()));
        c.members.emplace_back();
        c.members.back().name = name;
        return c.members.back();
    };
    for (size_t k = 0; k < c.fields.size(); ++k) {
        // Two fields with the same name fail with 1041.
        if (c.memberIndex.count(c.fields[k].name)) compileFail(1041, c.line);
        ClassMember& m = add(c.fields[k].name);
        m.field = int(k);
        m.isPublic = c.fields[k].isPublic;
    }
    for (auto& p : c.procs) {
        ClassMember& m = add(p->name);
        // A procedure cannot share a name with a field.
        if (m.field >= 0) compileFail(1041, p->line);
        // Let and Set each have a slot of their own. Get, Sub and Function all use the get slot,
        // so any two of them with one name clash.
        Proc** slot = p->kind == Proc::Kind::Let ? &m.let : p->kind == Proc::Kind::Set ? &m.set : &m.get;
        if (*slot) compileFail(1041, p->line);
        *slot = p.get();
        m.isPublic = p->isPublic;
        if (p->isDefault) {
            int idx = c.memberIndex[p->name];
            // Only one member may be the default. Marking the same member twice, such as its Get
            // and its Let, is accepted.
            if (c.defaultMember >= 0 && c.defaultMember != idx) compileFail(1052, p->line);
            c.defaultMember = idx;
        }
        // Only Subs with these names become the class's initialize and terminate hooks.
        if (p->name == "class_initialize" && p->kind == Proc::Kind::Sub) c.init = p.get();
        if (p->name == "class_terminate" && p->kind == Proc::Kind::Sub) c.term = p.get();
    }
}

// Lays out the slots as parameters in order, then Dims, then the return slot, then implicit locals
// that resolveName appends. For example, Function f(a, b) with Dim c gives a=0, b=1, c=2,
// retSlot=3 and nLocals=4.
void Interp::prepareProc(Proc& p, Scope& outer) {
    int n = 0;
    for (auto& prm : p.params) p.localIndex[prm.name] = n++;
    for (auto& d : p.dims) {
        if (p.localIndex.count(d)) compileFail(1041, p.line);
        p.localIndex[d] = n++;
    }
    if (p.hasValue()) p.retSlot = n++;
    for (auto& [name, upper] : p.dimArrays) p.fixedArrays.push_back({p.localIndex[name], upper});
    p.nLocals = n;
    Scope s;
    s.proc = &p;
    s.cls = p.cls;
    s.explicitVars = outer.explicitVars;
    // With implicitGlobal off, an unknown plain name read or assigned in the body becomes a new
    // local (see resolveName).
    s.implicitGlobal = false;
    for (auto& c : p.consts) {
        // A local constant may not reuse a parameter or Dim name. Constants are resolved before
        // the body so the body can see them.
        if (p.localIndex.count(c.name)) compileFail(1041, c.line);
        p.localConsts[c.name] = constValue(c, s);
    }
    resolveBlock(p.body, s);
}

void Interp::resolveBlock(Block& b, Scope& s) {
    for (auto& st : b) resolveStmt(*st, s);
}

void Interp::resolveStmt(Stmt& st, Scope& s) {
    // Deeply nested source raises error 28 while compiling rather than overflowing the native
    // stack.
    if (limits.stackLow()) compileFail(28, st.line);
    limits.pace();
    // Resolves the name as a target. Only variables, or Undefined names under Option Explicit, may
    // serve as loop variables, ReDim targets or Erase targets; anything else fails with 1040.
    auto loopVar = [&](ExprP& t) {
        resolveExpr(t, s, true);
        if (t->kind != EK::Local && t->kind != EK::Global && t->kind != EK::Field && t->kind != EK::Undefined)
            compileFail(1040, st.line);
    };
    switch (st.kind) {
    case SK::Assign: resolveExpr(st.target, s, true); resolveExpr(st.a, s); break;
    case SK::Call:
        // "Name" alone as a statement is a call, like "Name()".
        if (st.a->kind == EK::Name) st.a->hasParens = true;
        resolveExpr(st.a, s);
        // "x()" on a variable resolves to an Index node with no arguments. As a statement that
        // wrapper is dropped, and the bare variable is handled through flag.
        if (st.a->kind == EK::Index && st.a->args.empty()) st.a = std::move(st.a->lhs);
        // A variable as a statement: run by its default member (flag).
        st.flag = (st.a->kind == EK::Local || st.a->kind == EK::Global || st.a->kind == EK::Field) && st.a->args.empty();
        break;
    case SK::If:
        resolveExpr(st.a, s);
        resolveBlock(st.body, s);
        for (auto& ei : st.elseIfs) { resolveExpr(ei.first, s); resolveBlock(ei.second, s); }
        resolveBlock(st.elseBody, s);
        break;
    case SK::Select:
        resolveExpr(st.a, s);
        for (auto& cc : st.cases) {
            for (auto& it : cc.items) {
                resolveExpr(it.a, s);
                if (it.b) resolveExpr(it.b, s);
            }
            resolveBlock(cc.body, s);
        }
        break;
    case SK::For:
        loopVar(st.target);
        resolveExpr(st.a, s);
        resolveExpr(st.b, s);
        if (st.c) resolveExpr(st.c, s);
        resolveBlock(st.body, s);
        break;
    case SK::ForEach:
        loopVar(st.target);
        resolveExpr(st.a, s);
        resolveBlock(st.body, s);
        break;
    case SK::Do:
        if (st.a) resolveExpr(st.a, s);
        resolveBlock(st.body, s);
        break;
    case SK::ReDim:
        for (auto& r : st.redims) {
            loopVar(r.target);
            resolveArgs(r.dims, s);
        }
        break;
    case SK::Erase:
        for (auto& t : st.targets) loopVar(t);
        break;
    case SK::DimArray:
        for (auto& r : st.redims) loopVar(r.target);
        break;
    case SK::With:
        resolveExpr(st.a, s);
        resolveBlock(st.body, s);
        break;
    case SK::Randomize: case SK::Execute:
        if (st.a) resolveExpr(st.a, s);
        break;
    default: break;
    }
}

void Interp::resolveArgs(std::vector<ExprP>& args, Scope& s) {
    for (auto& a : args) resolveExpr(a, s);
}

// target is true when the expression is being assigned to. That changes how function names and
// constants bind in resolveName.
void Interp::resolveExpr(ExprP& e, Scope& s, bool target) {
    if (limits.stackLow()) compileFail(28, e->line);
    switch (e->kind) {
    case EK::Name:
        resolveArgs(e->args, s);
        resolveName(*e, s, target);
        // x() on a variable: its value, or an object's default member.
        if ((e->kind == EK::Local || e->kind == EK::Field) && e->hasParens && e->args.empty() && !target) {
            auto ix = std::make_unique<Expr>(EK::Index, e->line);
            ix->height = e->height + 1;
            ix->lhs = std::move(e);
            e = std::move(ix);
        }
        break;
    case EK::Me:
        if (!s.cls) compileFail(1037, e->line);
        break;
    case EK::New: {
        auto it = globalIndex.find(e->name);
        // New of a name that is not a class gets slot -1, so the failure is left for run time.
        e->slot = it != globalIndex.end() && globals[it->second].kind == Global::Kind::Class ? it->second : -1;
        break;
    }
    case EK::Member: {
        resolveExpr(e->lhs, s);
        resolveArgs(e->args, s);
        // rba.fire: the object is known now, so is the member.
        Expr* base = e->lhs.get();
        // Only a global bound to a host object is resolved early. For example, rba.fire with fire
        // a method becomes HostCall with obj k and slot m, and its lhs is dropped. If the host
        // lacks the member, the Member node stays as it is.
        if (base->kind == EK::Global && globals[base->slot].kind == Global::Kind::Host) {
            for (size_t k = 0; k < hosts.size(); ++k) {
                if (hosts[k].name != globals[base->slot].name) continue;
                int m = hosts[k].so->find(e->name);
                if (m < 0) break;
                bool method = hosts[k].so->members()[m].kind == MemberInfo::Kind::Method;
                e->kind = method ? EK::HostCall : EK::HostProp;
                e->obj = int(k);
                e->slot = m;
                e->lhs.reset();
                break;
            }
        }
        break;
    }
    case EK::WithMember: resolveArgs(e->args, s); break;
    case EK::Index:
        resolveExpr(e->lhs, s);
        resolveArgs(e->args, s);
        // (F)(x) calls F with x.
        if (e->lhs->kind == EK::Paren && e->lhs->lhs->args.empty() && !e->lhs->lhs->hasParens &&
            (e->lhs->lhs->kind == EK::ProcCall || e->lhs->lhs->kind == EK::Builtin || e->lhs->lhs->kind == EK::MethodCall)) {
            ExprP callee = std::move(e->lhs->lhs);
            callee->args = std::move(e->args);
            callee->hasParens = true;
            callee->height = e->height;
            e = std::move(callee);
        }
        break;
    case EK::Paren:
        resolveExpr(e->lhs, s);
        // The parentheses around a constant are dropped, so an enclosing operator sees a Const
        // operand and can fold.
        if (e->lhs->kind == EK::Const) { ExprP inner = std::move(e->lhs); e = std::move(inner); }
        break;
    case EK::Unary: resolveExpr(e->lhs, s); fold(e); break;
    case EK::Binary: resolveExpr(e->lhs, s); resolveExpr(e->rhs, s); fold(e); break;
    default: break;
    }
}

// Operators over constants are computed once, here. An operation that raises
// (1 / 0) is left for run time, where the error belongs.
void Interp::fold(ExprP& e) {
    // Folds only when every operand is constant. Is is never folded because it compares object
    // identity.
    if (e->lhs->kind != EK::Const) return;
    if (e->kind == EK::Binary && (e->rhs->kind != EK::Const || e->op == Op::Is)) return;
    try {
        // Relies on the comparison operators Eq through Ge lying next to each other in Op.
        bool cmp = e->kind == EK::Binary && e->op >= Op::Eq && e->op <= Op::Ge;
        Variant v = e->kind == EK::Unary ? (e->op == Op::Neg ? negate(e->lhs->value) : notOp(e->lhs->value))
                  : cmp ? compareOp(e->op, e->lhs->value, e->rhs->value, e->lhs->literal, e->rhs->literal)
                        : binaryOp(e->op, e->lhs->value, e->rhs->value);
        // Results that are objects or arrays stay as operations.
        if (v.t == VT::Object || v.t == VT::Array) return;
        // Only what is written as it is counts as a literal in comparisons:
        // -5 is the negation of the literal 5, a computed number.
        e->literal = false;
        e->kind = EK::Const;
        e->value = std::move(v);
        e->isConstant = true;
        e->lhs.reset();
        e->rhs.reset();
        e->height = 1;
    } catch (const VbError&) {
    }
}

// Lookup order: the function's own name, locals, local constants, class members, globals, host
// global members, built-in constants, built-ins, Undefined, and finally an implicit variable.
void Interp::resolveName(Expr& e, Scope& s, bool target) {
    const std::string& n = e.name;
    auto constant = [&](const Variant& v) {
        // A constant that is written to or indexed becomes a Builtin with slot -1.
        if (target || e.hasParens) {  // assigning to or indexing a constant
            e.kind = EK::Builtin;
            e.slot = -1;
            return;
        }
        e.kind = EK::Const;
        e.value = v;
        e.isConstant = true;
    };
    if (s.proc) {
        Proc& p = *s.proc;
        // Inside Function f, a plain "f" or "f = ..." means the return slot. A read such as
        // "f(...)" falls through and binds to the global procedure, so it calls f again.
        if (p.hasValue() && n == p.name && (target || !e.hasParens)) {
            e.kind = EK::Local;
            e.slot = p.retSlot;
            return;
        }
        auto it = p.localIndex.find(n);
        if (it != p.localIndex.end()) { e.kind = EK::Local; e.slot = it->second; return; }
        auto c = p.localConsts.find(n);
        if (c != p.localConsts.end()) { constant(c->second); return; }
    }
    if (s.cls) {
        auto it = s.cls->memberIndex.find(n);
        if (it != s.cls->memberIndex.end()) {
            const ClassMember& m = s.cls->members[it->second];
            // Fields bind by field index, while methods and properties bind by member index.
            if (m.field >= 0) { e.kind = EK::Field; e.slot = m.field; }
            else { e.kind = EK::MethodCall; e.slot = it->second; }
            return;
        }
    }
    auto g = globalIndex.find(n);
    if (g != globalIndex.end()) {
        const Global& gl = globals[g->second];
        switch (gl.kind) {
        case Global::Kind::Const: constant(gvals[g->second]); return;
        case Global::Kind::Proc: e.kind = EK::ProcCall; e.slot = g->second; return;
        // Variables, classes and host objects all bind as plain global slots.
        default: e.kind = EK::Global; e.slot = g->second; return;
        }
    }
    int obj, member;
    if (hostMember(n, obj, member)) {
        bool method = hosts[obj].so->members()[member].kind == MemberInfo::Kind::Method;
        e.kind = method ? EK::HostCall : EK::HostProp;
        e.obj = obj;
        e.slot = member;
        return;
    }
    Variant cv;
    if (builtinConstant(n, cv)) { constant(cv); return; }
    int b = builtinIndex(n);
    if (b >= 0) { e.kind = EK::Builtin; e.slot = b; return; }
    if (s.explicitVars) { e.kind = EK::Undefined; return; }
    // A call of an unknown name may reach a procedure that Execute defines
    // later, so it binds to a global slot (checked for a procedure when run).
    if (s.implicitGlobal || !s.proc || e.hasParens || !e.args.empty()) {
        e.kind = EK::Global;
        e.slot = globalSlot(n, Global::Kind::Var);
        return;
    }
    // Otherwise a plain unknown name inside a procedure becomes a new local after the existing
    // slots. For example, with nLocals at 4 it takes slot 4 and nLocals becomes 5.
    Proc& p = *s.proc;
    e.kind = EK::Local;
    e.slot = p.nLocals++;
    p.localIndex.emplace(n, e.slot);
}

}  // namespace gorvik::vbs
