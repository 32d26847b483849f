// Splits program text into tokens. Keywords are identifiers with a keyword
// code: several of them (Property, Step, Error, ...) are ordinary names after
// a dot, so the parser decides.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scripting/vbscript/budget.h"
#include "scripting/vbscript/variant.h"

namespace gorvik::vbs {

enum class Tok : uint8_t {
    Ident, Number, String, EndOfStatement /* newline or ':' */, End,
    LParen, RParen, Comma, Dot, Eq, Ne, Lt, Gt, Le, Ge, Plus, Minus, Star, Slash, Backslash, Caret, Amp,
};

// Keyword codes; None for plain names.
enum class Kw : uint8_t {
    None, And, ByRef, ByVal, Call, Case, Class, Const, Default, Dim, Do, Each, Else, ElseIf, Empty, End,
    Eqv, Erase, Error, Exit, Explicit, False, For, Function, Get, GoTo, If, Imp, In, Is, Let, Loop, Me,
    Mod, New, Next, Not, Nothing, Null, On, Option, Or, Preserve, Private, Property, Public, ReDim,
    Resume, Select, Set, Step, Sub, Then, To, True, Until, Wend, While, With, Xor,
};

struct Token {
    Tok kind = Tok::End;
    Kw kw = Kw::None;
    bool spaceBefore = false;  // whitespace precedes it (".x" in With blocks)
    bool newline = false;      // EndOfStatement from a line end (not ':')
    int line = 1;
    std::string text;          // identifiers: lower case; strings: the value
    std::string raw;           // identifiers as written
    Variant number;
};

struct CompileError {
    int number;
    std::string description;
    int line;
};

// Throws CompileError on text that cannot be split into tokens.
// Watches `limits` as it goes.
std::vector<Token> tokenize(std::string_view text, CallBudget& limits);

const char* compileErrorText(int number);

}  // namespace gorvik::vbs
