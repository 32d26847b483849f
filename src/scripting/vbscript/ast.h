// The parsed and resolved program. The parser builds these nodes with plain
// names (Expr::Name); the resolver then rewrites each name in place into what
// it denotes (a local slot, a global slot, a host member, a built-in, ...),
// so the interpreter never looks a name up by string.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "scripting/vbscript/variant.h"

namespace gorvik::vbs {

struct Proc;
struct ClassDef;

enum class EK : uint8_t {
    Const,       // value
    Name,        // unresolved name (parser output), optional (args)
    Local,       // locals[slot] (args: element or default member)
    Global,      // globals[slot]
    Field,       // Me's field [slot]
    Undefined,   // Option Explicit and an unknown name: error 500
    ProcCall,    // global procedure in slot
    MethodCall,  // Me's class member [slot] (a method or property)
    HostProp,    // host object [obj], member [slot], a property
    HostCall,    // host object [obj], member [slot], a method
    Builtin,     // built-in function [slot]
    Me,
    New,         // New name: global class in slot
    Member,      // base.name [args], looked up at run time with an inline cache
    WithMember,  // .name [args] on the innermost With object
    Index,       // base(args): element of an array value or the default member
    Paren,       // (expr): passes a copy even to a ByRef parameter
    Unary,       // op, lhs
    Binary,      // op, lhs, rhs
};

struct Expr;
using ExprP = std::unique_ptr<Expr>;

struct Expr {
    EK kind;
    Op op = Op::Add;
    bool hasParens = false;   // Name/Member written with (...)
    bool isConstant = false;  // folded at compile time
    bool literal = false;     // a number, string or date written in the program
    int line = 0;
    int height = 1;           // levels of nodes below and including this one
    int slot = -1;
    int obj = -1;
    std::string name;         // lower case
    Variant value;            // Const
    ExprP lhs, rhs;           // Member/Index/Paren base is lhs
    std::vector<ExprP> args;
    // Inline cache of Member/WithMember: the last class or host object seen and
    // its member index.
    const void* cacheKey = nullptr;
    int cacheIndex = -1;

    Expr(EK k, int l) : kind(k), line(l) {}
};

enum class SK : uint8_t {
    Assign, Call, If, Select, For, ForEach, Do, ExitDo, ExitFor, ExitProc,
    ReDim, Erase, With, OnError, Randomize, Execute, Nop,
    DimArray,  // Dim a(3) / Dim a() outside procedures: the array is made when it runs
};

struct Stmt;
using StmtP = std::unique_ptr<Stmt>;
using Block = std::vector<StmtP>;

struct CaseItem {
    enum Kind : uint8_t { Value, Range, Is } kind = Value;
    Op op = Op::Eq;
    ExprP a, b;
};
struct CaseClause {
    std::vector<CaseItem> items;  // empty: Case Else
    Block body;
};
struct Redim {
    ExprP target;
    std::vector<ExprP> dims;
};

struct Stmt {
    SK kind;
    int line;
    bool flag = false;         // Assign: Set; Do: Until; ReDim: Preserve; OnError: Resume Next; Execute: global;
                               // Call: the callee is a variable
    bool preTest = false;      // Do: condition before the body
    bool program = false;      // of the program's own text (not Execute's): a debugger may stop on it
    ExprP target, a, b, c;     // For: target = a To b Step c; Assign: target = a; If/Do: a = condition
    Block body, elseBody;
    std::vector<std::pair<ExprP, Block>> elseIfs;
    std::vector<CaseClause> cases;
    std::vector<Redim> redims;
    std::vector<ExprP> targets;  // Erase

    Stmt(SK k, int l) : kind(k), line(l) {}
};

struct Param {
    std::string name;
    bool byVal = false;
};

// A fixed-size array made when its scope starts (Dim a(3)).
struct FixedArray {
    int slot;
    std::vector<int32_t> upper;
};

struct ConstDecl {
    std::string name;
    ExprP value;
    int line;
};

struct Proc {
    enum class Kind : uint8_t { Sub, Function, Get, Let, Set } kind = Kind::Sub;
    std::string name;         // lower case
    std::string displayName;
    std::vector<Param> params;
    Block body;
    ClassDef* cls = nullptr;
    bool isPublic = true;
    bool isDefault = false;
    int line = 0;
    // Filled by the parser and the resolver.
    std::vector<std::string> dims;          // names declared with Dim, in order
    std::vector<std::pair<std::string, std::vector<int32_t>>> dimArrays;
    std::vector<ConstDecl> consts;
    std::unordered_map<std::string, int> localIndex;
    std::unordered_map<std::string, Variant> localConsts;
    std::vector<FixedArray> fixedArrays;
    int nLocals = 0;
    int retSlot = -1;
    bool hasValue() const { return kind == Kind::Function || kind == Kind::Get; }
};
using ProcP = std::unique_ptr<Proc>;

struct FieldDef {
    std::string name;
    bool isPublic = true;
    bool isArray = false;
    std::vector<int32_t> upper;  // fixed array when isArray and not empty
};

struct ClassMember {
    std::string name;
    bool isPublic = true;
    int field = -1;
    Proc* get = nullptr;  // Function, Sub or Property Get
    Proc* let = nullptr;
    Proc* set = nullptr;
};

struct ClassDef {
    std::string name;
    std::string displayName;
    std::vector<FieldDef> fields;
    std::vector<ProcP> procs;
    std::vector<ClassMember> members;
    std::unordered_map<std::string, int> memberIndex;
    int defaultMember = -1;
    Proc* init = nullptr;
    Proc* term = nullptr;
    int line = 0;
};
using ClassP = std::unique_ptr<ClassDef>;

// One piece of program text as parsed.
struct Unit {
    Block top;
    std::vector<ProcP> procs;
    std::vector<ClassP> classes;
    std::vector<std::string> dims;
    std::vector<std::pair<std::string, std::vector<int32_t>>> dimArrays;
    std::vector<ConstDecl> consts;
    bool optionExplicit = false;
};

}  // namespace gorvik::vbs
