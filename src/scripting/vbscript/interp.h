// The interpreter: global state of one program, the resolver that binds
// names to slots (compiler.cpp), the tree-walking evaluator (interp.cpp) and
// the built-in functions (builtins.cpp).
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "scripting/script_host.h"
#include "scripting/script_object.h"
#include "scripting/vbscript/ast.h"
#include "scripting/vbscript/lexer.h"

namespace gorvik::vbs {

class Interp;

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

// Arguments of one call. ByRef parameters get a Ref to the caller's
// variable or array element, or to the value stored here.
struct ArgPack {
    static constexpr int kInline = 6;
    Variant inlineVals[kInline];
    std::vector<Variant> more;
    int n = 0;
    std::vector<Array*> locked;                  // arrays with an element passed ByRef
    std::vector<std::pair<Expr*, int>> writeBack; // properties passed ByRef
    std::vector<Variant> originals;

    ~ArgPack();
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
    void clear() { number = 0; description.clear(); source.clear(); }
};

enum class BuiltinId : int;

class Interp {
public:
    Interp();
    ~Interp();
    Interp(const Interp&) = delete;
    Interp& operator=(const Interp&) = delete;

    // --- host side
    void addObject(const std::string& name, ScriptObject* so, bool globalMembers);
    void addCode(std::string_view text);                 // compile + run top level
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

    // First, so that it outlives every value of the program.
    MemBudget budget;
    ScriptEnv env;
    ErrState err;
    uint32_t rndSeed = 0x50000;
    float lastRnd = 0;
    bool safeSubset = true;
    // The program called a host member from code under On Error Resume Next.
    bool callerResumesNext = false;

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

    // --- builtins.cpp
    Variant callBuiltin(int id, ArgPack& args, Frame& f, Expr* e);
    double now() const;
    void randomize(double seed);
    std::string typeNameOf(const Variant& v);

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

    int steps_ = 4096;
    std::chrono::steady_clock::time_point deadline_;
    bool timedOut_ = false;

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
    Variant evalIndexed(const Variant& base, Expr* e, Frame& f);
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
    Variant callMember(Instance* inst, const ClassMember& m, std::vector<ExprP>& args, Frame& f, Expr* e);
    Variant newInstance(Expr* e);
    Variant defaultValue(const Variant& v);
    bool truth(const Variant& v);
    void runTerminates();

public:
    Variant scalar(const Variant& v) { return v.t == VT::Object ? defaultValue(v) : v; }
    void raiseErr(Frame& f, ArgPack& args);
};

}  // namespace gorvik::vbs
