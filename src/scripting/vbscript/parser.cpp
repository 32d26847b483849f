/*
 * Turns a token vector into a program tree (Unit) or a single expression by recursive descent. A
 * Parser keeps a cursor p_ into its tokens and fills unit_ as it goes. While a procedure body is
 * read, proc_ points at that procedure so its Dim and Const lists receive the declarations.
 * Statements come from block(), which calls statement() until a block-ending keyword. Expressions
 * go down one method per precedence level, from Imp to postfix and primary. Depth guards and
 * tree-height checks bound recursion, and each parse error goes through fail, which throws
 * CompileError with the current token's line.
 */
#include "scripting/vbscript/parser.h"


#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace gorvik::vbs {

namespace {

// Nesting limits keep the parser's recursion (and the interpreter's walk
// over the tree it builds) far from the end of the C++ stack.
constexpr int kMaxNesting = 200;
// kMaxNesting caps the number of live Depth guards, and kMaxHeight caps Expr::height, the length
// of the longest chain below a node. Both checks fail with 28.
constexpr int kMaxHeight = 400;

// The class is single-use: construct it, then call program() or expressionOnly() once. The cursor
// only moves forward, except in simple(), which may rewind to reparse a callee.
class Parser {
public:
    // at() indexes t_[p_] without a bounds check, and several places peek at t_[p_ + 1]. Every
    // loop stops at Tok::End, so the token vector is expected to end with one. limits_ is held by
    // reference, so the CallBudget must outlive the Parser.
    Parser(std::vector<Token>&& toks, CallBudget& limits) : t_(std::move(toks)), limits_(limits) {}

    // Each top-level item must be followed by a statement end. The unit is moved out, which leaves
    // this Parser empty.
    Unit program() {
        skipSeparators();
        while (!at(Tok::End)) {
            limits_.pace();
            topLevel();
            endOfStatement();
        }
        return std::move(unit_);
    }

    // One trailing separator is allowed after the expression, and anything else before Tok::End
    // fails 1025. For example, "1 + 2 3" stops at the 3.
    ExprP expressionOnly() {
        ExprP e = expr();
        if (at(Tok::EndOfStatement)) ++p_;
        if (!at(Tok::End)) fail(1025);
        return e;
    }

private:
    // ------------------------------------------------------------ tokens

    const Token& cur() const { return t_[p_]; }
    bool at(Tok k) const { return t_[p_].kind == k; }
    bool atKw(Kw k) const { return t_[p_].kind == Tok::Ident && t_[p_].kw == k; }
    // Matches only non-keyword identifiers whose text equals n exactly. The raw spelling is kept
    // separately in Token::raw, which the display names use.
    bool atName(const char* n) const { return t_[p_].kind == Tok::Ident && t_[p_].kw == Kw::None && t_[p_].text == n; }
    int line() const { return t_[p_].line; }
    // The error takes its line from the token the cursor rests on, which is where parsing stopped.
    [[noreturn]] void fail(int number) { throw CompileError{number, compileErrorText(number), line()}; }
    void expect(Tok k, int err) { if (!at(k)) fail(err); ++p_; }
    void expectKw(Kw k, int err) { if (!atKw(k)) fail(err); ++p_; }
    bool acceptKw(Kw k) { if (atKw(k)) { ++p_; return true; } return false; }
    bool accept(Tok k) { if (at(k)) { ++p_; return true; } return false; }
    void skipSeparators() { while (at(Tok::EndOfStatement)) ++p_; }

    // A statement end is either a separator or a following End keyword or end of input, neither of
    // which is consumed. After a separator, any further blank separators are swallowed.
    void endOfStatement() {
        if (at(Tok::End) || atKw(Kw::End)) return;  // "x = 1 End Sub"

        if (!at(Tok::EndOfStatement)) fail(1025);
        skipSeparators();
    }

    // Any identifier, keywords included (member names after a dot).
    std::string memberName() {
        if (!at(Tok::Ident)) fail(1010);
        return t_[p_++].text;
    }
    // A declared name: identifiers that are not reserved words.
    std::string identifier() {
        if (!at(Tok::Ident)) fail(1010);
        // Only the keywords listed below may be used as declared names. For example, "Dim Step" is
        // accepted, while "Dim If" fails 1010.
        Kw k = cur().kw;
        if (k != Kw::None && k != Kw::Property && k != Kw::Step && k != Kw::Error && k != Kw::Explicit &&
            k != Kw::Get && k != Kw::Let && k != Kw::Default && k != Kw::Preserve)
            fail(1010);
        return t_[p_++].text;
    }

    // A scope guard that adds one to depth_ for as long as it lives. The destructor removes it
    // again, including during exception unwinding. It fails with 28 when nesting passes
    // kMaxNesting or when the budget reports a low stack.
    struct Depth {
        Parser& p;
        explicit Depth(Parser& q) : p(q) {
            if (++p.depth_ > kMaxNesting || p.limits_.stackLow()) p.fail(28);
        }
        ~Depth() { --p.depth_; }
    };

    // ------------------------------------------------------------ declarations

    void topLevel() {
        bool isPublic = true, isPrivate = false;
        if (atKw(Kw::Public) || atKw(Kw::Private)) {
            isPrivate = atKw(Kw::Private);
            isPublic = !isPrivate;
            ++p_;
            // Default and Property are class-only. Outside a class, "Public Default" and "Public
            // Property" both fail 1048.
            if (atKw(Kw::Default)) fail(1048);
            if (atKw(Kw::Sub) || atKw(Kw::Function)) { unit_.procs.push_back(procedure(nullptr, isPublic, false)); return; }
            if (atKw(Kw::Property)) fail(1048);
            if (atKw(Kw::Const)) { ++p_; constList(unit_.consts); return; }
            // Public or Private followed by a name is a Dim list. It yields a statement only when
            // it declares top-level arrays.
            if (StmtP s = dimList()) unit_.top.push_back(std::move(s));
            return;
        }
        if (atKw(Kw::Sub) || atKw(Kw::Function)) { unit_.procs.push_back(procedure(nullptr, true, false)); return; }
        if (atKw(Kw::Property)) fail(1048);
        if (atKw(Kw::Class)) { classDef(); return; }
        if (atKw(Kw::Option)) {
            ++p_;
            expectKw(Kw::Explicit, 1002);
            unit_.optionExplicit = true;
            return;
        }
        StmtP s = statement();
        if (s) unit_.top.push_back(std::move(s));
    }

    // Reads members until End. Each member is an optional scope, then an optional Default, then
    // either a procedure or a field list. The final ++p_ consumes End, and Class must follow it.
    // Reaching end of input first fails 1014.
    void classDef() {
        auto cls = std::make_unique<ClassDef>();
        cls->line = line();
        ++p_;
        cls->name = identifier();
        cls->displayName = t_[p_ - 1].raw;
        endOfStatement();
        while (!atKw(Kw::End)) {
            if (at(Tok::End)) fail(1014);
            bool isPublic = true, isDefault = false;
            bool hadScope = false;
            // hadScope tells "Public Default Function" apart from a bare "Default Function", which
            // fails 1057, as does "Private Default".
            if (atKw(Kw::Public) || atKw(Kw::Private)) { isPublic = atKw(Kw::Public); ++p_; hadScope = true; }
            if (atKw(Kw::Default)) {
                if (!isPublic || !hadScope) fail(1057);
                ++p_;
                isDefault = true;
            }
            if (atKw(Kw::Sub) || atKw(Kw::Function) || atKw(Kw::Property)) {
                cls->procs.push_back(procedure(cls.get(), isPublic, isDefault));
            } else if (isDefault) {
                fail(1058);
            } else if (atKw(Kw::Dim) || hadScope) {
                if (atKw(Kw::Dim)) ++p_;
                do {
                    FieldDef f;
                    f.name = identifier();
                    f.isPublic = isPublic;
                    // Field bounds must be integer literals, read by constDims. Empty parentheses
                    // mark a field as an array with no bounds.
                    if (accept(Tok::LParen)) {
                        f.isArray = true;
                        if (!at(Tok::RParen)) f.upper = constDims();
                        expect(Tok::RParen, 1006);
                    }
                    cls->fields.push_back(std::move(f));
                } while (accept(Tok::Comma));
            } else {
                fail(1024);
            }
            endOfStatement();
        }
        ++p_;
        expectKw(Kw::Class, 1047);
        unit_.classes.push_back(std::move(cls));
    }

    // Parses the header, the parameters and the body of a Sub, Function or Property. The closing
    // "End X" must repeat the opening keyword, captured in endKw before it is consumed. A Property
    // needs a class and one of Get, Let or Set.
    ProcP procedure(ClassDef* cls, bool isPublic, bool isDefault) {
        auto proc = std::make_unique<Proc>();
        proc->line = line();
        proc->cls = cls;
        proc->isPublic = isPublic;
        proc->isDefault = isDefault;
        Kw endKw = cur().kw;
        if (acceptKw(Kw::Sub)) proc->kind = Proc::Kind::Sub;
        else if (acceptKw(Kw::Function)) proc->kind = Proc::Kind::Function;
        else {
            ++p_;  // Property
            if (!cls) fail(1048);
            if (acceptKw(Kw::Get)) proc->kind = Proc::Kind::Get;
            else if (acceptKw(Kw::Let)) proc->kind = Proc::Kind::Let;
            else if (acceptKw(Kw::Set)) proc->kind = Proc::Kind::Set;
            else fail(1049);
        }
        // A Default procedure may be a Sub, a Function or a Property Get. Property Let and
        // Property Set fail 1058.
        if (isDefault && proc->kind != Proc::Kind::Get && proc->kind != Proc::Kind::Function && proc->kind != Proc::Kind::Sub) fail(1058);
        proc->name = identifier();
        proc->displayName = t_[p_ - 1].raw;
        if (accept(Tok::LParen)) {
            if (!at(Tok::RParen)) {
                do {
                    Param prm;
                    // If neither ByVal nor ByRef is written, byVal stays at its default. ByRef is
                    // consumed but sets nothing.
                    if (acceptKw(Kw::ByVal)) prm.byVal = true;
                    else acceptKw(Kw::ByRef);
                    prm.name = identifier();
                    // "a()" marks an array parameter. The parentheses are checked and then
                    // dropped, since Param records no array flag.
                    if (accept(Tok::LParen)) expect(Tok::RParen, 1006);
                    // Duplicate parameter names are found by a linear scan and fail 1041. For
                    // example, "Sub S(a, b, A)" fails if the token texts match.
                    for (auto& other : proc->params)
                        if (other.name == prm.name) fail(1041);
                    proc->params.push_back(std::move(prm));
                } while (accept(Tok::Comma));
            }
            expect(Tok::RParen, 1006);
        }
        // Property Let and Property Set take the assigned value as a parameter, so they need at
        // least one.
        if ((proc->kind == Proc::Kind::Let || proc->kind == Proc::Kind::Set) && proc->params.empty()) fail(1054);
        if (cls && (proc->name == "class_initialize" || proc->name == "class_terminate") && !proc->params.empty()) fail(1053);
        if (at(Tok::EndOfStatement)) skipSeparators();  // "Sub S() x = 1" starts the body on the line
        // proc_ points at this procedure only while its body is read, so Dim and Const inside it
        // land in its lists. Afterwards the outer value is restored, which is null at top level
        // and in classes.
        Proc* saved = proc_;
        proc_ = proc.get();
        proc->body = block();
        proc_ = saved;
        expectKw(Kw::End, 1014);
        // Picks the error for a wrong closing keyword: 1016 after Sub, 1015 after Function, 1050
        // after Property.
        int err = endKw == Kw::Sub ? 1016 : endKw == Kw::Function ? 1015 : 1050;
        expectKw(endKw, err);
        return proc;
    }

    // Dim-style list: names with optional constant bounds. Outside
    // procedures, the arrays come back as a statement that makes them.
    StmtP dimList() {
        // Stays null unless a top-level array is declared. A list of plain names therefore returns
        // nullptr, like other declarations that run nothing.
        StmtP arraysStmt;
        do {
            int l = line();
            std::string name = identifier();
            bool isArray = false;
            std::vector<int32_t> upper;
            if (accept(Tok::LParen)) {
                isArray = true;
                if (!at(Tok::RParen)) upper = constDims();
                expect(Tok::RParen, 1006);
            }
            // Chooses the current scope's lists: the procedure's while a body is read, otherwise
            // the unit's.
            auto& dims = proc_ ? proc_->dims : unit_.dims;
            auto& arrays = proc_ ? proc_->dimArrays : unit_.dimArrays;
            // A set per list: searching the list itself takes the square of
            // its length for a program of many thousand Dims.
            if (!declared_[&dims].insert(name).second) fail(1041);
            dims.push_back(name);
            // A top-level array becomes a Redim entry with Long constant bounds, so it is created
            // when execution reaches the Dim. For example, "Dim a(3), b, c(1,2)" gives one
            // DimArray statement with entries a[3] and c[1,2], and dims a, b, c. Arrays inside
            // procedures go to dimArrays with their raw bounds instead.
            if (isArray && !proc_) {
                if (!arraysStmt) arraysStmt = std::make_unique<Stmt>(SK::DimArray, l);
                Redim r;
                r.target = make(EK::Name, l);
                r.target->name = name;
                for (int32_t u : upper) {
                    auto c = make(EK::Const, l);
                    c->value = Variant::lng(u);
                    c->isConstant = true;
                    r.dims.push_back(std::move(c));
                }
                arraysStmt->redims.push_back(std::move(r));
            } else if (isArray) {
                arrays.emplace_back(name, std::move(upper));
            }
        } while (accept(Tok::Comma));
        return arraysStmt;
    }

    // Bounds must be bare Integer or Long number tokens, with no expressions or signs. "Dim a(-1)"
    // fails 1026, because the Minus token is not a Number.
    std::vector<int32_t> constDims() {
        std::vector<int32_t> out;
        do {
            if (!at(Tok::Number)) fail(1026);
            const Variant& v = cur().number;
            if (v.t != VT::Integer && v.t != VT::Long) fail(1026);
            out.push_back(v.i);
            ++p_;
        } while (accept(Tok::Comma));
        return out;
    }

    // Each constant's value is a full expression. Nothing here checks that it is actually
    // constant.
    void constList(std::vector<ConstDecl>& out) {
        do {
            ConstDecl c;
            c.line = line();
            c.name = identifier();
            expect(Tok::Eq, 1011);
            c.value = expr();
            out.push_back(std::move(c));
        } while (accept(Tok::Comma));
    }

    // ------------------------------------------------------------ statements

    bool atBlockEnd() const {
        if (at(Tok::End)) return true;
        if (!at(Tok::Ident)) return false;
        switch (cur().kw) {
        case Kw::End: case Kw::Else: case Kw::ElseIf: case Kw::Loop: case Kw::Next: case Kw::Wend: case Kw::Case:
            return true;
        default:
            return false;
        }
    }

    // Statements up to a block terminator (not consumed).
    Block block() {
        Depth d(*this);
        Block out;
        skipSeparators();
        while (!atBlockEnd()) {
            StmtP s = statement();
            if (s) out.push_back(std::move(s));
            endOfStatement();
        }
        return out;
    }

    // One statement; nullptr for declarations that run nothing.
    StmtP statement() {
        limits_.pace();
        Depth d(*this);
        int l = line();
        // A leading dot is a With-member assignment or call, as in ".x = 1".
        if (at(Tok::Dot)) return simple(l);
        if (!at(Tok::Ident)) fail(1024);
        switch (cur().kw) {
        case Kw::Dim: ++p_; return dimList();
        // Inside a procedure, Public and Private fail 1024. Elsewhere, such as inside a top-level
        // If block, they declare procedures, constants or variables in the unit.
        case Kw::Public: case Kw::Private:
            if (proc_) fail(1024);
            if (t_[p_ + 1].kw == Kw::Sub || t_[p_ + 1].kw == Kw::Function) {
                bool isPublic = atKw(Kw::Public);
                ++p_;
                unit_.procs.push_back(procedure(nullptr, isPublic, false));
                return nullptr;
            }
            ++p_;
            if (acceptKw(Kw::Const)) { constList(unit_.consts); return nullptr; }
            return dimList();
        // Constants go to the procedure's list inside a body, otherwise to the unit's.
        case Kw::Const: ++p_; constList(proc_ ? proc_->consts : unit_.consts); return nullptr;
        case Kw::ReDim: return redim(l);
        case Kw::Erase: {
            ++p_;
            auto s = std::make_unique<Stmt>(SK::Erase, l);
            do s->targets.push_back(nameExpr()); while (accept(Tok::Comma));
            return s;
        }
        case Kw::If: return ifStatement(l);
        case Kw::Select: return selectStatement(l);
        case Kw::For: return forStatement(l);
        case Kw::Do: return doStatement(l);
        // While ... Wend is stored as a pre-tested Do loop. flag is not set, so the condition is
        // treated like Do While.
        case Kw::While: {
            ++p_;
            auto s = std::make_unique<Stmt>(SK::Do, l);
            s->preTest = true;
            s->a = expr();
            s->body = block();
            expectKw(Kw::Wend, 1018);
            return s;
        }
        case Kw::With: {
            ++p_;
            auto s = std::make_unique<Stmt>(SK::With, l);
            s->a = expr();
            s->body = block();
            expectKw(Kw::End, 1014);
            expectKw(Kw::With, 1029);
            return s;
        }
        // Exit Do and Exit For are accepted at any depth here. Exit Sub, Exit Function and Exit
        // Property all become ExitProc without being matched to the enclosing procedure's kind;
        // outside a procedure they fail 1039.
        case Kw::Exit: {
            ++p_;
            SK k;
            if (acceptKw(Kw::Do)) k = SK::ExitDo;
            else if (acceptKw(Kw::For)) k = SK::ExitFor;
            else if (acceptKw(Kw::Sub) || acceptKw(Kw::Function) || acceptKw(Kw::Property)) {
                if (!proc_) fail(1039);
                k = SK::ExitProc;
            } else fail(1039);
            return std::make_unique<Stmt>(k, l);
        }
        case Kw::Call: {
            ++p_;
            auto s = std::make_unique<Stmt>(SK::Call, l);
            // After Call, the whole callee is read by postfix, so parentheses bind to it as its
            // argument list.
            s->a = postfix(SIZE_MAX);
            return s;
        }
        case Kw::Set: case Kw::Let: {
            bool isSet = atKw(Kw::Set);
            ++p_;
            auto s = std::make_unique<Stmt>(SK::Assign, l);
            // flag is true for Set and false for Let, which otherwise parses the same way as a
            // plain assignment.
            s->flag = isSet;
            s->target = postfix(SIZE_MAX);
            checkTarget(s->target.get());
            expect(Tok::Eq, 1011);
            s->a = expr();
            return s;
        }
        case Kw::On: {
            ++p_;
            expectKw(Kw::Error, 1002);
            auto s = std::make_unique<Stmt>(SK::OnError, l);
            // Only two forms are accepted: "On Error Resume Next", which sets flag, and "On Error
            // GoTo 0", where the number must be an Integer-typed literal 0.
            if (acceptKw(Kw::Resume)) { expectKw(Kw::Next, 1002); s->flag = true; }
            else {
                expectKw(Kw::GoTo, 1002);
                if (!at(Tok::Number) || cur().number.t != VT::Integer || cur().number.i != 0) fail(1002);
                ++p_;
            }
            return s;
        }
        case Kw::Sub: case Kw::Function:
            // A procedure declared inside a block is still a global one.
            if (proc_) fail(1024);
            unit_.procs.push_back(procedure(nullptr, true, false));
            return nullptr;
        // Property as a variable name is allowed only inside a procedure, and only when it is not
        // followed by Get, Let or Set.
        case Kw::Property:
            // An ordinary name inside a procedure ("Dim Property").
            if (!proc_ || t_[p_ + 1].kw == Kw::Get || t_[p_ + 1].kw == Kw::Let || t_[p_ + 1].kw == Kw::Set) fail(1024);
            break;
        case Kw::Class: case Kw::Option:
            fail(1024);
        case Kw::None: case Kw::Me: case Kw::Step: case Kw::Error: case Kw::Explicit:
        case Kw::Get: case Kw::Default: case Kw::Preserve:
            break;
        default:
            fail(1024);
        }
        // Randomize, Execute, ExecuteGlobal and Stop are recognised by name rather than as
        // keywords, so they stay usable as ordinary names. Randomize takes an optional seed
        // expression.
        if (atName("randomize")) {
            ++p_;
            auto s = std::make_unique<Stmt>(SK::Randomize, l);
            if (!atStatementEnd()) s->a = expr();
            return s;
        }
        // "Execute = 1" and "Execute.x" are not treated as statements. They fall through to
        // simple() as an assignment or member access.
        if ((atName("execute") || atName("executeglobal")) && t_[p_ + 1].kind != Tok::Eq && t_[p_ + 1].kind != Tok::Dot) {
            bool global = atName("executeglobal");
            ++p_;
            auto s = std::make_unique<Stmt>(SK::Execute, l);
            s->flag = global;
            s->a = expr();
            return s;
        }
        // Stop parses to nothing, so no statement node is emitted.
        if (atName("stop")) { ++p_; return nullptr; }
        return simple(l);
    }

    bool atStatementEnd() const {
        // Inside a single-line If, Else also ends a statement, which lets "If c Then a Else b"
        // split at the Else.
        return at(Tok::EndOfStatement) || at(Tok::End) || atKw(Kw::End) || (singleLineDepth_ > 0 && atKw(Kw::Else));
    }

    // Assignment or call: "target = value", "name args", "obj.method(args)".
    StmtP simple(int l) {
        size_t start = p_;
        // This is reset so that paren reflects only a "(" seen in this statement's postfix chain.
        lastParen_ = SIZE_MAX;
        ExprP target = postfix(SIZE_MAX);
        size_t paren = lastParen_;
        if (accept(Tok::Eq)) {
            checkTarget(target.get());
            auto s = std::make_unique<Stmt>(SK::Assign, l);
            s->target = std::move(target);
            s->a = expr();
            return s;
        }
        auto s = std::make_unique<Stmt>(SK::Call, l);
        if (atStatementEnd()) {
            // A lone literal, Me or New expression is not a statement.
            if (target->kind == EK::Const || target->kind == EK::Me || target->kind == EK::New) fail(1024);
            // "Name (x)" without Call: the parentheses belong to the argument,
            // which is therefore passed by value.
            if (target->hasParens && target->args.size() == 1 &&
                (target->kind == EK::Name || target->kind == EK::Member || target->kind == EK::WithMember)) {
                // For example, "S (x)" becomes a call to S whose single argument is Paren(x), one
                // level taller than x.
                auto paren = make(EK::Paren, target->args[0]->line);
                paren->height = target->args[0]->height + 1;
                paren->lhs = std::move(target->args[0]);
                target->args[0] = std::move(paren);
            }
            s->a = std::move(target);
            return s;
        }
        // What looked like "(args)" is the start of the first argument: reparse
        // the callee up to it and read the arguments without parentheses.
        if (paren != SIZE_MAX) {
            p_ = start;
            target = postfix(paren);
        }
        // After any reparse, the callee must be a plain name or member with no argument list.
        // Shapes like "a(1)(2) 3", whose target is an Index, fail 1025.
        if (target->hasParens || !target->args.empty() ||
            (target->kind != EK::Name && target->kind != EK::Member && target->kind != EK::WithMember))
            fail(1025);
        // A leading comma yields an omitted argument, and a trailing comma at the statement end
        // adds one more. For example, "S , 1," passes [omitted, 1, omitted].
        while (true) {
            target->args.push_back(at(Tok::Comma) ? omitted() : expr());
            if (!accept(Tok::Comma)) break;
            if (atStatementEnd()) { target->args.push_back(omitted()); break; }
        }
        if (!atStatementEnd()) fail(1025);
        s->a = std::move(target);
        return s;
    }

    // Only names, members, With-members and indexed expressions can be assigned to. "f(1) = 2"
    // passes as a Name with hasParens, while "(x) = 1" fails 1002.
    void checkTarget(const Expr* e) {
        switch (e->kind) {
        case EK::Name: case EK::Member: case EK::WithMember: case EK::Index: return;
        default: fail(1002);
        }
    }

    ExprP nameExpr() {
        int l = line();
        auto e = std::make_unique<Expr>(EK::Name, l);
        e->name = identifier();
        return e;
    }

    // Preserve applies to every target in the list. Each target needs parenthesised bounds, which
    // may be any expressions. "ReDim a" fails 1005.
    StmtP redim(int l) {
        ++p_;
        auto s = std::make_unique<Stmt>(SK::ReDim, l);
        s->flag = acceptKw(Kw::Preserve);
        do {
            Redim r;
            r.target = nameExpr();
            expect(Tok::LParen, 1005);
            do r.dims.push_back(expr()); while (accept(Tok::Comma));
            expect(Tok::RParen, 1006);
            s->redims.push_back(std::move(r));
        } while (accept(Tok::Comma));
        return s;
    }

    StmtP ifStatement(int l) {
        ++p_;
        auto s = std::make_unique<Stmt>(SK::If, l);
        s->a = expr();
        expectKw(Kw::Then, 1017);
        // The form is chosen by what follows Then. A separator that is a real newline starts a
        // block If. Anything else, including a colon, starts the single-line form.
        if (!at(Tok::EndOfStatement) || !cur().newline) {
            // Single-line form: If c Then a: b Else c: d
            if (at(Tok::EndOfStatement)) ++p_;  // "Then:" continues on the line
            // This is a counter, not a flag, so nested single-line Ifs all keep Else as a
            // statement end until the outermost one finishes.
            ++singleLineDepth_;
            singleLineList(s->body, false);
            if (acceptKw(Kw::Else)) singleLineList(s->elseBody, true);  // "Else" may end the line
            --singleLineDepth_;
            // A trailing "End If" on the same line is accepted and consumed, if present.
            if (atKw(Kw::End) && t_[p_ + 1].kw == Kw::If) p_ += 2;
            return s;
        }
        s->body = block();
        // ElseIf clauses repeat in order. A single Else must come last, and End If must follow it.
        while (true) {
            if (atKw(Kw::ElseIf)) {
                ++p_;
                ExprP c = expr();
                expectKw(Kw::Then, 1017);
                Block b = block();
                s->elseIfs.emplace_back(std::move(c), std::move(b));
                continue;
            }
            if (acceptKw(Kw::Else)) {
                s->elseBody = block();
            }
            break;
        }
        expectKw(Kw::End, 1014);
        expectKw(Kw::If, 1012);
        return s;
    }

    // Reads colon-separated statements until a newline separator, end of input, Else, or End. For
    // example, "If c Then a: b Else d" fills body [a, b] and else [d]. An empty Then part fails
    // 1024, while an empty Else part is allowed.
    void singleLineList(Block& out, bool mayBeEmpty) {
        while (true) {
            if (at(Tok::EndOfStatement) || at(Tok::End) || atKw(Kw::Else) || atKw(Kw::End)) {
                if (out.empty() && !mayBeEmpty) fail(1024);
                return;
            }
            StmtP st = statement();
            if (st) out.push_back(std::move(st));
            // A separator without a newline is a colon, so the list continues on the same line.
            if (at(Tok::EndOfStatement) && !cur().newline) { ++p_; continue; }
            if (!atStatementEnd()) fail(1025);
            if (at(Tok::EndOfStatement) || at(Tok::End) || atKw(Kw::Else) || atKw(Kw::End)) return;
        }
    }

    // Case Else is stored as a clause with no items, and it ends the clause list. A Case after it
    // therefore fails when End is expected. Any text between the selector and the first Case fails
    // 1014.
    StmtP selectStatement(int l) {
        ++p_;
        expectKw(Kw::Case, 1021);
        auto s = std::make_unique<Stmt>(SK::Select, l);
        s->a = expr();
        endOfStatement();
        while (acceptKw(Kw::Case)) {
            CaseClause clause;
            if (!acceptKw(Kw::Else)) {
                do {
                    CaseItem item;
                    if (acceptKw(Kw::Is)) {
                        item.kind = CaseItem::Is;
                        // "Case Is" takes one comparison operator and an additive operand. The
                        // operand stops before & or a further comparison, so "Case Is > 1 & 2"
                        // does not consume the "& 2".
                        item.op = comparison();
                        item.a = additive();
                    } else {
                        item.a = expr();
                        // "Case 1 To 3, 5" gives a Range item and a single-value item in the same
                        // clause.
                        if (acceptKw(Kw::To)) { item.kind = CaseItem::Range; item.b = expr(); }
                    }
                    clause.items.push_back(std::move(item));
                } while (accept(Tok::Comma));
            }
            clause.body = block();
            bool isElse = clause.items.empty();
            s->cases.push_back(std::move(clause));
            if (isElse) break;
        }
        expectKw(Kw::End, 1014);
        expectKw(Kw::Select, 1022);
        return s;
    }

    // Used only by Case Is. Is itself is not accepted as an operator here.
    Op comparison() {
        Op op;
        switch (cur().kind) {
        case Tok::Eq: op = Op::Eq; break;
        case Tok::Ne: op = Op::Ne; break;
        case Tok::Lt: op = Op::Lt; break;
        case Tok::Gt: op = Op::Gt; break;
        case Tok::Le: op = Op::Le; break;
        case Tok::Ge: op = Op::Ge; break;
        default: fail(1002);
        }
        ++p_;
        return op;
    }

    // For Each binds a plain name to the items of the In expression. The counted form reads name =
    // start To end with an optional Step. Both end in Next.
    StmtP forStatement(int l) {
        ++p_;
        if (acceptKw(Kw::Each)) {
            auto s = std::make_unique<Stmt>(SK::ForEach, l);
            s->target = nameExpr();
            expectKw(Kw::In, 1046);
            s->a = expr();
            s->body = block();
            nextClause();
            return s;
        }
        auto s = std::make_unique<Stmt>(SK::For, l);
        if (!at(Tok::Ident)) fail(1040);
        s->target = nameExpr();
        expect(Tok::Eq, 1011);
        s->a = expr();
        expectKw(Kw::To, 1013);
        s->b = expr();
        if (acceptKw(Kw::Step)) s->c = expr();
        s->body = block();
        nextClause();
        return s;
    }

    void nextClause() {
        expectKw(Kw::Next, 1020);
        // An optional counter name after Next is consumed without being compared with the loop
        // variable. Only a non-keyword identifier is taken.
        if (at(Tok::Ident) && cur().kw == Kw::None) ++p_;
    }

    // The condition may appear after Do or after Loop, but not both; a second one fails 1025. flag
    // is true for Until. With no condition at all, a stays null.
    StmtP doStatement(int l) {
        ++p_;
        auto s = std::make_unique<Stmt>(SK::Do, l);
        if (atKw(Kw::While) || atKw(Kw::Until)) {
            s->flag = atKw(Kw::Until);
            s->preTest = true;
            ++p_;
            s->a = expr();
        } else if (!at(Tok::EndOfStatement)) {
            fail(1028);
        }
        s->body = block();
        expectKw(Kw::Loop, 1019);
        if (atKw(Kw::While) || atKw(Kw::Until)) {
            if (s->a) fail(1025);
            s->flag = atKw(Kw::Until);
            ++p_;
            s->a = expr();
        }
        return s;
    }

    // ------------------------------------------------------------ expressions

    ExprP make(EK k, int l) { return std::make_unique<Expr>(k, l); }

    // height is checked here as well as by Depth, because binary-operator loops do not recurse. A
    // long left-leaning chain like 1+1+1+... grows one level per operator and is stopped with 28
    // once it passes kMaxHeight.
    ExprP binary(Op op, ExprP a, ExprP b, int l) {
        auto e = make(EK::Binary, l);
        e->op = op;
        e->height = 1 + std::max(a->height, b->height);
        if (e->height > kMaxHeight) fail(28);
        e->lhs = std::move(a);
        e->rhs = std::move(b);
        return e;
    }

    ExprP unary(Op op, ExprP a, int l) {
        auto e = make(EK::Unary, l);
        e->op = op;
        e->height = a->height + 1;
        if (e->height > kMaxHeight) fail(28);
        e->lhs = std::move(a);
        return e;
    }

    // exprStart_ marks the first token of this expression, so negExpr can tell a leading sign from
    // a sign after an operator.
    ExprP expr() {
        Depth d(*this);
        exprStart_ = p_;
        return impExpr();
    }

    // An argument left out: f(1, , 3).
    ExprP omitted() {
        auto e = make(EK::Const, line());
        e->isConstant = true;
        return e;
    }

    // Each level calls the next tighter one and loops on its own operator, so all binary operators
    // are left-associative. The order from loosest to tightest is Imp, Eqv, Xor, Or, And, Not,
    // comparisons, &, + and -, Mod, \, * and /, sign, then ^.
    ExprP impExpr() {
        ExprP a = eqvExpr();
        while (atKw(Kw::Imp)) { int l = line(); ++p_; a = binary(Op::Imp, std::move(a), eqvExpr(), l); }
        return a;
    }
    ExprP eqvExpr() {
        ExprP a = xorExpr();
        while (atKw(Kw::Eqv)) { int l = line(); ++p_; a = binary(Op::Eqv, std::move(a), xorExpr(), l); }
        return a;
    }
    ExprP xorExpr() {
        ExprP a = orExpr();
        while (atKw(Kw::Xor)) { int l = line(); ++p_; a = binary(Op::Xor, std::move(a), orExpr(), l); }
        return a;
    }
    ExprP orExpr() {
        ExprP a = andExpr();
        while (atKw(Kw::Or)) { int l = line(); ++p_; a = binary(Op::Or, std::move(a), andExpr(), l); }
        return a;
    }
    ExprP andExpr() {
        ExprP a = notExpr();
        while (atKw(Kw::And)) { int l = line(); ++p_; a = binary(Op::And, std::move(a), notExpr(), l); }
        return a;
    }
    // Not is right-recursive, so "Not Not a" nests two Unary nodes and "Not a = b" negates the
    // comparison.
    ExprP notExpr() {
        if (atKw(Kw::Not)) {
            Depth d(*this);
            int l = line();
            ++p_;
            return unary(Op::Not, notExpr(), l);
        }
        return compareExpr();
    }
    // Comparisons chain left to right, so "a = b = c" is (a = b) = c. Is belongs to the same
    // level.
    ExprP compareExpr() {
        ExprP a = concatExpr();
        while (true) {
            int l = line();
            Op op;
            switch (cur().kind) {
            case Tok::Eq: op = Op::Eq; break;
            case Tok::Ne: op = Op::Ne; break;
            case Tok::Lt: op = Op::Lt; break;
            case Tok::Gt: op = Op::Gt; break;
            case Tok::Le: op = Op::Le; break;
            case Tok::Ge: op = Op::Ge; break;
            default:
                if (!atKw(Kw::Is)) return a;
                op = Op::Is;
            }
            ++p_;
            a = binary(op, std::move(a), concatExpr(), l);
        }
    }
    ExprP concatExpr() {
        ExprP a = additive();
        while (at(Tok::Amp)) { int l = line(); ++p_; a = binary(Op::Cat, std::move(a), additive(), l); }
        return a;
    }
    ExprP additive() {
        ExprP a = modExpr();
        while (at(Tok::Plus) || at(Tok::Minus)) {
            int l = line();
            Op op = at(Tok::Plus) ? Op::Add : Op::Sub;
            ++p_;
            a = binary(op, std::move(a), modExpr(), l);
        }
        return a;
    }
    ExprP modExpr() {
        ExprP a = intDivExpr();
        while (atKw(Kw::Mod)) { int l = line(); ++p_; a = binary(Op::Mod, std::move(a), intDivExpr(), l); }
        return a;
    }
    ExprP intDivExpr() {
        ExprP a = mulExpr();
        while (at(Tok::Backslash)) { int l = line(); ++p_; a = binary(Op::IDiv, std::move(a), mulExpr(), l); }
        return a;
    }
    ExprP mulExpr() {
        ExprP a = negExpr();
        while (at(Tok::Star) || at(Tok::Slash)) {
            int l = line();
            Op op = at(Tok::Star) ? Op::Mul : Op::Div;
            ++p_;
            a = binary(op, std::move(a), negExpr(), l);
        }
        return a;
    }
    // A sign after an operator binds looser than ^ (5 - -3 ^ 2 is 14); the
    // sign that opens an expression binds tighter (-3 ^ 2 is 9).
    ExprP negExpr() {
        // For "-3 ^ 2", the sign is at exprStart_, so signedOperand builds Neg(3) and powTail
        // gives Pow(Neg 3, 2). For "5 - -3 ^ 2", the second sign takes the branch below and wraps
        // powExpr's Pow(3, 2) in Neg.
        if ((at(Tok::Minus) || at(Tok::Plus)) && p_ == exprStart_) {
            Depth d(*this);
            int l = line();
            bool minus = at(Tok::Minus);
            ++p_;
            return powTail(signedOperand(minus, l));
        }
        if (at(Tok::Minus) || at(Tok::Plus)) {
            Depth d(*this);
            int l = line();
            bool minus = at(Tok::Minus);
            ++p_;
            ExprP a = negExpr();
            if (minus) return unary(Op::Neg, std::move(a), l);
            return a;
        }
        return powExpr();
    }
    // Repeated leading signs fold inward, so "--x" becomes Neg(Neg(x)). A plus adds no node.
    ExprP signedOperand(bool minus, int l) {
        ExprP a;
        if (at(Tok::Minus) || at(Tok::Plus)) {
            Depth d(*this);
            bool m = at(Tok::Minus);
            int ml = line();
            ++p_;
            a = signedOperand(m, ml);
        } else {
            a = postfix(SIZE_MAX);
        }
        return minus ? unary(Op::Neg, std::move(a), l) : std::move(a);
    }
    ExprP powExpr() { return powTail(postfix(SIZE_MAX)); }
    // ^ is left-associative: "2 ^ 3 ^ 2" is (2 ^ 3) ^ 2. The exponent may carry one sign, which
    // applies to its postfix operand only.
    ExprP powTail(ExprP a) {
        while (at(Tok::Caret)) {
            int l = line();
            ++p_;
            ExprP b;
            if (at(Tok::Minus) || at(Tok::Plus)) {  // 2 ^ -1
                Depth d(*this);
                bool minus = at(Tok::Minus);
                int ml = line();
                ++p_;
                b = postfix(SIZE_MAX);
                if (minus) b = unary(Op::Neg, std::move(b), ml);
            } else {
                b = postfix(SIZE_MAX);
            }
            a = binary(Op::Pow, std::move(a), std::move(b), l);
        }
        return a;
    }

    // Called after "(" has been consumed. "()" gives no arguments. "(1,,3)" gives [1, omitted, 3],
    // and "(1,)" gives [1, omitted], because a ")" right after a comma also counts as an omitted
    // argument.
    std::vector<ExprP> argList() {
        std::vector<ExprP> out;
        if (at(Tok::RParen)) { ++p_; return out; }
        do out.push_back(at(Tok::Comma) || at(Tok::RParen) ? omitted() : expr()); while (accept(Tok::Comma));
        expect(Tok::RParen, 1006);
        return out;
    }

    // The result is one more than the tallest of base and args. A null base counts as 0.
    int heightOf(const std::vector<ExprP>& args, const Expr* base) {
        int h = base ? base->height : 0;
        for (auto& a : args) h = std::max(h, a->height);
        if (h + 1 > kMaxHeight) fail(28);
        return h + 1;
    }

    // primary { (args) | .name }; stops before a "(" at token stopAt.
    ExprP postfix(size_t stopAt) {
        Depth d(*this);
        ExprP e = primary();
        // The first "(" after a name-like expression without parentheses becomes its argument
        // list. Any later "(" wraps the result in an Index, so "a(1)(2)" is Index(a(1), [2]).
        while (true) {
            if (at(Tok::LParen)) {
                if (p_ == stopAt) break;
                lastParen_ = p_;
                int l = line();
                ++p_;
                std::vector<ExprP> args = argList();
                if ((e->kind == EK::Name || e->kind == EK::Member || e->kind == EK::WithMember) && !e->hasParens) {
                    e->hasParens = true;
                    e->args = std::move(args);
                    e->height = heightOf(e->args, e.get());
                } else {
                    auto ix = make(EK::Index, l);
                    ix->args = std::move(args);
                    ix->height = heightOf(ix->args, e.get());
                    ix->lhs = std::move(e);
                    e = std::move(ix);
                }
                continue;
            }
            // A dot must follow without a space to be member access. Because of that, "S .x"
            // inside a With passes .x as an argument rather than reading S.x.
            if (at(Tok::Dot) && !cur().spaceBefore &&
                (e->kind == EK::Name || e->kind == EK::Member || e->kind == EK::WithMember || e->kind == EK::Index || e->kind == EK::Me || e->kind == EK::Paren)) {
                int l = line();
                ++p_;
                auto m = make(EK::Member, l);
                m->name = memberName();
                m->height = e->height + 1;
                if (m->height > kMaxHeight) fail(28);
                m->lhs = std::move(e);
                e = std::move(m);
                // Resetting here means simple() only reparses at a "(" after the last member name.
                // In "a(1).b 2", b gets 2 as its argument with no rewind.
                lastParen_ = SIZE_MAX;
                continue;
            }
            break;
        }
        return e;
    }

    // Builds a leaf or the head of a postfix chain. Number and string tokens set literal, while
    // True, False, Empty, Null and Nothing only set isConstant.
    ExprP primary() {
        int l = line();
        const Token& tk = cur();
        switch (tk.kind) {
        case Tok::Number: {
            auto e = make(EK::Const, l);
            e->value = tk.number;
            e->isConstant = true;
            e->literal = true;
            ++p_;
            return e;
        }
        case Tok::String: {
            auto e = make(EK::Const, l);
            e->value = Variant::str(tk.text);
            e->isConstant = true;
            e->literal = true;
            ++p_;
            return e;
        }
        case Tok::LParen: {
            ++p_;
            auto e = make(EK::Paren, l);
            e->lhs = expr();
            e->height = e->lhs->height + 1;
            expect(Tok::RParen, 1006);
            return e;
        }
        case Tok::Dot: {
            ++p_;
            auto e = make(EK::WithMember, l);
            e->name = memberName();
            return e;
        }
        case Tok::Ident: break;
        // Running out of tokens gives 1002 if part of this expression was already read, and 1023
        // if nothing was.
        case Tok::EndOfStatement: case Tok::End:
            // "1 +" with nothing after the operator
            fail(p_ > exprStart_ ? 1002 : 1023);
        default: fail(1023);
        }
        auto constant = [&](Variant v) {
            auto e = make(EK::Const, l);
            e->value = std::move(v);
            e->isConstant = true;
            ++p_;
            return e;
        };
        switch (tk.kw) {
        case Kw::True: return constant(Variant::boolean(true));
        case Kw::False: return constant(Variant::boolean(false));
        case Kw::Empty: return constant(Variant());
        case Kw::Null: return constant(Variant::null());
        case Kw::Nothing: return constant(Variant::object(nullptr));
        case Kw::Me: ++p_; return make(EK::Me, l);
        case Kw::Not: {  // "True <> Not True": Not as an operand
            Depth d(*this);
            ++p_;
            return unary(Op::Not, notExpr(), l);
        }
        case Kw::New: {
            ++p_;
            auto e = make(EK::New, l);
            e->name = identifier();
            return e;
        }
        // Keywords allowed as identifiers are read as plain names. This includes Let, which
        // identifier() also accepts.
        case Kw::None: case Kw::Property: case Kw::Step: case Kw::Error: case Kw::Explicit:
        case Kw::Get: case Kw::Let: case Kw::Default: case Kw::Preserve: {
            auto e = make(EK::Name, l);
            e->name = tk.text;
            ++p_;
            return e;
        }
        default: fail(1023);
        }
    }

    std::vector<Token> t_;
    size_t p_ = 0;
    // Index of the last "(" that opened an argument list in the current postfix chain, or SIZE_MAX
    // if there is none.
    size_t lastParen_ = SIZE_MAX;
    int depth_ = 0;
    // Number of single-line If statements currently open. While it is positive, Else ends a
    // statement.
    int singleLineDepth_ = 0;
    size_t exprStart_ = SIZE_MAX;  // first token of the innermost expression being read
    Proc* proc_ = nullptr;
    Unit unit_;
    // Per-scope sets of Dim names, keyed by the address of the scope's dims vector.
    std::unordered_map<const void*, std::unordered_set<std::string>> declared_;  // see dimList
    CallBudget& limits_;
};

}  // namespace

// Tokenizes the whole text and parses it as a program. Errors from either step propagate to the
// caller.
Unit parseProgram(std::string_view text, CallBudget& limits) {
    Parser p(tokenize(text, limits), limits);
    return p.program();
}

// Tokenizes the text and parses exactly one expression, allowing one trailing separator.
ExprP parseExpression(std::string_view text, CallBudget& limits) {
    Parser p(tokenize(text, limits), limits);
    return p.expressionOnly();
}

}  // namespace gorvik::vbs
