// Ways to bind a robot member in SpiderMonkey, side by side in one run: the
// same loops of 100 member reads and writes as bench_members, against a
// global made for each way. What the JScript host does is "Seam"; the
// others are what it could do instead.
//   Plain      the loop over a program's own global variable
//   Const      a native getter that returns a constant: the engine's floor
//              for calling a native accessor
//   Slot       the robot found through the getter function's reserved slot,
//              read without the game's Value (the floor for any binding
//              through functions of our own)
//   Seam       the host's way: the member's index and object in the
//              function's reserved slots, read through ScriptObject::get
//              and a Value
//   Lean       the host's getter now: the object itself in the function's
//              slot, no look-up of the member's entry, numbers set directly
//   Dom        a getter the engine's compiled code calls directly
//              (JSPropertySpec with JSJitInfo on a DOM-class global, the
//              robot in the global's slot 0)
//   Proto      the Seam accessors on a prototype object of the global
//              instead of the global itself
#include <benchmark/benchmark.h>
#include <js/CompilationAndEvaluation.h>
#include <js/GlobalObject.h>
#include <js/PropertyAndElement.h>
#include <js/RealmOptions.h>
#include <js/SourceText.h>
#include <js/experimental/JitInfo.h>
#include <jsapi.h>
#include <jsfriendapi.h>

#include <cstring>
#include <string>

#include "scripting/jscript/jscript_bridge.h"
#include "members_object.h"
#include "scripting/script_object.h"

namespace {

using gorvik::MemberInfo;
using gorvik::Value;

using Robot = gorvik::bench::Members;

const JSClass globalClass = {"global", JSCLASS_GLOBAL_FLAGS_WITH_SLOTS(1), &JS::DefaultGlobalClassOps,
                             nullptr, nullptr, nullptr};

const char program[] = R"JS(
var g = 812.5, h = 0;
function ReadGlobal() { var s = 0; for (var i = 0; i < 100; i++) s += g; return s; }
function ReadMember() { var s = 0; for (var i = 0; i < 100; i++) s += energy; return s; }
function ReadRba() { var s = 0; for (var i = 0; i < 100; i++) s += rba.energy; return s; }
function WriteGlobal() { for (var i = 0; i < 100; i++) h = i; }
function WriteMember() { for (var i = 0; i < 100; i++) desiredspeed = i; }
)JS";

const JSClass domGlobalClass = {"global", JSCLASS_GLOBAL_FLAGS_WITH_SLOTS(1) | JSCLASS_IS_DOMJSCLASS,
                                &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr};

enum class Way { Const, Slot, Seam, Lean, Dom, Proto };

bool domEnergy(JSContext*, JS::HandleObject, void* self, JSJitGetterCallArgs args) {
    args.rval().setDouble(static_cast<Robot*>(self)->energy);
    return true;
}

// The same for calls that do not come from compiled code.
bool domEnergyNative(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JSObject* self = args.thisv().isObject() ? &args.thisv().toObject() : JS::CurrentGlobalOrNull(cx);
    if (JS::GetClass(self) != &domGlobalClass) return false;
    args.rval().setDouble(static_cast<Robot*>(JS::GetReservedSlot(self, 0).toPrivate())->energy);
    return true;
}

const JSJitInfo* energyInfo() {
    static JSJitInfo info = [] {
        JSJitInfo i;
        std::memset(static_cast<void*>(&i), 0, sizeof i);
        i.getter = domEnergy;
        i.type_ = JSJitInfo::Getter;
        i.aliasSet_ = JSJitInfo::AliasEverything;
        i.returnType_ = JSVAL_TYPE_UNKNOWN;
        return i;
    }();
    return &info;
}

bool defineDom(JSContext* cx, JS::HandleObject global, Robot* robot) {
    static const js::DOMCallbacks callbacks = {[](const JSClass*, uint32_t, uint32_t) { return true; }};
    js::SetDOMCallbacks(cx, &callbacks);
    JS_SetReservedSlot(global, 0, JS::PrivateValue(robot));
    const JSPropertySpec specs[] = {
        JSPropertySpec::nativeAccessors("energy", JSPROP_ENUMERATE, domEnergyNative, energyInfo()), JS_PS_END};
    return JS_DefineProperties(cx, global, specs);
}

Robot* robotOf(const JS::CallArgs& args) {
    return static_cast<Robot*>(js::GetFunctionNativeReserved(&args.callee(), 0).toPrivate());
}

bool constGet(JSContext*, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setDouble(812.5);
    return true;
}

bool constSet(JSContext*, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    return true;
}

bool slotGetEnergy(JSContext*, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setDouble(robotOf(args)->energy);
    return true;
}

bool slotGetSpeed(JSContext*, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setInt32(robotOf(args)->speed);
    return true;
}

bool slotSetSpeed(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    const JS::Value v = args.get(0);
    if (v.isInt32()) {
        robotOf(args)->speed = v.toInt32();
    } else {
        Value in;
        if (!gorvik::js102::fromJs(cx, args.get(0), in)) return false;
        robotOf(args)->speed = in.toInt32();
    }
    args.rval().setUndefined();
    return true;
}

bool seamGet(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    const int k = js::GetFunctionNativeReserved(&args.callee(), 1).toInt32();
    gorvik::ScriptObject* object = robotOf(args);
    Value v;
    if (!object->members()[static_cast<size_t>(k)].readable || !object->get(k, v)) return false;
    return gorvik::js102::toJs(cx, v, args.rval());
}

bool leanGet(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    const int k = js::GetFunctionNativeReserved(&args.callee(), 1).toInt32();
    gorvik::ScriptObject* object = robotOf(args);
    Value v;
    if (!object->get(k, v)) return false;
    switch (v.type) {
    case Value::Type::Int: args.rval().setInt32(v.i); return true;
    case Value::Type::Double: args.rval().setNumber(v.d); return true;
    default: return gorvik::js102::toJs(cx, v, args.rval());
    }
}

bool seamSet(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    const int k = js::GetFunctionNativeReserved(&args.callee(), 1).toInt32();
    gorvik::ScriptObject* object = robotOf(args);
    Value v;
    if (!gorvik::js102::fromJs(cx, args.get(0), v)) return false;
    if (!object->members()[static_cast<size_t>(k)].writable || !object->set(k, v)) return false;
    args.rval().setUndefined();
    return true;
}

JSObject* native(JSContext* cx, JSNative call, unsigned nargs, const char* name, Robot* robot, int index) {
    JSFunction* f = js::NewFunctionWithReserved(cx, call, nargs, 0, name);
    if (!f) return nullptr;
    JSObject* o = JS_GetFunctionObject(f);
    js::SetFunctionNativeReserved(o, 0, JS::PrivateValue(robot));
    js::SetFunctionNativeReserved(o, 1, JS::Int32Value(index));
    return o;
}

bool define(JSContext* cx, JS::HandleObject on, Way way, Robot* robot) {
    struct Pair {
        JSNative get, set;
    };
    const Pair energy = way == Way::Const  ? Pair{constGet, constSet}
                        : way == Way::Slot ? Pair{slotGetEnergy, constSet}
                        : way == Way::Lean ? Pair{leanGet, seamSet}
                                           : Pair{seamGet, seamSet};
    const Pair speed = way == Way::Const  ? Pair{constGet, constSet}
                       : way == Way::Slot ? Pair{slotGetSpeed, slotSetSpeed}
                       : way == Way::Lean ? Pair{leanGet, seamSet}
                                          : Pair{seamGet, seamSet};
    int index = 0;
    for (const auto& [name, pair] : {std::pair{"energy", energy}, std::pair{"desiredspeed", speed}}) {
        JS::RootedObject getter(cx, native(cx, pair.get, 0, name, robot, index));
        JS::RootedObject setter(cx, native(cx, pair.set, 1, name, robot, index));
        if (!getter || !setter || !JS_DefineProperty(cx, on, name, getter, setter, JSPROP_ENUMERATE)) return false;
        ++index;
    }
    return true;
}

struct Program {
    JS::PersistentRootedObject global;
    JS::Value last = JS::UndefinedValue();  // the last result (a number)
    explicit Program(JSContext* cx) : global(cx) {}
};

void Run(benchmark::State& state, Way way, const char* routine) {
    JSContext* cx = gorvik::js102::context();
    Robot robot;
    Program p(cx);
    JS::RealmOptions options;
    options.creationOptions().setNewCompartmentAndZone();
    p.global = JS_NewGlobalObject(cx, way == Way::Dom ? &domGlobalClass : &globalClass, nullptr,
                                  JS::FireOnNewGlobalHook, options);
    {
        JS::RootedObject global(cx, p.global);
        JSAutoRealm realm(cx, global);
        bool ok = JS::InitRealmStandardClasses(cx);
        JS::RootedObject rba(cx, JS_NewPlainObject(cx));
        ok = ok && rba && JS_DefineProperty(cx, global, "rba", rba, JSPROP_ENUMERATE) && define(cx, rba, way, &robot);
        if (way == Way::Dom) {
            ok = ok && defineDom(cx, global, &robot);
        } else if (way == Way::Proto) {
            JS::RootedObject objectProto(cx, JS::GetRealmObjectPrototype(cx));
            JS::RootedObject proto(cx, JS_NewObjectWithGivenProto(cx, nullptr, objectProto));
            ok = ok && proto && define(cx, proto, way, &robot) && JS_SetPrototype(cx, global, proto);
        } else {
            ok = ok && define(cx, global, way, &robot);
        }
        JS::CompileOptions compile(cx);
        compile.setFileAndLine("bench", 1);
        JS::SourceText<mozilla::Utf8Unit> source;
        JS::RootedValue rval(cx);
        ok = ok && source.init(cx, program, sizeof program - 1, JS::SourceOwnership::Borrowed) &&
             JS::Evaluate(cx, compile, source, &rval);
        if (!ok) {
            JS_ClearPendingException(cx);
            state.SkipWithError("setting up failed");
            return;
        }
        for (auto _ : state) {
            if (!JS_CallFunctionName(cx, global, routine, JS::HandleValueArray::empty(), &rval)) {
                JS_ClearPendingException(cx);
                state.SkipWithError("the routine failed");
                break;
            }
        }
        p.last = rval;
    }
    state.counters["per op"] =
        benchmark::Counter(100, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (robot.speed != 99 && std::string(routine) == "WriteMember" && way != Way::Const)
        state.SkipWithError("the writes did not arrive");
    if (std::string(routine).rfind("Read", 0) == 0 && !(p.last.isNumber() && p.last.toNumber() == 81250))
        state.SkipWithError("the reads did not see the robot");
}

}  // namespace

BENCHMARK_CAPTURE(Run, Plain / ReadGlobal, Way::Seam, "ReadGlobal");
BENCHMARK_CAPTURE(Run, Plain / WriteGlobal, Way::Seam, "WriteGlobal");
BENCHMARK_CAPTURE(Run, Const / ReadMember, Way::Const, "ReadMember");
BENCHMARK_CAPTURE(Run, Const / WriteMember, Way::Const, "WriteMember");
BENCHMARK_CAPTURE(Run, Slot / ReadMember, Way::Slot, "ReadMember");
BENCHMARK_CAPTURE(Run, Slot / WriteMember, Way::Slot, "WriteMember");
BENCHMARK_CAPTURE(Run, Seam / ReadMember, Way::Seam, "ReadMember");
BENCHMARK_CAPTURE(Run, Seam / ReadRba, Way::Seam, "ReadRba");
BENCHMARK_CAPTURE(Run, Seam / WriteMember, Way::Seam, "WriteMember");
BENCHMARK_CAPTURE(Run, Lean / ReadMember, Way::Lean, "ReadMember");
BENCHMARK_CAPTURE(Run, Dom / ReadMember, Way::Dom, "ReadMember");
BENCHMARK_CAPTURE(Run, Proto / ReadMember, Way::Proto, "ReadMember");
BENCHMARK_CAPTURE(Run, Proto / WriteMember, Way::Proto, "WriteMember");
