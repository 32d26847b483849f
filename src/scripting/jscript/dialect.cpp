#include <js/CallAndConstruct.h>
#include <js/Conversions.h>
#include <js/Exception.h>
#include <js/PropertyAndElement.h>
#include <jsfriendapi.h>

#include <cctype>
#include <cmath>
#include <set>
#include <string>

#include "scripting/jscript/jscript_bridge.h"

namespace gorvik::js102 {

namespace {

// The original a patched built-in calls, kept in its native slot 0.
bool callOriginal(JSContext* cx, const JS::CallArgs& args, const JS::HandleValueArray& list) {
    JS::RootedValue original(cx, js::GetFunctionNativeReserved(&args.callee(), 0));
    return JS::Call(cx, args.thisv(), original, list, args.rval());
}

bool allArgs(JSContext* cx, const JS::CallArgs& args) {
    JS::RootedValueVector list(cx);
    for (unsigned k = 0; k < args.length(); ++k)
        if (!list.append(args[k])) return false;
    return callOriginal(cx, args, list);
}

// getYear() (calling getFullYear): the full year from 2000 on (and before 1900), the year less
// 1900 in between.
bool getYear(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (!callOriginal(cx, args, JS::HandleValueArray::empty())) return false;
    const double year = args.rval().toNumber();
    if (year >= 1900 && year < 2000) args.rval().setNumber(year - 1900);
    return true;
}

// substr(start, length): a negative start counts as 0.
bool substr(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    double start = 0;
    if (!JS::ToNumber(cx, args.get(0), &start)) return false;
    JS::RootedValueArray<2> list(cx);
    list[0].setNumber(start > 0 ? start : 0.0);
    list[1].set(args.get(1));
    return callOriginal(cx, args, JS::HandleValueArray::subarray(list, 0, argc > 1 ? 2 : 1));
}

// toFixed(digits) rounds the decimal digits the number prints as:
// (0.95).toFixed(1) is "1.0", as 0.95 reads, not "0.9" as the binary value
// just below it would round. Halves round away from zero.
bool toFixed(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    // The original checks `this` and the digits, and serves every number
    // the decimal rounding does not change.
    if (!allArgs(cx, args)) return false;
    JS::RootedValue self(cx, args.thisv());
    double x = 0;
    if (self.isNumber()) x = self.toNumber();
    else if (!JS::ToNumber(cx, self, &x)) return false;
    double digits = 0;
    if (!JS::ToNumber(cx, args.get(0), &digits)) return false;
    const int d = std::isnan(digits) ? 0 : static_cast<int>(digits);
    if (!std::isfinite(x) || std::fabs(x) >= 1e21) return true;
    JS::RootedValue number(cx, JS::NumberValue(std::fabs(x)));
    JSString* printed = JS::ToString(cx, number);
    if (!printed) return false;
    const std::string s = latin1(cx, printed);
    if (s.find('e') != std::string::npos) return true;
    const size_t point = s.find('.');
    if (point == std::string::npos || s.size() - point - 1 <= static_cast<size_t>(d)) return true;
    // Digits kept, then round on the first one dropped.
    std::string kept = s.substr(0, point) + s.substr(point + 1, static_cast<size_t>(d));
    if (s[point + 1 + static_cast<size_t>(d)] >= '5') {
        size_t k = kept.size();
        while (k > 0 && kept[k - 1] == '9') kept[--k] = '0';
        if (k == 0) kept.insert(kept.begin(), '1');
        else ++kept[k - 1];
    }
    std::string out = kept.substr(0, kept.size() - static_cast<size_t>(d));
    if (d > 0) out += "." + kept.substr(kept.size() - static_cast<size_t>(d));
    if (x < 0) out.insert(out.begin(), '-');
    JSString* result = JS_NewStringCopyN(cx, out.data(), out.size());
    if (!result) return false;
    args.rval().setString(result);
    return true;
}

// sort(null) sorts as sort() does.
bool sort(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (argc >= 1 && args[0].isNull()) return callOriginal(cx, args, JS::HandleValueArray::empty());
    return allArgs(cx, args);
}

bool description(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (!args.thisv().isObject()) {
        args.rval().setUndefined();
        return true;
    }
    JS::RootedObject self(cx, &args.thisv().toObject());
    return JS_GetProperty(cx, self, "message", args.rval());
}

bool number(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    int n = 0;
    if (args.thisv().isObject()) {
        JS::RootedObject self(cx, &args.thisv().toObject());
        n = errorNumber(cx, self);
    }
    args.rval().setInt32(n);
    return true;
}

// Writing `number` or `description` makes an own property, as on any object.
bool setOwn(JSContext* cx, unsigned argc, JS::Value* vp, const char* name) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    if (!args.thisv().isObject()) return true;
    JS::RootedObject self(cx, &args.thisv().toObject());
    return JS_DefineProperty(cx, self, name, args.get(0), JSPROP_ENUMERATE);
}
bool setNumber(JSContext* cx, unsigned argc, JS::Value* vp) { return setOwn(cx, argc, vp, "number"); }
bool setDescription(JSContext* cx, unsigned argc, JS::Value* vp) { return setOwn(cx, argc, vp, "description"); }

bool scriptEngine(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JSString* s = JS_NewStringCopyZ(cx, "JScript");
    if (!s) return false;
    args.rval().setString(s);
    return true;
}
bool majorVersion(JSContext*, unsigned argc, JS::Value* vp) {
    JS::CallArgsFromVp(argc, vp).rval().setInt32(5);
    return true;
}
bool minorVersion(JSContext*, unsigned argc, JS::Value* vp) {
    JS::CallArgsFromVp(argc, vp).rval().setInt32(8);
    return true;
}
bool buildVersion(JSContext*, unsigned argc, JS::Value* vp) {
    JS::CallArgsFromVp(argc, vp).rval().setInt32(16384);
    return true;
}

// Puts `native` in the place of prototype method `name` of `ctor`; it calls
// the method `from` as it was.
bool patch(JSContext* cx, JS::HandleObject global, const char* ctor, const char* name, JSNative native,
           unsigned nargs, const char* from = nullptr) {
    JS::RootedValue value(cx);
    if (!JS_GetProperty(cx, global, ctor, &value) || !value.isObject()) return false;
    JS::RootedObject constructor(cx, &value.toObject());
    if (!JS_GetProperty(cx, constructor, "prototype", &value) || !value.isObject()) return false;
    JS::RootedObject proto(cx, &value.toObject());
    JS::RootedValue original(cx);
    if (!JS_GetProperty(cx, proto, from ? from : name, &original) || !original.isObject()) return false;
    JSFunction* f = js::NewFunctionWithReserved(cx, native, nargs, 0, name);
    if (!f) return false;
    JS::RootedObject fn(cx, JS_GetFunctionObject(f));
    js::SetFunctionNativeReserved(fn, 0, original);
    return JS_DefineProperty(cx, proto, name, fn, 0);
}

bool accessor(JSContext* cx, JS::HandleObject target, const char* name, JSNative get, JSNative set) {
    JSFunction* g = JS_NewFunction(cx, get, 0, 0, name);
    if (!g) return false;
    JS::RootedObject getter(cx, JS_GetFunctionObject(g));
    JSFunction* s = JS_NewFunction(cx, set, 1, 0, name);
    if (!s) return false;
    JS::RootedObject setter(cx, JS_GetFunctionObject(s));
    return JS_DefineProperty(cx, target, name, getter, setter, 0);
}

// The error numbers of a program's own errors (new Error(...)).
unsigned userErrorNumber = UINT_MAX;

}  // namespace

int errorNumber(JSContext* cx, JS::HandleObject error) {
    JSErrorReport* report = JS_ErrorFromException(cx, error);
    if (!report || report->errorNumber == userErrorNumber) return 0;
    // The old engine's numbers: 0x800A0000 and the error's code.
    auto code = [](int c) { return static_cast<int>(0x800A0000u + static_cast<unsigned>(c) - 0x100000000ull); };
    switch (report->exnType) {
    case JSEXN_TYPEERR: return code(5007);       // object expected
    case JSEXN_REFERENCEERR: return code(5009);  // undefined identifier
    case JSEXN_SYNTAXERR: return code(1002);     // syntax error
    case JSEXN_RANGEERR: return code(5029);      // out of range
    case JSEXN_URIERR: return code(5022);        // the URI to be decoded is not valid
    case JSEXN_INTERNALERR: return code(28);     // out of stack space
    default: return 0;
    }
}

bool installDialect(JSContext* cx, JS::HandleObject global) {
    JS::RootedValue value(cx);
    if (!JS_GetProperty(cx, global, "Error", &value) || !value.isObject()) return false;
    JS::RootedObject error(cx, &value.toObject());
    if (userErrorNumber == UINT_MAX) {
        JS::RootedObject made(cx);
        if (JS::Construct(cx, value, JS::HandleValueArray::empty(), &made)) {
            if (JSErrorReport* report = JS_ErrorFromException(cx, made)) userErrorNumber = report->errorNumber;
        }
    }
    if (!JS_GetProperty(cx, error, "prototype", &value) || !value.isObject()) return false;
    JS::RootedObject errorProto(cx, &value.toObject());
    return patch(cx, global, "Date", "getYear", getYear, 0, "getFullYear") && patch(cx, global, "String", "substr", substr, 2) &&
           patch(cx, global, "Number", "toFixed", toFixed, 1) && patch(cx, global, "Array", "sort", sort, 1) &&
           accessor(cx, errorProto, "number", number, setNumber) &&
           accessor(cx, errorProto, "description", description, setDescription) &&
           JS_DefineFunction(cx, global, "ScriptEngine", scriptEngine, 0, 0) &&
           JS_DefineFunction(cx, global, "ScriptEngineMajorVersion", majorVersion, 0, 0) &&
           JS_DefineFunction(cx, global, "ScriptEngineMinorVersion", minorVersion, 0, 0) &&
           JS_DefineFunction(cx, global, "ScriptEngineBuildVersion", buildVersion, 0, 0);
}

namespace {

bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// The value of a conditional-compilation variable in code; one made with
// @set is a global of the program's own under a prefixed name.
std::string variable(const std::string& name, const std::set<std::string>& made) {
    if (name == "_jscript" || name == "_win32" || name == "_x86") return "true";
    if (name == "_jscript_version") return "5.8";
    if (name == "_jscript_build") return "16384";
    if (made.count(name)) return "cc_" + name;
    return "NaN";  // an unknown variable
}

}  // namespace

std::string conditionalCompilation(std::string_view text) {
    if (text.find("@cc_on") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size() + 64);
    // Strings and ordinary comments pass unchanged; `/*@`, `@*/` and `//@`
    // open and close code; the @ words become plain code.
    size_t i = 0;
    const size_t n = text.size();
    std::set<std::string> made;
    while (i < n) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            const size_t start = i++;
            while (i < n && text[i] != c && text[i] != '\n') i += text[i] == '\\' ? 2 : 1;
            i = std::min(n, i + 1);
            out.append(text.substr(start, i - start));
        } else if (text.substr(i, 3) == "/*@" || text.substr(i, 3) == "//@") {
            // The @ of a word right after it is read next.
            const bool word = i + 3 < n && identChar(text[i + 3]);
            out += word ? "  " : "   ";
            i += word ? 2 : 3;
        } else if (text.substr(i, 3) == "@*/") {
            out += "   ";
            i += 3;
        } else if (text.substr(i, 2) == "/*") {
            const size_t end = text.find("*/", i + 2);
            const size_t stop = end == std::string_view::npos ? n : end + 2;
            out.append(text.substr(i, stop - i));
            i = stop;
        } else if (text.substr(i, 2) == "//") {
            const size_t end = text.find('\n', i);
            const size_t stop = end == std::string_view::npos ? n : end;
            out.append(text.substr(i, stop - i));
            i = stop;
        } else if (c == '@' && i + 1 < n && (identChar(text[i + 1]))) {
            size_t j = i + 1;
            while (j < n && identChar(text[j])) ++j;
            const std::string word(text.substr(i + 1, j - i - 1));
            i = j;
            if (word == "cc_on") out += "      ";
            else if (word == "if") out += "if";
            else if (word == "elif") out += "} else if";
            else if (word == "else") out += "} else {";
            else if (word == "end") out += "}";
            else if (word == "set") {
                // @set @x = value
                size_t k = i;
                while (k < n && (text[k] == ' ' || text[k] == '\t')) ++k;
                if (k < n && text[k] == '@') {
                    size_t e = k + 1;
                    while (e < n && identChar(text[e])) ++e;
                    made.insert(std::string(text.substr(k + 1, e - k - 1)));
                }
                out += "var";
            } else {
                out += variable(word, made);
            }
            // The condition of @if / @elif is followed by the opening brace.
            if (word == "if" || word == "elif") {
                size_t k = i;
                while (k < n && text[k] != '(' && text[k] != '\n') ++k;
                if (k < n && text[k] == '(') {
                    int depth = 0;
                    size_t m = k;
                    for (; m < n; ++m) {
                        if (text[m] == '(') ++depth;
                        else if (text[m] == ')' && --depth == 0) break;
                    }
                    std::string condition(text.substr(i, std::min(n, m + 1) - i));
                    // The @ words of the condition.
                    std::string plain;
                    for (size_t p = 0; p < condition.size(); ++p) {
                        if (condition[p] == '@') {
                            size_t q = p + 1;
                            while (q < condition.size() && identChar(condition[q])) ++q;
                            plain += variable(condition.substr(p + 1, q - p - 1), made);
                            p = q - 1;
                        } else {
                            plain += condition[p];
                        }
                    }
                    out += plain + " {";
                    i = std::min(n, m + 1);
                }
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace gorvik::js102
