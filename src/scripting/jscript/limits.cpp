// The bound on the work of one call into a built-in. The engine checks its
// interrupt only between a program's steps: a built-in runs to its end, and
// whatever it allocates is taken before the watchdog can look. So the
// program's global is cut down to the dialect's built-ins, and the built-ins
// that read or make long strings are put behind a native guard that applies
// the robot's string cap before the original runs:
//   - no string longer than the cap is read (a rope is only turned into one
//     piece of memory, "flattened", by the code that reads its characters);
//   - a result that would be longer than the cap is refused: the guard works
//     out its length (or a bound on it) from the arguments first;
//   - searches for long patterns run in linear time here, not in the
//     engine's own loop, which compares the whole pattern at every place;
//   - JSON text nested deeper than JScriptHost::maxJsonDepth is refused before parsing.
// Every refusal is a RangeError the program can catch.
#include <js/Array.h>
#include <js/BigInt.h>
#include <js/CallAndConstruct.h>
#include <js/Conversions.h>
#include <js/Id.h>
#include <js/Object.h>
#include <js/PropertyAndElement.h>
#include <js/RegExp.h>
#include <js/String.h>
#include <js/Symbol.h>
#include <jsfriendapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "scripting/jscript/jscript_bridge.h"
#include "scripting/jscript/jscript_host.h"

namespace gorvik::js102 {

namespace {

// What a guard does with `this` and its arguments, and what else it checks.
enum class Rule {
    Plain,       // `this` and the text arguments within the cap
    Repeat,      // length of `this` times the count
    Pad,         // the target length
    Concat,      // the sum of the parts
    Replace,     // one match replaced; a replacement function's results counted
    ReplaceAll,  // every match replaced
    IndexOf,     // linear search, first match from a position
    LastIndexOf, // linear search, last match up to a position
    Includes,    // linear search, any match from a position
    JsonParse,   // the nesting of the text
    Join,        // the elements and separators joined
    RegExpText,  // a RegExp method: its first argument is the text
};

// One guarded built-in. `args` says, per argument: 'S' text (converted
// here, checked, undefined passed on), 'T' text (undefined too), 'P' a pattern (text unless an object that matches by
// itself), 'R' a replacement (text, or a function whose results are
// counted), 'N' a number (converted here), '-' passed on as it is.
struct Guarded {
    const char* holder;  // "String.prototype", "JSON", "" for the global
    const char* name;    // nullptr: the well-known symbol `symbol`
    JS::SymbolCode symbol;
    const char* args;
    Rule rule;
};

constexpr JS::SymbolCode noSymbol = JS::SymbolCode::iterator;

constexpr Guarded guarded[] = {
    {"String.prototype", "repeat", noSymbol, "N", Rule::Repeat},
    {"String.prototype", "padStart", noSymbol, "NS", Rule::Pad},
    {"String.prototype", "padEnd", noSymbol, "NS", Rule::Pad},
    {"String.prototype", "concat", noSymbol, "", Rule::Concat},
    {"String.prototype", "replace", noSymbol, "PR", Rule::Replace},
    {"String.prototype", "replaceAll", noSymbol, "PR", Rule::ReplaceAll},
    {"String.prototype", "indexOf", noSymbol, "S-", Rule::IndexOf},
    {"String.prototype", "lastIndexOf", noSymbol, "S-", Rule::LastIndexOf},
    {"String.prototype", "includes", noSymbol, "P-", Rule::Includes},
    {"String.prototype", "split", noSymbol, "P-", Rule::Plain},
    {"String.prototype", "match", noSymbol, "P", Rule::Plain},
    {"String.prototype", "matchAll", noSymbol, "P", Rule::Plain},
    {"String.prototype", "search", noSymbol, "P", Rule::Plain},
    {"String.prototype", "startsWith", noSymbol, "P-", Rule::Plain},
    {"String.prototype", "endsWith", noSymbol, "P-", Rule::Plain},
    {"String.prototype", "normalize", noSymbol, "-", Rule::Plain},
    {"String.prototype", "localeCompare", noSymbol, "S", Rule::Plain},
    {"String.prototype", "toUpperCase", noSymbol, "", Rule::Plain},
    {"String.prototype", "toLowerCase", noSymbol, "", Rule::Plain},
    {"String.prototype", "toLocaleUpperCase", noSymbol, "", Rule::Plain},
    {"String.prototype", "toLocaleLowerCase", noSymbol, "", Rule::Plain},
    {"String.prototype", "trim", noSymbol, "", Rule::Plain},
    {"String.prototype", "trimStart", noSymbol, "", Rule::Plain},
    {"String.prototype", "trimEnd", noSymbol, "", Rule::Plain},
    {"String.prototype", "charAt", noSymbol, "-", Rule::Plain},
    {"String.prototype", "charCodeAt", noSymbol, "-", Rule::Plain},
    {"String.prototype", "codePointAt", noSymbol, "-", Rule::Plain},
    {"String.prototype", "at", noSymbol, "-", Rule::Plain},
    {"String.prototype", "substring", noSymbol, "--", Rule::Plain},
    {"String.prototype", "substr", noSymbol, "--", Rule::Plain},
    {"String.prototype", "slice", noSymbol, "--", Rule::Plain},
    {"String.prototype", "anchor", noSymbol, "S", Rule::Plain},
    {"String.prototype", "link", noSymbol, "S", Rule::Plain},
    {"String.prototype", "fontcolor", noSymbol, "S", Rule::Plain},
    {"String.prototype", "fontsize", noSymbol, "S", Rule::Plain},
    {"RegExp.prototype", "exec", noSymbol, "S", Rule::RegExpText},
    {"RegExp.prototype", "test", noSymbol, "S", Rule::RegExpText},
    {"RegExp.prototype", nullptr, JS::SymbolCode::match, "S", Rule::RegExpText},
    {"RegExp.prototype", nullptr, JS::SymbolCode::matchAll, "S", Rule::RegExpText},
    {"RegExp.prototype", nullptr, JS::SymbolCode::replace, "SR", Rule::RegExpText},
    {"RegExp.prototype", nullptr, JS::SymbolCode::search, "S", Rule::RegExpText},
    {"RegExp.prototype", nullptr, JS::SymbolCode::split, "S-", Rule::RegExpText},
    {"JSON", "parse", noSymbol, "S-", Rule::JsonParse},
    {"Array.prototype", "join", noSymbol, "S", Rule::Join},
    {"", "escape", noSymbol, "S", Rule::Plain},
    {"", "unescape", noSymbol, "S", Rule::Plain},
    {"", "encodeURI", noSymbol, "S", Rule::Plain},
    {"", "encodeURIComponent", noSymbol, "S", Rule::Plain},
    {"", "decodeURI", noSymbol, "S", Rule::Plain},
    {"", "decodeURIComponent", noSymbol, "S", Rule::Plain},
    {"", "parseInt", noSymbol, "S-", Rule::Plain},
    {"", "parseFloat", noSymbol, "S", Rule::Plain},
};

// The built-ins the dialect never had. Each is either a way to take memory
// in one native call (array buffers), work without an end inside one call
// (conversions of big integers), or program code run by the engine where no
// program expects it (proxies' traps); weak references and the locale
// services make a robot's behaviour depend on the collector or the machine.
constexpr const char* removed[] = {
    "BigInt",        "ArrayBuffer",    "DataView",      "Int8Array",         "Uint8Array",
    "Uint8ClampedArray", "Int16Array", "Uint16Array",   "Int32Array",        "Uint32Array",
    "Float32Array",  "Float64Array",   "BigInt64Array", "BigUint64Array",    "Proxy",
    "Reflect",       "WeakRef",        "FinalizationRegistry", "Atomics",    "SharedArrayBuffer",
    "WebAssembly",   "Intl",
};

constexpr size_t originalSlot = 0, ruleSlot = 1;
// A counted replacement function: the program's function and the
// characters its results came to so far.
constexpr size_t functionSlot = 0, countSlot = 1;

StringCap capOf = nullptr;

size_t cap(JSContext* cx) { return stringCap(cx); }

}  // namespace

size_t stringCap(JSContext* cx) { return capOf ? capOf(cx) : size_t(JS::MaxStringLength); }

bool tooLong(JSContext* cx, double length, size_t limit) {
    char text[160];
    std::snprintf(text, sizeof text, "String too long: %.0f characters, a robot's strings hold at most %zu", length,
                  limit);
    raise(cx, JSEXN_RANGEERR, text);
    return false;
}

namespace {

// ToString of `v`, refused past the cap before anything reads its characters.
bool text(JSContext* cx, JS::HandleValue v, JS::MutableHandleString out) {
    JSString* s = JS::ToString(cx, v);
    if (!s) return false;
    out.set(s);
    const size_t limit = cap(cx);
    if (JS_GetStringLength(s) > limit) return tooLong(cx, static_cast<double>(JS_GetStringLength(s)), limit);
    return true;
}

// An object that matches by itself (a RegExp, or one with the method the
// string method hands over to) is passed on; any other value is text.
bool matchesByItself(JSContext* cx, JS::HandleObject o, bool& yes) {
    yes = false;
    bool isRegExp = false;
    if (!JS::ObjectIsRegExp(cx, o, &isRegExp)) return false;
    if (isRegExp) {
        yes = true;
        return true;
    }
    for (JS::SymbolCode code : {JS::SymbolCode::match, JS::SymbolCode::matchAll, JS::SymbolCode::replace,
                                JS::SymbolCode::search, JS::SymbolCode::split}) {
        JS::RootedId id(cx, JS::GetWellKnownSymbolKey(cx, code));
        bool has = false;
        if (!JS_HasPropertyById(cx, o, id, &has)) return false;
        if (has) {
            yes = true;
            return true;
        }
    }
    return false;
}

std::u16string chars(JSContext* cx, JSString* s) {
    std::u16string out(JS_GetStringLength(s), u'\0');
    if (!JS_CopyStringChars(cx, mozilla::Range<char16_t>(out.data(), out.size()), s)) return {};
    return out;
}

// The first place at or after `from` where `pattern` occurs in `text` (read
// through the accessors), by Knuth, Morris and Pratt: at most 2n
// comparisons. -1 when there is none.
template <typename Text, typename Pattern>
long long firstMatch(Text at, size_t n, Pattern pat, size_t m, size_t from) {
    if (m == 0) return from <= n ? static_cast<long long>(from) : -1;
    std::vector<size_t> border(m, 0);
    for (size_t i = 1, k = 0; i < m; ++i) {
        while (k > 0 && pat(i) != pat(k)) k = border[k - 1];
        if (pat(i) == pat(k)) ++k;
        border[i] = k;
    }
    for (size_t i = from, k = 0; i < n; ++i) {
        while (k > 0 && at(i) != pat(k)) k = border[k - 1];
        if (at(i) == pat(k)) ++k;
        if (k == m) return static_cast<long long>(i + 1 - m);
    }
    return -1;
}

// A search the engine's own loop would take longer for than n + m steps by
// a fair margin: the pattern is long.
constexpr size_t quickPattern = 8;

long long findFrom(const std::u16string& s, const std::u16string& p, size_t from) {
    return firstMatch([&](size_t i) { return s[i]; }, s.size(), [&](size_t i) { return p[i]; }, p.size(), from);
}

// The last place at or before `upTo`: the first one in both read backwards.
long long lastMatch(const std::u16string& s, const std::u16string& p, size_t upTo) {
    const size_t n = s.size(), m = p.size();
    if (m > n) return -1;
    const size_t start = std::min(upTo, n - m);
    const long long r = firstMatch([&](size_t i) { return s[n - 1 - i]; }, n, [&](size_t i) { return p[m - 1 - i]; },
                                   m, n - m - start);
    return r < 0 ? -1 : static_cast<long long>(n - m) - r;
}

double integerOf(double d) {
    if (std::isnan(d)) return 0;
    return std::trunc(d);
}

// indexOf, lastIndexOf and includes with a pattern longer than quickPattern.
bool linearSearch(JSContext* cx, Rule rule, JS::HandleString self, JS::HandleString pattern, JS::HandleValue position,
                  JS::MutableHandleValue rval) {
    const size_t n = JS_GetStringLength(self);
    double pos = 0;
    if (!JS::ToNumber(cx, position, &pos)) return false;
    const std::u16string s = chars(cx, self), p = chars(cx, pattern);
    if (s.size() != n || p.size() != JS_GetStringLength(pattern)) return false;
    if (rule == Rule::LastIndexOf) {
        const double upTo = std::isnan(pos) ? static_cast<double>(n) : std::clamp(integerOf(pos), 0.0, double(n));
        rval.setNumber(static_cast<double>(lastMatch(s, p, static_cast<size_t>(upTo))));
        return true;
    }
    const size_t from = static_cast<size_t>(std::clamp(integerOf(pos), 0.0, double(n)));
    const long long at = findFrom(s, p, from);
    if (rule == Rule::Includes) rval.setBoolean(at >= 0);
    else rval.setNumber(static_cast<double>(at));
    return true;
}

// How often `pattern` occurs in `self` without overlapping, counted as
// replaceAll finds them (an empty pattern matches at every place).
size_t occurrences(const std::u16string& s, const std::u16string& p) {
    if (p.empty()) return s.size() + 1;
    size_t count = 0;
    for (long long at = findFrom(s, p, 0); at >= 0; at = findFrom(s, p, static_cast<size_t>(at) + p.size())) ++count;
    return count;
}

// The characters one use of replacement `r` may come to: each $ pattern may
// stand for the whole text.
double expansion(const std::u16string& r, size_t textLength) {
    double out = static_cast<double>(r.size());
    for (char16_t c : r)
        if (c == u'$') out += static_cast<double>(textLength);
    return out;
}

// A replacement function's stand-in: calls the program's function, turns
// its result into text within the cap, and counts the characters of all
// results, refusing once they pass the cap.
bool countedReplacement(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JSObject* self = &args.callee();
    JS::RootedValue function(cx, js::GetFunctionNativeReserved(self, functionSlot));
    JS::RootedValueVector list(cx);
    for (unsigned k = 0; k < args.length(); ++k)
        if (!list.append(args[k])) return false;
    JS::RootedValue result(cx);
    if (!JS::Call(cx, JS::UndefinedHandleValue, function, list, &result)) return false;
    JS::RootedString s(cx);
    if (!text(cx, result, &s)) return false;
    const double total = js::GetFunctionNativeReserved(self, countSlot).toNumber() + JS_GetStringLength(s);
    if (total > static_cast<double>(cap(cx))) return tooLong(cx, total, cap(cx));
    js::SetFunctionNativeReserved(self, countSlot, JS::NumberValue(total));
    args.rval().setString(s);
    return true;
}

bool counted(JSContext* cx, JS::HandleObject function, JS::MutableHandleValue out) {
    JSFunction* f = js::NewFunctionWithReserved(cx, countedReplacement, 0, 0, nullptr);
    if (!f) return false;
    JSObject* o = JS_GetFunctionObject(f);
    js::SetFunctionNativeReserved(o, functionSlot, JS::ObjectValue(*function));
    js::SetFunctionNativeReserved(o, countSlot, JS::NumberValue(0));
    out.setObject(*o);
    return true;
}

// The deepest nesting of arrays and objects in JSON text, strings skipped.
size_t jsonDepth(const std::u16string& t) {
    size_t depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < t.size(); ++i) {
        const char16_t c = t[i];
        if (inString) {
            if (c == u'\\') ++i;
            else if (c == u'"') inString = false;
        } else if (c == u'"') {
            inString = true;
        } else if (c == u'[' || c == u'{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == u']' || c == u'}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// The characters Array.prototype.join would make, and the elements it would
// visit: both within the cap. Elements that are not text are counted by
// what their conversion may at least add (nothing); the separators alone
// bound the rest.
bool checkJoin(JSContext* cx, JS::HandleValue self, JS::HandleValue separator) {
    if (!self.isObject()) return true;
    JS::RootedObject array(cx, &self.toObject());
    JS::RootedValue lengthValue(cx);
    if (!JS_GetProperty(cx, array, "length", &lengthValue)) return false;
    double length = 0;
    if (!JS::ToNumber(cx, lengthValue, &length)) return false;
    length = std::max(0.0, integerOf(length));
    const size_t limit = cap(cx);
    if (length > static_cast<double>(limit)) return tooLong(cx, length, limit);
    const double sep = separator.isString() ? static_cast<double>(JS_GetStringLength(separator.toString())) : 1.0;
    double total = length > 0 ? (length - 1) * sep : 0;
    if (total > static_cast<double>(limit)) return tooLong(cx, total, limit);
    bool isArray = false;
    if (!JS::IsArrayObject(cx, array, &isArray) || !isArray) return true;
    JS::RootedValue item(cx);
    // Only an array's own elements: a getter would run twice.
    JS::RootedId id(cx);
    for (uint32_t k = 0; k < static_cast<uint32_t>(length); ++k) {
        id = JS::PropertyKey::Int(static_cast<int32_t>(k));
        JS::Rooted<mozilla::Maybe<JS::PropertyDescriptor>> desc(cx);
        if (!JS_GetOwnPropertyDescriptorById(cx, array, id, &desc)) return false;
        if (desc.isNothing() || !desc->isDataDescriptor() || !desc->value().isString()) continue;
        total += static_cast<double>(JS_GetStringLength(desc->value().toString()));
        if (total > static_cast<double>(limit)) return tooLong(cx, total, limit);
    }
    return true;
}

bool guard(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JSObject* callee = &args.callee();
    JS::RootedValue original(cx, js::GetFunctionNativeReserved(callee, originalSlot));
    const Guarded& g = guarded[js::GetFunctionNativeReserved(callee, ruleSlot).toInt32()];
    const size_t limit = cap(cx);
    JS::RootedValue self(cx, args.thisv());
    JS::RootedString selfText(cx);
    const bool stringMethod = std::string_view(g.holder) == "String.prototype";
    // null and undefined: the original says what is wrong.
    if (stringMethod && !self.isNullOrUndefined()) {
        if (!text(cx, self, &selfText)) return false;
        self.setString(selfText);
    }
    JS::RootedValueVector list(cx);
    if (!list.resize(argc)) return false;
    JS::RootedString s(cx);
    JS::RootedObject o(cx);
    double numbers[2] = {0, 0};
    JS::RootedString firstText(cx), replacementText(cx);
    bool replacementCalled = false, patternIsText = false;
    for (unsigned k = 0; k < argc; ++k) {
        list[k].set(args[k]);
        const char kind = k < std::char_traits<char>::length(g.args) ? g.args[k] : (g.rule == Rule::Concat ? 'T' : '-');
        if (kind == 'N') {
            double d = 0;
            if (!JS::ToNumber(cx, args[k], &d)) return false;
            list[k].setNumber(d);
            if (k < 2) numbers[k] = d;
        } else if (kind == 'T' || (kind == 'S' && !args[k].isUndefined())) {
            if (!text(cx, args[k], &s)) return false;
            list[k].setString(s);
            if (k == 0) firstText = s;
        } else if (kind == 'P' && !args[k].isNullOrUndefined()) {
            bool itself = false;
            if (args[k].isObject()) {
                o = &args[k].toObject();
                if (!matchesByItself(cx, o, itself)) return false;
            }
            if (!itself) {
                if (!text(cx, args[k], &s)) return false;
                list[k].setString(s);
                if (k == 0) {
                    firstText = s;
                    patternIsText = true;
                }
            }
        } else if (kind == 'R') {
            if (args[k].isObject() && JS::IsCallable(&args[k].toObject())) {
                o = &args[k].toObject();
                if (!counted(cx, o, list[k])) return false;
                replacementCalled = true;
            } else {
                if (!text(cx, args[k], &s)) return false;
                list[k].setString(s);
                replacementText = s;
            }
        }
    }
    const double n = selfText ? static_cast<double>(JS_GetStringLength(selfText)) : 0;
    double result = 0;  // the longest the result may come to
    switch (g.rule) {
    case Rule::Repeat: {
        const double count = integerOf(argc > 0 ? numbers[0] : 0);
        if (count >= 0 && std::isfinite(count)) result = n * count;
        break;
    }
    case Rule::Pad:
        result = argc > 0 ? integerOf(numbers[0]) : 0;
        break;
    case Rule::Concat:
        result = n;
        for (unsigned k = 0; k < argc; ++k) result += JS_GetStringLength(list[k].toString());
        break;
    case Rule::Replace:
    case Rule::ReplaceAll:
        if (replacementText && !replacementCalled) {
            const std::u16string r = chars(cx, replacementText);
            double matches = n + 1;  // a RegExp may match at every place
            if (patternIsText) {
                const std::u16string t = chars(cx, selfText), p = chars(cx, firstText);
                matches = g.rule == Rule::Replace ? (findFrom(t, p, 0) >= 0 ? 1 : 0) : static_cast<double>(occurrences(t, p));
            }
            result = n + matches * expansion(r, static_cast<size_t>(n));
        }
        break;
    case Rule::IndexOf:
    case Rule::LastIndexOf:
    case Rule::Includes:
        if (selfText && firstText && JS_GetStringLength(firstText) > quickPattern)
            return linearSearch(cx, g.rule, selfText, firstText, args.get(1), args.rval());
        break;
    case Rule::JsonParse:
        if (firstText && jsonDepth(chars(cx, firstText)) > JScriptHost::maxJsonDepth) {
            raise(cx, JSEXN_RANGEERR, "JSON text nested too deeply (more than " + std::to_string(JScriptHost::maxJsonDepth) + " levels)");
            return false;
        }
        break;
    case Rule::Join:
        if (!checkJoin(cx, self, argc > 0 ? JS::HandleValue(list[0]) : JS::UndefinedHandleValue)) return false;
        break;
    case Rule::Plain:
    case Rule::RegExpText:
        break;
    }
    if (result > static_cast<double>(limit)) return tooLong(cx, result, limit);
    return JS::Call(cx, self, original, list, args.rval());
}

bool holderOf(JSContext* cx, JS::HandleObject global, const char* holder, JS::MutableHandleObject out) {
    out.set(global);
    std::string path(holder);
    JS::RootedValue v(cx);
    for (size_t start = 0; start < path.size();) {
        size_t dot = path.find('.', start);
        if (dot == std::string::npos) dot = path.size();
        const std::string part = path.substr(start, dot - start);
        if (!JS_GetProperty(cx, out, part.c_str(), &v) || !v.isObject()) return false;
        out.set(&v.toObject());
        start = dot + 1;
    }
    return true;
}

bool install(JSContext* cx, JS::HandleObject global, int index) {
    const Guarded& g = guarded[index];
    JS::RootedObject holder(cx);
    if (!holderOf(cx, global, g.holder, &holder)) return false;
    JS::RootedId id(cx);
    if (g.name) {
        JSString* atom = JS_AtomizeAndPinString(cx, g.name);
        if (!atom || !JS_StringToId(cx, JS::RootedString(cx, atom), &id)) return false;
    } else {
        id = JS::GetWellKnownSymbolKey(cx, g.symbol);
    }
    JS::RootedValue original(cx);
    if (!JS_GetPropertyById(cx, holder, id, &original)) return false;
    if (!original.isObject()) return true;  // not in this engine
    JS::RootedObject originalFunction(cx, &original.toObject());
    JSFunction* originalNative = JS_GetObjectFunction(originalFunction);
    const unsigned arity = originalNative ? JS_GetFunctionArity(originalNative) : 0;
    // A function's name is a string: the symbol methods get none.
    JSFunction* f = g.name ? js::NewFunctionByIdWithReserved(cx, guard, arity, 0, id)
                           : js::NewFunctionWithReserved(cx, guard, arity, 0, nullptr);
    if (!f) return false;
    JS::RootedObject fn(cx, JS_GetFunctionObject(f));
    js::SetFunctionNativeReserved(fn, originalSlot, original);
    js::SetFunctionNativeReserved(fn, ruleSlot, JS::Int32Value(index));
    return JS_DefinePropertyById(cx, holder, id, fn, 0);
}

}  // namespace

bool installLimits(JSContext* cx, JS::HandleObject global, StringCap capFor) {
    capOf = capFor;
    for (const char* name : removed)
        if (!JS_DeleteProperty(cx, global, name)) return false;
    // A big integer's prototype still leads to its constructor.
    JS::RootedValue v(cx, JS::BigIntValue(JS::NumberToBigInt(cx, 1)));
    if (v.toBigInt() != nullptr) {
        JS::RootedObject boxed(cx);
        if (!JS_ValueToObject(cx, v, &boxed)) return false;
        JS::RootedObject proto(cx);
        if (!JS_GetPrototype(cx, boxed, &proto) || !proto || !JS_DeleteProperty(cx, proto, "constructor")) return false;
    }
    for (int k = 0; k < static_cast<int>(std::size(guarded)); ++k)
        if (!install(cx, global, k)) return false;
    return true;
}

}  // namespace gorvik::js102
