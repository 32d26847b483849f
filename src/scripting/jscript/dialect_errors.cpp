// The numbers and texts an old JScript program reads from the errors the
// engine throws (e.number, e.description): one row per engine message.
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/friend/ErrorMessages.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "scripting/jscript/jscript_bridge.h"

namespace gorvik::js102 {

namespace {

// An engine message, its old number (the low word: the full number is
// 0x800A0000 plus it) and text; {0}, {1}, ... are the message's arguments.
// A null text keeps the engine's own message.
struct Row {
    // Engine message name, matched exactly against the report's errorMessageName; the rows made by
    // incompatible() leave it empty.
    const char* name;
    // Low word only; fullNumber turns it into the number a script sees, and rows may share a
    // number (5007 covers every "object expected" case).
    int code;
    // May hold {0}, {1}, ... which fill() replaces with the arguments argumentsOf() pulled from
    // the engine's message.
    const char* text;
};

// Texts shared by several rows and by oldError's own cases, so those spellings stay identical.
constexpr const char* objectExpected = "Object expected";
constexpr const char* noSuchMember = "Object doesn't support this property or method";
constexpr const char* functionExpected = "Function expected";

// Searched in order by oldError and the first name match wins. The name is compared, not the
// engine's error number, so rows naming messages the engine lacks simply never match.
const Row rows[] = {
    // Names and members.
    {"JSMSG_NOT_DEFINED", 5009, "'{0}' is undefined"},
    {"JSMSG_UNEXPECTED_TYPE", 5007, "'{0}' is null or not an object"},
    {"JSMSG_PROPERTY_FAIL", 5007, "'{1}' is null or not an object"},
    {"JSMSG_PROPERTY_FAIL_EXPR", 5007, "'{1}' is null or not an object"},
    {"JSMSG_OBJECT_REQUIRED", 5007, objectExpected},
    {"JSMSG_OBJECT_REQUIRED_ARG", 5007, objectExpected},
    {"JSMSG_OBJECT_REQUIRED_PROP_DESC", 5007, objectExpected},
    {"JSMSG_NOT_OBJORNULL", 5007, objectExpected},
    {"JSMSG_IN_NOT_OBJECT", 5007, objectExpected},
    {"JSMSG_IN_STRING", 5007, objectExpected},
    {"JSMSG_CANT_CONVERT_TO", 5007, objectExpected},
    // Calls (JSMSG_NOT_FUNCTION is told apart below).
    {"JSMSG_NOT_CONSTRUCTOR", 445, "Object doesn't support this action"},
    {"JSMSG_BAD_INSTANCEOF_RHS", 5002, functionExpected},
    // Numbers, arrays, URIs, the stack and memory.
    {"JSMSG_BAD_ARRAY_LENGTH", 5029, "Array length must be a finite positive integer"},
    {"JSMSG_PRECISION_RANGE", 5027, "The precision is out of range"},
    {"JSMSG_BAD_RADIX", 5, "Invalid procedure call or argument"},
    {"JSMSG_BAD_URI", 5025, "The URI to be decoded is not a valid encoding"},
    {"JSMSG_OVER_RECURSED", 28, "Out of stack space"},
    {"JSMSG_OUT_OF_MEMORY", 7, "Out of memory"},
    {"JSMSG_ALLOC_OVERFLOW", 7, "Out of memory"},
    // Assignments the language forbids.
    {"JSMSG_BAD_LEFTSIDE_OF_ASS", 5008, "Illegal assignment"},
    {"JSMSG_BAD_INCOP_OPERAND", 5008, "Illegal assignment"},
    // Syntax errors (eval, new Function): words and statements.
    {"JSMSG_EOL_BEFORE_END_OF_STRING", 1015, "Unterminated string constant"},
    {"JSMSG_EOF_BEFORE_END_OF_LITERAL", 1015, "Unterminated string constant"},
    {"JSMSG_EOF_IN_ESCAPE_IN_LITERAL", 1015, "Unterminated string constant"},
    {"JSMSG_MISSING_PRIVATE_NAME", 1014, "Invalid character"},
    {"JSMSG_UNTERMINATED_COMMENT", 1016, "Unterminated comment"},
    {"JSMSG_ILLEGAL_CHARACTER", 1014, "Invalid character"},
    {"JSMSG_MISSING_HEXDIGITS", 1023, "Expected hexadecimal digit"},
    {"JSMSG_BAD_RETURN_OR_YIELD", 1018, "'return' statement outside of function"},
    {"JSMSG_TOUGH_BREAK", 1019, "Can't have 'break' outside of loop"},
    {"JSMSG_BAD_CONTINUE", 1020, "Can't have 'continue' outside of loop"},
    {"JSMSG_WHILE_AFTER_DO", 1024, "Expected 'while'"},
    {"JSMSG_DUPLICATE_LABEL", 1025, "Label redefined"},
    {"JSMSG_LABEL_NOT_FOUND", 1026, "Label not found"},
    {"JSMSG_TOO_MANY_DEFAULTS", 1027, "'default' can only appear once in a 'switch' statement"},
    {"JSMSG_CATCH_OR_FINALLY", 1033, "Expected 'catch'"},
    {"JSMSG_LINE_BREAK_AFTER_THROW", 1035, "Throw must be followed by an expression on the same source line"},
    {"JSMSG_MISSING_EXPR_AFTER_THROW", 1035, "Throw must be followed by an expression on the same source line"},
    {"JSMSG_NO_VARIABLE_NAME", 1010, "Expected identifier"},
    {"JSMSG_MISSING_FORMAL", 1010, "Expected identifier"},
    {"JSMSG_NAME_AFTER_DOT", 1010, "Expected identifier"},
    {"JSMSG_CATCH_IDENTIFIER", 1010, "Expected identifier"},
    {"JSMSG_NO_BINDING_NAME", 1010, "Expected identifier"},
    // Regular expressions.
    {"JSMSG_UNTERMINATED_REGEXP", 5017, "Syntax error in regular expression"},
    {"JSMSG_BAD_REGEXP_FLAG", 5017, "Syntax error in regular expression"},
    {"JSMSG_NOTHING_TO_REPEAT", 5018, "Unexpected quantifier"},
    {"JSMSG_UNTERM_CLASS", 5019, "Expected ']' in regular expression"},
    {"JSMSG_MISSING_PAREN", 5020, "Expected ')' in regular expression"},
    {"JSMSG_BAD_CLASS_RANGE", 5021, "Invalid range in character set"},
    // Errors of the game's own members.
    {"GorvikReferenceError", 5008, nullptr},
};

// A missing punctuator, as "missing X ..." and "expected X, got ..." name it.
struct Expected {
    // The character after "missing " or inside the quotes of an unexpected-token argument;
    // oldError compares it against 0 when neither was found, which no entry matches.
    char mark;
    int code;
    const char* text;
};
// Consulted only for engine syntax errors that no row names.
const Expected expected[] = {
    {';', 1004, "Expected ';'"}, {'(', 1005, "Expected '('"}, {')', 1006, "Expected ')'"},
    {']', 1007, "Expected ']'"}, {'{', 1008, "Expected '{'"}, {'}', 1009, "Expected '}'"},
    {':', 1003, "Expected ':'"}, {'=', 1011, "Expected '='"},
};

// The old engine's number of a kind of error the table does not name.
int codeOfKind(int exnType) {
    // Fallback when neither the special cases nor the table know the message. Kinds not listed
    // give 0, which fullNumber keeps as number 0.
    switch (exnType) {
    case JSEXN_TYPEERR: return 5007;
    case JSEXN_REFERENCEERR: return 5009;
    case JSEXN_SYNTAXERR: return 1002;
    case JSEXN_RANGEERR: return 5029;
    case JSEXN_URIERR: return 5022;
    case JSEXN_INTERNALERR: return 28;
    default: return 0;
    }
}

// Builds the negative 32-bit number old scripts compare against: 5009 gives 0x800A1391, read as
// int -2146823279. Code 0 stays 0 instead of becoming 0x800A0000.
int fullNumber(int code) { return code == 0 ? 0 : static_cast<int>(0x800A0000u + static_cast<unsigned>(code) - 0x100000000ull); }

// The arguments of `message`, made from `format` ("{0} is {1}").
std::vector<std::string> argumentsOf(std::string_view format, std::string_view message) {
    // Splits the format into literal runs and placeholders, checking each literal against the
    // message and cutting an argument where the next literal begins. For "{0} is not defined" and
    // "x is not defined" the leading literal is empty, the argument runs to " is not defined", and
    // the result is ["x"].
    std::vector<std::string> args;
    size_t f = 0, m = 0;
    while (f < format.size()) {
        const size_t open = format.find('{', f);
        const std::string_view literal = format.substr(f, open == std::string_view::npos ? std::string_view::npos : open - f);
        // On a mismatch the arguments found so far are returned, so a message that departs from
        // its format yields fewer arguments and arg() fills the rest with empty strings.
        if (message.substr(m, literal.size()) != literal) return args;
        m += literal.size();
        if (open == std::string_view::npos) break;
        const size_t close = format.find('}', open);
        if (close == std::string_view::npos) break;
        f = close + 1;
        // The argument runs to the next literal text (or the end).
        const size_t nextOpen = format.find('{', f);
        const std::string_view next = format.substr(f, nextOpen == std::string_view::npos ? std::string_view::npos : nextOpen - f);
        // A placeholder at the end of the format takes the rest of the message. Otherwise the
        // first occurrence of the next literal ends it, so an argument containing that literal is
        // cut short.
        const size_t end = next.empty() ? message.size() : message.find(next, m);
        if (end == std::string_view::npos) return args;
        args.emplace_back(message.substr(m, end - m));
        m = end;
    }
    return args;
}

// Replaces only single-digit placeholders {0}..{9}. One with no matching argument becomes empty
// text, so "'{1}' is null or not an object" with one argument gives "'' is null or not an object".
std::string fill(std::string_view text, const std::vector<std::string>& args) {
    std::string out;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '{' && k + 2 < text.size() && text[k + 2] == '}' && text[k + 1] >= '0' && text[k + 1] <= '9') {
            const size_t n = static_cast<size_t>(text[k + 1] - '0');
            if (n < args.size()) out += args[n];
            k += 2;
        } else {
            out += text[k];
        }
    }
    return out;
}

// An error of a built-in called on the wrong kind of object
// ("Date.prototype.getTime called on incompatible ...").
Row incompatible(const std::string& kind) {
    // Keyed by the type named in the engine's message; any other name, including empty, gets the
    // generic 5014 text.
    if (kind == "Date") return {"", 5006, "Date object expected"};
    if (kind == "RegExp") return {"", 5016, "Regular Expression object expected"};
    if (kind == "Number") return {"", 5001, "Number expected"};
    if (kind == "String") return {"", 5005, "String expected"};
    if (kind == "Boolean") return {"", 5010, "Boolean expected"};
    if (kind == "Function") return {"", 5002, functionExpected};
    return {"", 5014, "JScript object expected"};
}

}  // namespace

// Returns nothing when there is no error report or when the report carries userError, so such
// errors keep their own number and text.
std::optional<OldError> oldError(JSContext* cx, JS::HandleObject error, unsigned userError) {
    JSErrorReport* report = JS_ErrorFromException(cx, error);
    if (!report || report->errorNumber == userError) return std::nullopt;
    const char* name = report->errorMessageName ? report->errorMessageName : "";
    // A null pointer from c_str is treated as an empty message.
    const char* text = report->message().c_str();
    const std::string message = text ? text : "";
    // Only engine messages have a format to parse. Other names, such as the game's own, keep no
    // arguments and fall through to the table or the kind.
    const bool engine = std::strncmp(name, "JSMSG_", 6) == 0;
    std::vector<std::string> args;
    if (engine) {
        if (const JSErrorFormatString* f = js::GetErrorMessage(nullptr, report->errorNumber); f && f->format)
            args = argumentsOf(f->format, message);
    }
    auto arg = [&](size_t n) { return n < args.size() ? args[n] : std::string(); };
    const auto made = [](int code, std::string description) {
        return OldError{fullNumber(code), std::move(description)};
    };
    // Decided here rather than by the table because the number depends on the callee text: "a.b"
    // or "a[0]" gives 438, a plain name such as "f" gives 5002.
    if (std::strcmp(name, "JSMSG_NOT_FUNCTION") == 0) {
        // A member that is not there, or a name that holds no function.
        const std::string callee = arg(0);
        if (callee.find_first_of(".[") != std::string::npos) return made(438, noSuchMember);
        return made(5002, functionExpected);
    }
    if (std::strcmp(name, "JSMSG_INCOMPATIBLE_PROTO") == 0 || std::strcmp(name, "JSMSG_INCOMPATIBLE_PROTO2") == 0) {
        const Row e = incompatible(arg(0));
        return made(e.code, e.text);
    }
    if (std::strcmp(name, "JSMSG_INCOMPATIBLE_METHOD") == 0) {
        // "exec method called on incompatible Object": the method names it.
        const std::string method = arg(0);
        // Only exec, test and compile map to the RegExp text (5016); any other method gets the
        // generic 5014.
        const Row e = incompatible(method == "exec" || method == "test" || method == "compile" ? "RegExp" : "");
        return made(e.code, e.text);
    }
    for (const Row& row : rows)
        if (std::strcmp(row.name, name) == 0) return made(row.code, row.text ? fill(row.text, args) : message);
    if (engine && report->exnType == JSEXN_SYNTAXERR) {
        // "missing ; before statement", "expected ')', got ..."
        std::string_view m = message;
        char mark = 0;
        // "missing ; before statement" yields ';' at index 8, hence 1004 "Expected ';'".
        if (m.rfind("missing ", 0) == 0 && m.size() > 8) mark = m[8];
        else if (std::strcmp(name, "JSMSG_UNEXPECTED_TOKEN") == 0) {
            const std::string what = arg(0);
            // An argument like "')'" gives ')', hence 1006. A shorter or unquoted argument leaves
            // the mark at 0 unless it mentions an identifier or a name.
            if (what.size() >= 3 && what.front() == '\'') mark = what[1];
            else if (what.find("identifier") != std::string::npos || what.find("name") != std::string::npos)
                return made(1010, "Expected identifier");
        }
        for (const Expected& e : expected)
            if (e.mark == mark) return made(e.code, e.text);
        // Any punctuator not in the list, or no mark found, ends in the generic syntax error.
        return made(1002, "Syntax error");
    }
    // Unlisted messages keep the engine's text and take their number from the error's kind alone.
    return made(codeOfKind(report->exnType), message);
}

}  // namespace gorvik::js102
