// The interpreter: global state of one program, the resolver that binds
// names to slots (compiler.cpp), the tree-walking evaluator (interp.cpp) and
// the built-in functions (builtins.cpp).
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "scripting/script_host.h"
#include "scripting/script_object.h"
#include "scripting/vbscript/ast.h"
#include "scripting/vbscript/budget.h"
#include "scripting/vbscript/lexer.h"

namespace gorvik::vbs {

class Interp;
class Debugger;

// A value as a date (CDate's rules): raises 13, 94 or 6 (out of range).
double toDate(const Variant& v);
// A firstdayofweek argument: 1 (Sunday) .. 7; 0 and Empty are Sunday.
int firstDayOfWeek(const Variant& v);
// New RegExp (regexp.cpp).
Variant makeRegExp(Interp& in);

// An instance of a program's class. Live instances form a list so that
// reset() can free those kept alive only by reference cycles.
struct Instance final : Obj {
    ClassDef* cls;
    Interp* owner;
    std::vector<Variant> fields;
    Instance* prev = nullptr;
    Instance* next = nullptr;
    bool terminated = false;
    size_t charged = 0;  // bytes charged to the program's budget
    Instance(ClassDef* c, Interp* in);
    ~Instance() override;
    bool finalize() override;
};

// A host object added with addObject.
struct HostObj final : Obj {
    ScriptObject* so;
    HostObj(ScriptObject* s) : Obj(Kind::Host), so(s) {}
};

struct ErrObj final : Obj {
    ErrObj() : Obj(Kind::Err) {}
};

struct ArgPack;

// Objects the engine makes itself: RegExp and its results, GetRef's
// procedure references. Arguments arrive as plain values.
struct NativeObj : Obj {
    NativeObj() : Obj(Kind::Native) {}
    virtual const char* typeName() const = 0;
    // A property or method by lower-case name; raises 438 when there is none.
    virtual Variant get(Interp& in, const std::string& name, ArgPack& args) = 0;
    virtual void set(Interp&, const std::string&, const Variant&) { raise(438); }
    virtual bool hasDefault() const { return false; }
    virtual Variant callDefault(Interp&, ArgPack&) { raise(438); }
    // The elements For Each visits; false: not a collection.
    virtual bool items(std::vector<Variant>&) { return false; }
};

struct Global {
    enum class Kind : uint8_t { Var, Const, Proc, Class, Host } kind = Kind::Var;
    std::string name;
    Proc* proc = nullptr;
    ClassDef* cls = nullptr;
};

struct HostEntry {
    std::string name;
    ScriptObject* so;
    bool globalMembers;
    Obj* ref;  // HostObj, owned through a Variant in the global slot
};

struct Frame {
    Variant* locals = nullptr;
    Proc* proc = nullptr;       // nullptr: global scope
    Instance* me = nullptr;
    bool resumeNext = false;
    std::vector<Variant> withs;  // With objects, innermost last
};

enum class Flow : uint8_t { Normal, ExitDo, ExitFor, ExitProc };

// A list that keeps its first N items in place: most calls pass no more
// than a few ByRef arguments, and none of them then costs an allocation.
template <class T, size_t N>
class SmallList {
public:
    template <class... A>
    T& emplace_back(A&&... a) {
        if (n_ < N) return items_[n_++] = T(std::forward<A>(a)...);
        ++n_;
        return more_.emplace_back(std::forward<A>(a)...);
    }
    void push_back(T v) { emplace_back(std::move(v)); }
    size_t size() const { return n_; }
    T& operator[](size_t k) { return k < N ? items_[k] : more_[k - N]; }
    struct iterator {
        SmallList* list;
        size_t k;
        T& operator*() const { return (*list)[k]; }
        iterator& operator++() { ++k; return *this; }
        bool operator!=(const iterator& o) const { return k != o.k; }
    };
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, n_}; }

private:
    T items_[N]{};
    size_t n_ = 0;
    std::vector<T> more_;
};

// What a call must undo or write back once the routine has run: arrays
// with an element passed ByRef (locked against ReDim and Erase meanwhile),
// properties passed ByRef (by value, written back when changed).
struct CallExtras {
    SmallList<Array*, 2> locked;
    SmallList<std::pair<Expr*, int>, 2> writeBack;  // the expression, its argument's index
    SmallList<Variant, 2> originals;
    CallExtras() = default;
    CallExtras(const CallExtras&) = delete;
    CallExtras& operator=(const CallExtras&) = delete;
    ~CallExtras();
    // Locks an array while one of its elements is passed.
    void lock(Array* a);
};

// Arguments of one call. ByRef parameters get a Ref to the caller's
// variable or array element, or to the value stored here.
struct ArgPack {
    static constexpr int kInline = 6;
    Variant inlineVals[kInline];
    std::vector<Variant> more;
    int n = 0;
    std::unique_ptr<CallExtras> extras;  // made when first needed

    CallExtras& needExtras() {
        if (!extras) extras = std::make_unique<CallExtras>();
        return *extras;
    }
    Variant& push(Variant&& v) {
        if (n < kInline) return inlineVals[n++] = std::move(v);
        if (more.empty()) more.reserve(8);
        ++n;
        more.push_back(std::move(v));
        return more.back();
    }
    Variant& operator[](int k) { return k < kInline ? inlineVals[k] : more[k - kInline]; }
};

struct ErrState {
    int number = 0;
    std::string description;
    std::string source;
    std::string helpFile;
    int helpContext = 0;
    void clear() { number = 0; description.clear(); source.clear(); helpFile.clear(); helpContext = 0; }
};

class Interp {
public:
    Interp();
    ~Interp();
    Interp(const Interp&) = delete;
    Interp& operator=(const Interp&) = delete;

    // --- host side
    void addObject(const std::string& name, ScriptObject* so, bool globalMembers);
    // Compiles and runs the top level. The program's own text (`program`)
    // has its statement lines noted for a debugger.
    void addCode(std::string_view text, bool program = false);
    void checkCode(std::string_view text);               // compile only
    bool findRoutine(std::string_view name, Proc*& out);
    Variant callRoutine(Proc* p, std::span<const Value> args);
    void executeGlobal(std::string_view text);
    Variant evalGlobal(std::string_view text);
    void flushTerminates();

    static Value toValue(const Variant& v);
    static Variant fromValue(const Value& v);

    // Time budget of the current outermost call.
    void arm(int timeoutMs);
    void tick() { if (--steps_ <= 0) checkTime(); }
    // Counts work on big strings and arrays as that many statements, so
    // the clock is also checked often when each statement is slow.
    void work(size_t units) {
        steps_ -= int(units < (size_t(1) << 20) ? units : (size_t(1) << 20));
        if (steps_ <= 0) checkTime();
    }
    void checkTime();
    // Starts the budget's clock (see below) when it has not started yet.
    void startClock();

    // First, so that it outlives every value of the program.
    MemBudget budget;
    // The time and stack the call in progress may still use.
    CallBudget limits;
    ScriptEnv env;
    ErrState err;
    uint32_t rndSeed = 0x50000;
    float lastRnd = float(0x50000) / 16777216.0f;  // Rnd(0) before any Rnd: the initial seed
    bool safeSubset = true;
    // The program called a host member from code under On Error Resume Next.
    bool callerResumesNext = false;
    // Set by the host for a call from the game while a debugger listens;
    // nullptr otherwise, and never changed while a call runs.
    Debugger* debugger = nullptr;
    // Lines of the program's statements, in order, and its text (see addCode).
    std::vector<int> programLines;
    std::string programText;

    // --- compiler.cpp
    struct Scope {
        Proc* proc = nullptr;        // its locals are visible
        ClassDef* cls = nullptr;
        bool explicitVars = false;
        bool implicitGlobal = true;  // implicit names become globals
    };
    // Binds the names of a parsed unit; its procedures and classes move into
    // the global tables. Throws CompileError.
    void compile(Unit& unit, Scope scope);
    void compileExpr(ExprP& e, Scope scope);

    // --- interp.cpp
    Variant eval(Expr* e, Frame& f);
    Flow exec(Block& b, Frame& f);
    Variant callProc(Proc* p, Instance* me, ArgPack& args);
    void runTop(Block& top, Frame& f);

    std::deque<Variant> gvals;
    std::vector<Global> globals;
    std::unordered_map<std::string, int> globalIndex;
    std::vector<HostEntry> hosts;
    Instance* instances = nullptr;
    bool suppressTerminate = false;
    std::vector<Instance*> terminateQueue;
    Obj* errObj = nullptr;

private:
    friend struct Instance;
    std::vector<ProcP> procs_;
    std::vector<ClassP> classes_;

    size_t globalsBefore_ = 0;  // globals that existed before the unit being compiled
    int steps_ = 4096;
    bool timedOut_ = false;
    // The budget's clock starts at the first check of a call or before the
    // program waits outside the interpreter (a host method, MsgBox), so a
    // short call reads no clock at all.
    int timeoutMs_ = 0;
    bool clockStarted_ = true;
    // Routine names as the game asks for them, with their global slots.
    std::vector<std::pair<std::string, int>> routineSlots_;

    // compiler.cpp
    int globalSlot(const std::string& name, Global::Kind kind);
    void declareUnit(Unit& unit, Scope& scope);
    void prepareClass(ClassDef& c);
    void prepareProc(Proc& p, Scope& scope);
    void resolveBlock(Block& b, Scope& s);
    void resolveStmt(Stmt& st, Scope& s);
    void resolveExpr(ExprP& e, Scope& s, bool target = false);
    void resolveArgs(std::vector<ExprP>& args, Scope& s);
    void resolveName(Expr& e, Scope& s, bool target);
    bool hostMember(const std::string& name, int& obj, int& member);
    void fold(ExprP& e);
    Variant constValue(ConstDecl& c, Scope& s);
    void scanImplicit(Block& b, Scope& s);

    // interp.cpp
    Flow execOne(Stmt& st, Frame& f);
    Flow execFor(Stmt& st, Frame& f);
    Flow execForEach(Stmt& st, Frame& f);
    Flow execDo(Stmt& st, Frame& f);
    Flow execSelect(Stmt& st, Frame& f);
    void execRedim(Stmt& st, Frame& f);
    void execErase(Stmt& st, Frame& f);
    void execExecute(Stmt& st, Frame& f);
    Variant* varSlot(Expr* e, Frame& f);
    Variant evalBinary(Expr* e, Frame& f);
    Variant elementOf(const Variant& base, std::vector<ExprP>& args, Frame& f);
    void assign(Expr* target, Variant v, Frame& f, bool isSet);
    void assignElement(Variant& slot, std::vector<ExprP>& args, Variant v, Frame& f, bool isSet);
    Variant memberGet(const Variant& base, Expr* e, Frame& f, bool allowPrivate);
    void memberSet(const Variant& base, Expr* e, Variant v, Frame& f, bool isSet, bool allowPrivate);
    int classMember(ClassDef* c, Expr* e, bool allowPrivate);
    int hostMemberOf(ScriptObject* so, Expr* e);
    Variant hostGet(ScriptObject* so, int member, Expr* e, Frame& f);
    void hostSet(ScriptObject* so, int member, const Variant& v);
    Variant hostCall(ScriptObject* so, int member, std::vector<ExprP>& args, Frame& f);
    Variant errMember(Expr* e, Frame& f);
    Variant callGlobal(Expr* e, Frame& f);
    void pushArgs(ArgPack& pk, std::vector<ExprP>& args, Proc* p, Frame& f);
    void pushRef(ArgPack& pk, Expr* e, Frame& f);
    void finishArgs(ArgPack& pk, Frame& f);
    struct Locals;
    Variant runProc(Proc* p, Instance* me, Variant* L);
    Variant callDirect(Proc* p, Instance* me, std::vector<ExprP>& args, Frame& f);
    Variant refArg(Expr* e, Frame& f, Array*& element, bool& property);
    void writeBack(Expr* e, const Variant& now, const Variant& original, Frame& f);
    Variant callMember(Instance* inst, const ClassMember& m, std::vector<ExprP>& args, Frame& f, Expr* e);
    Variant newInstance(Expr* e);
    Variant callDefaultOf(const Variant& v, Frame& f);
    bool assignNested(Expr* target, Variant& v, Frame& f);
    bool truth(const Variant& v);
    void runTerminates();

public:
    Variant scalar(const Variant& v) { return v.t == VT::Object ? defaultValue(v) : v; }
    Variant defaultValue(const Variant& v);
    bool hasDefault(const Variant& v);
    void raiseErr(Frame& f, ArgPack& args);
};

}  // namespace gorvik::vbs
