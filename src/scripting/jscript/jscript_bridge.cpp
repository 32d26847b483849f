/*
 * Converts values between the game's Value and the engine's values, reads engine strings as
 * Latin-1, and raises errors of a chosen kind in the running program. fromJs starts the recursive
 * fromJsIn, which passes one Crossing to every nested array of a single conversion. That shared
 * Crossing bounds the total element count and the nesting depth, and once either limit is passed
 * the whole result becomes an Object. toJs goes the other way and builds fresh engine arrays
 * element by element. raise reports through a small table of format strings whose one placeholder
 * takes the message.
 */
#include "scripting/jscript/jscript_bridge.h"

#include <js/Array.h>
#include <js/Conversions.h>
#include <js/ErrorReport.h>
#include <js/String.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace gorvik::js102 {

namespace {

// What one conversion of nested arrays may still hold (see Value).
struct Crossing {
    // Every nested array of one conversion draws on this: items counts down by each array's length
    // as it is entered, and depth counts the arrays open at once.
    size_t items = Value::maxItems;
    int depth = 0;
};

// false: program code failed. `out` is an Object when the limits were passed.
bool fromJsIn(JSContext* cx, JS::HandleValue v, Value& out, Crossing* c) {
    if (v.isUndefined()) {
        out = Value::empty();
        return true;
    }
    if (v.isNull()) {
        out = Value::null();
        return true;
    }
    if (v.isBoolean()) {
        out = Value::boolean(v.toBoolean());
        return true;
    }
    if (v.isInt32()) {
        out = Value::integer(v.toInt32());
        return true;
    }
    // 3.0 becomes Int 3, 3.5 stays Double, and 2147483648 is above INT32_MAX so it stays Double.
    // NaN fails the comparisons and stays Double, while -0.0 passes both tests and becomes Int 0.
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The range test comes first so the cast below is always defined.
        if (d >= INT32_MIN && d <= INT32_MAX && std::trunc(d) == d) out = Value::integer(static_cast<int32_t>(d));
        else out = Value::number(d);
        return true;
    }
    if (v.isString()) {
        // Never read past the cap: a long rope becomes one piece of memory
        // only when its characters are read.
        const size_t length = JS_GetStringLength(v.toString()), limit = stringCap(cx);
        // tooLong raises the RangeError and returns false, so the caller sees a failure with the
        // engine's exception pending.
        if (length > limit) return tooLong(cx, static_cast<double>(length), limit);
        out = Value::text(latin1(cx, v.toString()));
        return true;
    }
    if (v.isObject()) {
        bool isArray = false;
        if (!JS::IsArrayObject(cx, v, &isArray)) return false;
        if (isArray) {
            // The outermost array gets a fresh budget on this frame, and nested calls receive the
            // same pointer, so they draw from it.
            Crossing top;
            if (!c) c = &top;
            JS::RootedObject array(cx, &v.toObject());
            uint32_t length = 0;
            if (!JS::GetArrayLength(cx, array, &length)) return false;
            // The || stops early, so depth is raised only when the length still fits. With 5 items
            // left, an array of 3 leaves 2, and a child array of 4 then becomes an Object.
            if (length > c->items || ++c->depth > Value::maxDepth) {
                out = Value::object();
                return true;
            }
            c->items -= length;
            std::vector<Value> items(length);
            JS::RootedValue item(cx);
            for (uint32_t k = 0; k < length; ++k) {
                if (!JS_GetElement(cx, array, k, &item)) return false;
                if (!fromJsIn(cx, item, items[k], c)) return false;
                // One nested array past the limits turns the whole conversion into an Object, so
                // no caller is handed a partial array.
                if (items[k].type == Value::Type::Object) {
                    out = Value::object();
                    return true;
                }
            }
            // Depth drops back only after a complete array, so sibling arrays are counted at the
            // same depth.
            --c->depth;
            out = Value::array(std::move(items));
            return true;
        }
    }
    // Objects, functions, symbols, big integers: their string form.
    JS::RootedString s(cx, JS::ToString(cx, v));
    if (!s) return false;
    const size_t length = JS_GetStringLength(s), limit = stringCap(cx);
    if (length > limit) return tooLong(cx, static_cast<double>(length), limit);
    out = Value::text(latin1(cx, s));
    return true;
}

}  // namespace

std::string latin1(JSContext* cx, JSString* s) {
    // A rope is flattened here; if that fails, the result is an empty string.
    JSLinearString* linear = JS_EnsureLinearString(cx, s);
    if (!linear) return {};
    const size_t n = JS::GetLinearStringLength(linear);
    std::string out(n, '\0');
    // The character pointers below are valid only while no collection can run, and this guard
    // marks that span.
    JS::AutoCheckCannotGC nogc;
    if (JS::LinearStringHasLatin1Chars(linear)) {
        const JS::Latin1Char* p = JS::GetLatin1LinearStringChars(nogc, linear);
        for (size_t k = 0; k < n; ++k) out[k] = static_cast<char>(p[k]);
    } else {
        const char16_t* p = JS::GetTwoByteLinearStringChars(nogc, linear);
        // For example, U+00E9 keeps its byte, while U+20AC becomes '?'.
        for (size_t k = 0; k < n; ++k) out[k] = p[k] < 256 ? static_cast<char>(p[k]) : '?';
    }
    return out;
}

bool toJs(JSContext* cx, const Value& v, JS::MutableHandleValue out) {
    switch (v.type) {
    case Value::Type::Null: out.setNull(); return true;
    case Value::Type::Bool: out.setBoolean(v.b); return true;
    case Value::Type::Int: out.setInt32(v.i); return true;
    case Value::Type::Double: out.setNumber(v.d); return true;
    case Value::Type::String: {
        JSString* s = JS_NewStringCopyN(cx, v.s.data(), v.s.size());
        if (!s) return false;
        out.setString(s);
        return true;
    }
    case Value::Type::Array: {
        // A fresh array of this program's own (see Value).
        const size_t n = v.items ? v.items->size() : 0;
        JS::RootedObject array(cx, JS::NewArrayObject(cx, n));
        if (!array) return false;
        JS::RootedValue item(cx);
        for (size_t k = 0; k < n; ++k) {
            if (!toJs(cx, (*v.items)[k], &item)) return false;
            if (!JS_DefineElement(cx, array, static_cast<uint32_t>(k), item, JSPROP_ENUMERATE)) return false;
        }
        out.setObject(*array);
        return true;
    }
    // Empty and Object both fall out of the switch and become undefined.
    case Value::Type::Empty:
    case Value::Type::Object: break;
    }
    out.setUndefined();
    return true;
}

bool fromJs(JSContext* cx, JS::HandleValue v, Value& out) { return fromJsIn(cx, v, out, nullptr); }

namespace {

const JSErrorFormatString formats[] = {
    {"GorvikError", "{0}", 1, JSEXN_ERR},          {"GorvikTypeError", "{0}", 1, JSEXN_TYPEERR},
    {"GorvikRangeError", "{0}", 1, JSEXN_RANGEERR}, {"GorvikInternalError", "{0}", 1, JSEXN_INTERNALERR},
    {"GorvikReferenceError", "{0}", 1, JSEXN_REFERENCEERR},
};

// raise passes the exception kind itself as the error number, so the lookup matches on exnType. An
// unknown kind falls back to the plain Error entry.
const JSErrorFormatString* format(void*, const unsigned number) {
    for (const JSErrorFormatString& f : formats)
        if (static_cast<unsigned>(f.exnType) == number) return &f;
    return &formats[0];
}

}  // namespace

void raise(JSContext* cx, JSExnType kind, const std::string& message) {
    // The message is the single argument that fills {0} of the chosen format.
    JS_ReportErrorNumberLatin1(cx, format, nullptr, static_cast<unsigned>(kind), message.c_str());
}

}  // namespace gorvik::js102
