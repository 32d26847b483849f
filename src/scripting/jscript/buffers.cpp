// The size of array buffers a program may make. A buffer's memory is taken
// in one piece and filled by the engine's native code (`fill`, `set`), where
// no interrupt can stop it: the program's memory cap has to be applied
// before the buffer exists. Each constructor that makes a buffer is replaced
// by a native one that works out the bytes asked for, refuses what does not
// fit, and lets the original make the rest.
#include <js/ArrayBuffer.h>
#include <js/ArrayBufferMaybeShared.h>
#include <js/CallAndConstruct.h>
#include <js/Conversions.h>
#include <js/Object.h>
#include <js/PropertyAndElement.h>
#include <jsfriendapi.h>

#include <cmath>
#include <utility>

#include "scripting/jscript/jscript_bridge.h"

namespace gorvik::js102 {

namespace {

struct Maker {
    const char* name;
    int elementSize;  // 0: ArrayBuffer, whose argument is the byte length
};

constexpr Maker makers[] = {
    {"ArrayBuffer", 0},       {"Int8Array", 1},      {"Uint8Array", 1},      {"Uint8ClampedArray", 1},
    {"Int16Array", 2},        {"Uint16Array", 2},    {"Int32Array", 4},      {"Uint32Array", 4},
    {"Float32Array", 4},      {"Float64Array", 8},   {"BigInt64Array", 8},   {"BigUint64Array", 8},
};

// Reserved slots of a replacement: the original constructor and the
// element size.
constexpr size_t originalSlot = 0, sizeSlot = 1;

BufferCheck admit = nullptr;

// The elements a constructor's first argument asks for: a count, or an
// array-like's length (a view on an existing buffer takes nothing new).
bool elementsAsked(JSContext* cx, JS::HandleValue first, bool isBuffer, double& elements) {
    elements = 0;
    if (first.isUndefined()) return true;
    if (!first.isObject() || isBuffer) {
        if (!JS::ToNumber(cx, first, &elements)) return false;
        if (std::isnan(elements)) elements = 0;
        return true;
    }
    JS::RootedObject source(cx, &first.toObject());
    if (JS::IsArrayBufferObjectMaybeShared(source)) return true;
    JS::RootedValue length(cx);
    if (!JS_GetProperty(cx, source, "length", &length)) return false;
    if (length.isUndefined()) return true;  // an iterable: gathered in the heap first
    if (!JS::ToNumber(cx, length, &elements)) return false;
    if (std::isnan(elements)) elements = 0;
    return true;
}

bool makeCapped(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JSObject* callee = &args.callee();
    JS::RootedValue original(cx, js::GetFunctionNativeReserved(callee, originalSlot));
    const int elementSize = js::GetFunctionNativeReserved(callee, sizeSlot).toInt32();
    JS::RootedValueVector list(cx);
    for (unsigned k = 0; k < args.length(); ++k)
        if (!list.append(args[k])) return false;
    // Called without new: the original says what is wrong.
    if (!args.isConstructing()) return JS::Call(cx, args.thisv(), original, list, args.rval());
    double elements = 0;
    if (!elementsAsked(cx, args.get(0), elementSize == 0, elements)) return false;
    const double bytes = std::fabs(elements) * (elementSize == 0 ? 1 : elementSize);
    if (admit && !admit(cx, bytes)) return false;
    // Made for the replacement itself: the original's prototype serves.
    JS::RootedValue newTarget(cx, args.newTarget());
    if (newTarget.isObject() && &newTarget.toObject() == callee) newTarget = original;
    JS::RootedObject target(cx, newTarget.isObject() ? &newTarget.toObject() : &original.toObject());
    JS::RootedObject made(cx);
    if (!JS::Construct(cx, original, target, list, &made)) return false;
    args.rval().setObject(*made);
    return true;
}

// Puts the replacement in the original's place: under its name, as its
// prototype's constructor, with its statics (BYTES_PER_ELEMENT, isView) and
// its own prototype chain (from, of, species).
bool replace(JSContext* cx, JS::HandleObject global, const Maker& m) {
    JS::RootedValue value(cx);
    if (!JS_GetProperty(cx, global, m.name, &value)) return false;
    if (!value.isObject()) return true;  // not in this engine
    JS::RootedObject original(cx, &value.toObject());
    JSFunction* f = js::NewFunctionWithReserved(cx, makeCapped, 3, JSFUN_CONSTRUCTOR, m.name);
    if (!f) return false;
    JS::RootedObject capped(cx, JS_GetFunctionObject(f));
    js::SetFunctionNativeReserved(capped, originalSlot, JS::ObjectValue(*original));
    js::SetFunctionNativeReserved(capped, sizeSlot, JS::Int32Value(m.elementSize));
    JS::RootedObject parent(cx);
    if (!JS_GetPrototype(cx, original, &parent) || !JS_SetPrototype(cx, capped, parent)) return false;
    JS::RootedValue proto(cx);
    if (!JS_GetProperty(cx, original, "prototype", &proto) || !proto.isObject()) return false;
    JS::RootedObject prototype(cx, &proto.toObject());
    if (!JS_DefineProperty(cx, capped, "prototype", prototype, JSPROP_READONLY | JSPROP_PERMANENT) ||
        !JS_DefineProperty(cx, prototype, "constructor", capped, 0))
        return false;
    for (const auto& [name, attrs] : {std::pair{"BYTES_PER_ELEMENT", unsigned(JSPROP_READONLY | JSPROP_PERMANENT)},
                                      std::pair{"isView", 0u}}) {
        bool has = false;
        if (!JS_HasOwnProperty(cx, original, name, &has)) return false;
        if (!has) continue;
        if (!JS_GetProperty(cx, original, name, &value) || !JS_DefineProperty(cx, capped, name, value, attrs))
            return false;
    }
    return JS_DefineProperty(cx, global, m.name, capped, 0);
}

}  // namespace

bool capBuffers(JSContext* cx, JS::HandleObject global, BufferCheck check) {
    admit = check;
    for (const Maker& m : makers)
        if (!replace(cx, global, m)) return false;
    return true;
}

}  // namespace gorvik::js102
