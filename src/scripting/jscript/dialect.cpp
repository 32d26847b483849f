#include <js/CallAndConstruct.h>
#include <js/Conversions.h>
#include <js/Exception.h>
#include <js/PropertyAndElement.h>
#include <jsfriendapi.h>

#include <cctype>
#include <climits>
#include <iterator>
#include <optional>
#include <utility>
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

// The error numbers of a program's own errors (new Error(...)).
unsigned userErrorNumber = UINT_MAX;

// The old engine's text of an error it threw; the message of the program's own.
bool description(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (!args.thisv().isObject()) {
        args.rval().setUndefined();
        return true;
    }
    JS::RootedObject self(cx, &args.thisv().toObject());
    if (std::optional<OldError> old = oldError(cx, self, userErrorNumber)) {
        JSString* s = JS_NewStringCopyN(cx, old->description.data(), old->description.size());
        if (!s) return false;
        args.rval().setString(s);
        return true;
    }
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

// new Error(number, description), as the old engine reads it: a number
// first is the error's number, and the text (if any) comes second; anything
// else is the standard constructor's. The same for each kind of error. The
// constructor as it was is kept in slot 0.
bool errorConstructor(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JS::RootedValue original(cx, js::GetFunctionNativeReserved(&args.callee(), 0));
    JS::RootedObject made(cx);
    if (argc >= 1 && args[0].isNumber()) {
        JS::RootedValueArray<1> list(cx);
        if (argc >= 2 && !args[1].isUndefined()) {
            JSString* text = JS::ToString(cx, args[1]);
            if (!text) return false;
            list[0].setString(text);
        } else {
            list[0].setString(JS_GetEmptyString(cx));
        }
        if (!JS::Construct(cx, original, list, &made)) return false;
        if (!JS_DefineProperty(cx, made, "number", args[0], JSPROP_ENUMERATE)) return false;
    } else {
        JS::RootedValueVector list(cx);
        for (unsigned k = 0; k < argc; ++k)
            if (!list.append(args[k])) return false;
        if (!JS::Construct(cx, original, list, &made)) return false;
    }
    args.rval().setObject(*made);
    return true;
}

bool replaceErrorConstructor(JSContext* cx, JS::HandleObject global, const char* name) {
    JS::RootedValue original(cx);
    if (!JS_GetProperty(cx, global, name, &original) || !original.isObject()) return false;
    JS::RootedObject originalObject(cx, &original.toObject());
    JS::RootedValue proto(cx);
    if (!JS_GetProperty(cx, originalObject, "prototype", &proto) || !proto.isObject()) return false;
    JSFunction* f = js::NewFunctionWithReserved(cx, errorConstructor, 1, JSFUN_CONSTRUCTOR, name);
    if (!f) return false;
    JS::RootedObject fn(cx, JS_GetFunctionObject(f));
    js::SetFunctionNativeReserved(fn, 0, original);
    JS::RootedObject protoObject(cx, &proto.toObject());
    return JS_DefineProperty(cx, fn, "prototype", proto, JSPROP_READONLY | JSPROP_PERMANENT) &&
           JS_DefineProperty(cx, protoObject, "constructor", fn, 0) && JS_DefineProperty(cx, global, name, fn, 0);
}

// The string methods that wrap the text in an HTML element write the old
// engine's upper-case tags, and the attribute's value as it is.
struct Tag {
    const char* method;
    const char* element;
    const char* attribute;
};
const Tag tags[] = {
    {"anchor", "A", "NAME"}, {"big", "BIG", nullptr},    {"blink", "BLINK", nullptr},     {"bold", "B", nullptr},
    {"fixed", "TT", nullptr}, {"fontcolor", "FONT", "COLOR"}, {"fontsize", "FONT", "SIZE"}, {"italics", "I", nullptr},
    {"link", "A", "HREF"},   {"small", "SMALL", nullptr}, {"strike", "STRIKE", nullptr},   {"sub", "SUB", nullptr},
    {"sup", "SUP", nullptr},
};

bool htmlTag(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    const Tag& tag = tags[js::GetFunctionNativeReserved(&args.callee(), 0).toInt32()];
    if (args.thisv().isNullOrUndefined()) {
        raise(cx, JSEXN_TYPEERR, std::string("String.prototype.") + tag.method + " called on null or undefined");
        return false;
    }
    JS::RootedString self(cx, JS::ToString(cx, args.thisv()));
    if (!self) return false;
    std::string open = std::string("<") + tag.element;
    if (tag.attribute) {
        JS::RootedString value(cx, JS::ToString(cx, args.get(0)));
        if (!value) return false;
        JS::RootedString start(cx, JS_NewStringCopyZ(cx, (open + " " + tag.attribute + "=\"").c_str()));
        JS::RootedString end(cx, JS_NewStringCopyZ(cx, "\">"));
        if (!start || !end) return false;
        JS::RootedString head(cx, JS_ConcatStrings(cx, start, value));
        if (!head) return false;
        head = JS_ConcatStrings(cx, head, end);
        if (!head) return false;
        JS::RootedString body(cx, JS_ConcatStrings(cx, head, self));
        if (!body) return false;
        JS::RootedString close(cx, JS_NewStringCopyZ(cx, (std::string("</") + tag.element + ">").c_str()));
        if (!close) return false;
        JSString* all = JS_ConcatStrings(cx, body, close);
        if (!all) return false;
        args.rval().setString(all);
        return true;
    }
    JS::RootedString start(cx, JS_NewStringCopyZ(cx, (open + ">").c_str()));
    JS::RootedString close(cx, JS_NewStringCopyZ(cx, (std::string("</") + tag.element + ">").c_str()));
    if (!start || !close) return false;
    JS::RootedString body(cx, JS_ConcatStrings(cx, start, self));
    if (!body) return false;
    JSString* all = JS_ConcatStrings(cx, body, close);
    if (!all) return false;
    args.rval().setString(all);
    return true;
}

bool installTags(JSContext* cx, JS::HandleObject global) {
    JS::RootedValue value(cx);
    if (!JS_GetProperty(cx, global, "String", &value) || !value.isObject()) return false;
    JS::RootedObject string(cx, &value.toObject());
    if (!JS_GetProperty(cx, string, "prototype", &value) || !value.isObject()) return false;
    JS::RootedObject proto(cx, &value.toObject());
    for (size_t k = 0; k < std::size(tags); ++k) {
        JSFunction* f = js::NewFunctionWithReserved(cx, htmlTag, tags[k].attribute ? 1 : 0, 0, tags[k].method);
        if (!f) return false;
        JS::RootedObject fn(cx, JS_GetFunctionObject(f));
        js::SetFunctionNativeReserved(fn, 0, JS::Int32Value(static_cast<int32_t>(k)));
        if (!JS_DefineProperty(cx, proto, tags[k].method, fn, 0)) return false;
    }
    return true;
}

// Object.prototype.toString: an arguments object is an [object Object], as
// the old engine named it.
bool objectToString(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (!allArgs(cx, args)) return false;
    if (args.rval().isString()) {
        bool arguments = false;
        if (!JS_StringEqualsLiteral(cx, args.rval().toString(), "[object Arguments]", &arguments)) return false;
        if (arguments) {
            JSString* s = JS_NewStringCopyZ(cx, "[object Object]");
            if (!s) return false;
            args.rval().setString(s);
        }
    }
    return true;
}

// RegExp.index and RegExp.lastIndex: where the last match began and ended,
// beside the statics the engine keeps ($1, input, lastMatch, ...).
bool lengthOfStatic(JSContext* cx, JS::HandleObject regexp, const char* name, size_t& length) {
    JS::RootedValue v(cx);
    if (!JS_GetProperty(cx, regexp, name, &v)) return false;
    length = v.isString() ? JS_GetStringLength(v.toString()) : 0;
    return true;
}
bool matchBounds(JSContext* cx, const JS::CallArgs& args, bool end) {
    JS::RootedValue regexpValue(cx, js::GetFunctionNativeReserved(&args.callee(), 0));
    JS::RootedObject regexp(cx, &regexpValue.toObject());
    size_t left = 0, match = 0;
    if (!lengthOfStatic(cx, regexp, "leftContext", left) || !lengthOfStatic(cx, regexp, "lastMatch", match)) return false;
    args.rval().setNumber(static_cast<double>(end ? left + match : left));
    return true;
}
bool regexpIndex(JSContext* cx, unsigned argc, JS::Value* vp) { return matchBounds(cx, JS::CallArgsFromVp(argc, vp), false); }
bool regexpLastIndex(JSContext* cx, unsigned argc, JS::Value* vp) { return matchBounds(cx, JS::CallArgsFromVp(argc, vp), true); }

bool installRegExpStatics(JSContext* cx, JS::HandleObject global) {
    JS::RootedValue value(cx);
    if (!JS_GetProperty(cx, global, "RegExp", &value) || !value.isObject()) return false;
    JS::RootedObject regexp(cx, &value.toObject());
    const std::pair<const char*, JSNative> statics[] = {{"index", regexpIndex}, {"lastIndex", regexpLastIndex}};
    for (const auto& [name, native] : statics) {
        JSFunction* f = js::NewFunctionWithReserved(cx, native, 0, 0, name);
        if (!f) return false;
        JS::RootedObject getter(cx, JS_GetFunctionObject(f));
        js::SetFunctionNativeReserved(getter, 0, value);
        if (!JS_DefineProperty(cx, regexp, name, getter, nullptr, JSPROP_ENUMERATE)) return false;
    }
    return true;
}

}  // namespace

int errorNumber(JSContext* cx, JS::HandleObject error) {
    const std::optional<OldError> old = oldError(cx, error, userErrorNumber);
    return old ? old->number : 0;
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
    for (const char* kind : {"Error", "EvalError", "RangeError", "ReferenceError", "SyntaxError", "TypeError", "URIError"})
        if (!replaceErrorConstructor(cx, global, kind)) return false;
    return patch(cx, global, "Date", "getYear", getYear, 0, "getFullYear") && patch(cx, global, "String", "substr", substr, 2) &&
           patch(cx, global, "Object", "toString", objectToString, 0) && installTags(cx, global) &&
           installRegExpStatics(cx, global) &&
           patch(cx, global, "Number", "toFixed", toFixed, 1) && patch(cx, global, "Array", "sort", sort, 1) &&
           accessor(cx, errorProto, "number", number, setNumber) &&
           accessor(cx, errorProto, "description", description, setDescription) &&
           JS_DefineFunction(cx, global, "ScriptEngine", scriptEngine, 0, 0) &&
           JS_DefineFunction(cx, global, "ScriptEngineMajorVersion", majorVersion, 0, 0) &&
           JS_DefineFunction(cx, global, "ScriptEngineMinorVersion", minorVersion, 0, 0) &&
           JS_DefineFunction(cx, global, "ScriptEngineBuildVersion", buildVersion, 0, 0);
}

}  // namespace gorvik::js102
