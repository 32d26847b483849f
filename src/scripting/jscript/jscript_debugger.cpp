/*
 * Lets the game stop a running JScript program at breakpoints or by stepping, and look at its call
 * stack and variables, through SpiderMonkey's Debugger. Each JScriptDebugger owns an Engine, a
 * separate global hidden from debugging that runs the glue script. The C++ side calls glue
 * functions by name (attach, program, breakpoints, resume, stack, globals, locals, detach). The
 * glue reports back through the natives __stop, __put, __hidden, __frame and __line, which find
 * their Engine in reserved slot 0 and write into the output vector the caller set just before the
 * call. A stop happens inside the robot's own call: __stop reaches stoppedAt, which holds control
 * in the listener until it returns a mode. Statement lines come from a never-run copy of the
 * program compiled in a scratch global.
 */
#include "scripting/jscript/jscript_debugger.h"

#include <js/CallAndConstruct.h>
#include <js/CompilationAndEvaluation.h>
#include <js/Debug.h>
#include <js/Exception.h>
#include <js/GCAPI.h>
#include <js/GlobalObject.h>
#include <js/PropertyAndElement.h>
#include <js/RealmOptions.h>
#include <js/SourceText.h>
#include <jsfriendapi.h>

#include <algorithm>

#include "scripting/jscript/jscript_bridge.h"
#include "scripting/jscript/watchdog.h"

namespace gorvik {

namespace {

// The debugger's side, run in its own global (see the header).
const char glueText[] = R"JS(
"use strict";
// Runs in the debugger's own global. The natives __stop, __put, __frame and
// __line report to the game; the functions at the end are what it calls.
const MAX_ITEMS = %MAX_ITEMS%, MAX_DEPTH = %MAX_DEPTH%, MAX_TEXT = %MAX_TEXT%, MAX_FRAMES = %MAX_FRAMES%;
const MAX_KEYS = 100000;  // objects with more own keys than this are not listed
const dbg = new Debugger();
// A fault of this code must never stop the robot: it goes on.
dbg.uncaughtExceptionHook = () => undefined;
const builtins = new Set(Object.getOwnPropertyNames(globalThis));
const typedLength = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(Int8Array.prototype), "length").get;
const dateText = Date.prototype.toISOString;

let gw = null;              // the robot's global
let sources = new Set();    // the program's Debugger.Sources (a compile-only check makes one more)
let scripts = [];           // the program's scripts, inner functions too
let checked = new WeakSet();    // sources that are not the program's
let checkedFor = null;          // the program text they were checked against
let mode = 0;               // 0 continue, 1 step over, 2 step into, 3 step out
let outermost = true;       // the step began in the game's call itself
let current = null;         // the frame stopped in
let stopLine = 0;
const seenLine = new WeakMap();  // frame -> the line it was last seen on
let stepping = new Set();   // frames with the stepping handler

const isProgram = (script) => script !== undefined && script !== null && sources.has(script.source);
const lineAt = (frame) => frame.script.getOffsetMetadata(frame.offset).lineNumber;

function olderProgram(frame) {
    for (let f = frame.older; f; f = f.older)
        if (isProgram(f.script)) return f;
    return null;
}

function depthOf(frame) {
    let n = 0;
    for (let f = frame; f; f = f.older)
        if (isProgram(f.script)) ++n;
    return n;
}

// The stop itself: the game looks and says how to go on.
function stopAt(frame, line) {
    seenLine.set(frame, line);
    current = frame;
    stopLine = line;
    let how = 0;
    try {
        how = __stop(line);
    } finally {
        current = null;
    }
    if (how < 0) {
        detach();
        return undefined;
    }
    setMode(how, frame);
    return undefined;
}

// The engine calls a stepped frame's handler before each of its
// operations. A line is a stop when the frame comes to its first statement
// from elsewhere: an operation of another line (a loop's jump back is one)
// means it left.

// Still on the line it stopped at: no stop until it leaves it.
function watch() {
    const line = this.script.getOffsetMetadata(this.offset).lineNumber;
    if (seenLine.get(this) === line) return undefined;
    // Left it: a breakpoint on the line it comes to stops.
    seenLine.delete(this);
    this.onStep = undefined;
    stepping.delete(this);
    return undefined;
}

function step() {
    const meta = this.script.getOffsetMetadata(this.offset);
    const line = meta.lineNumber;
    if (seenLine.get(this) === line) return undefined;
    if (!meta.isStepStart) {
        seenLine.delete(this);
        return undefined;
    }
    return stopAt(this, line);
}

// Comes after the stepping handler at the same place, which has seen it.
const breakpoint = {
    hit(frame) {
        const line = lineAt(frame);
        if (seenLine.get(frame) === line) return undefined;
        return stopAt(frame, line);
    }
};

function enter(frame) {
    if (!isProgram(frame.script) || stepping.has(frame)) return undefined;
    if (mode !== 2) {
        // Step over and out stop in a new call from the game only.
        if (olderProgram(frame) !== null || (mode === 3 && outermost)) return undefined;
    }
    frame.onStep = step;
    stepping.add(frame);
    return undefined;
}

function setHandler(frame, handler) {
    try {
        if (!frame.onStack) return;
        frame.onStep = handler;
        stepping.add(frame);
    } catch (e) {
    }
}

function setMode(how, frame) {
    mode = how;
    // Frames that were stepped watch for leaving their line, so that a
    // breakpoint on it stops when they come back to it.
    const before = stepping;
    stepping = new Set();
    for (const f of before) setHandler(f, watch);
    if (frame) setHandler(frame, watch);
    dbg.onEnterFrame = undefined;
    if (how === 0) return;
    outermost = !frame || olderProgram(frame) === null;
    let f = frame;
    if (f && how === 3) f = olderProgram(f);
    for (; f; f = olderProgram(f)) {
        seenLine.set(f, f === frame ? stopLine : lineAt(f));
        setHandler(f, step);
    }
    dbg.onEnterFrame = enter;
}

// ------------------------------------------------------------- values

function quote(s) {
    if (s.length <= MAX_TEXT) return JSON.stringify(s);
    return JSON.stringify(s.slice(0, MAX_TEXT)).slice(0, -1) + '..."';
}

function isObject(v) { return v instanceof Debugger.Object; }

function arrayLength(o) {
    const d = o.getOwnPropertyDescriptor("length");
    return d && typeof d.value === "number" ? d.value : 0;
}

function isTyped(o) { return /^(Big)?(Int|Uint|Float)(8|16|32|64)(Clamped)?Array$/.test(o.class); }

function typedCount(o) {
    try {
        return typedLength.call(o.unsafeDereference());
    } catch (e) {
        return 0;
    }
}

function typeOf(v) {
    if (v === null) return "null";
    if (!isObject(v)) return typeof v;
    if (v.callable) return "function";
    if (!v.isProxy && v.class === "Array") return "Array";
    if (!v.isProxy && isTyped(v)) return v.class;
    return "object";
}

// One value in a few characters, for an item within a preview.
function brief(v) {
    if (typeof v === "string") return quote(v.length > 20 ? v.slice(0, 20) + "..." : v);
    if (!isObject(v)) return primitiveText(v);
    if (v.callable) return "function";
    if (v.isProxy) return "Proxy";
    if (v.class === "Array") return "[...]";
    if (v.class === "Object") return "{...}";
    return v.class;
}

function primitiveText(v) {
    switch (typeof v) {
    case "string": return quote(v);
    case "bigint": return String(v) + "n";
    case "symbol": return String(v);
    default: return String(v);
    }
}

function keyText(key) {
    return /^[A-Za-z_$][A-Za-z0-9_$]*$/.test(key) ? key : JSON.stringify(key);
}

// The own properties to list: [name, descriptor] pairs, and how many more.
function ownItems(o) {
    if (o.isProxy) return [[], 0];
    if (o.class === "Array") {
        const length = arrayLength(o), out = [];
        let k = 0;
        for (; k < length && k < MAX_ITEMS; ++k) {
            const d = o.getOwnPropertyDescriptor(String(k));
            if (d) out.push(["[" + k + "]", d]);
        }
        return [out, length - out.length];  // holes are left out
    }
    if (isTyped(o)) {
        const length = typedCount(o), out = [];
        let k = 0;
        for (; k < length && k < MAX_ITEMS; ++k) {
            const d = o.getOwnPropertyDescriptor(String(k));
            if (d) out.push(["[" + k + "]", d]);
        }
        return [out, length - k];
    }
    const count = o.getOwnPropertyNamesLength();
    if (count > MAX_KEYS) return [[], count];
    const names = o.getOwnPropertyNames(), out = [];
    let k = 0;
    for (; k < names.length && out.length < MAX_ITEMS; ++k) {
        const d = o.getOwnPropertyDescriptor(names[k]);
        if (d) out.push([names[k], d]);
    }
    return [out, names.length - k];
}

function preview(o, items, more, array) {
    let text = array ? "[" : "{";
    let first = true;
    for (const [name, d] of items) {
        const part = (array ? "" : keyText(name) + ": ") + ("value" in d ? brief(d.value) : "(getter)");
        text += (first ? "" : ", ") + part;
        first = false;
        if (text.length > MAX_TEXT) return text.slice(0, MAX_TEXT) + "...";
    }
    if (more > 0) text += first ? "..." : ", ...";
    return text + (array ? "]" : "}");
}

function objectText(o, items, more) {
    if (o.callable) {
        const params = o.parameterNames;
        return "function " + (o.name || "") + "(" + (params ? params.filter((p) => p !== undefined).join(", ") : "") + ")";
    }
    if (o.isProxy) return "Proxy";
    const cls = o.class;
    if (cls === "Array") return preview(o, items, more, true);
    if (isTyped(o)) return cls + "(" + typedCount(o) + ")";
    if (cls === "Date") {
        try {
            return "Date " + dateText.call(o.unsafeDereference());
        } catch (e) {
            return "Invalid Date";
        }
    }
    if (o.isError) {
        const m = o.getOwnPropertyDescriptor("message");
        return cls + (m && typeof m.value === "string" ? ": " + m.value : "");
    }
    if (cls === "Object") return preview(o, items, more, false);
    return cls;
}

let budget = 0;

function put(depth, name, v) {
    --budget;
    if (v !== null && typeof v === "object" && !isObject(v)) {
        // The engine's markers for a variable without a value.
        if (v.uninitialized) return __put(depth, name, "undefined", "(not yet declared)", 0);
        if (v.optimizedOut) return __put(depth, name, "undefined", "(optimized away)", 0);
        return __put(depth, name, "undefined", "undefined", 0);
    }
    if (!isObject(v)) return __put(depth, name, typeOf(v), primitiveText(v), 0);
    let items = [], more = 0;
    if (!v.callable) [items, more] = ownItems(v);
    __put(depth, name, typeOf(v), objectText(v, items, more), depth < MAX_DEPTH ? more : items.length + more);
    if (depth >= MAX_DEPTH) return undefined;
    let shown = 0;
    for (const [key, d] of items) {
        if (budget <= 0) break;
        if ("value" in d) put(depth + 1, key, d.value);
        else __put(depth + 1, key, "accessor", d.get && d.set ? "(getter/setter)" : d.get ? "(getter)" : "(setter)", 0);
        ++shown;
    }
    if (shown < items.length) __hidden(depth, items.length - shown);
    return undefined;
}

// ------------------------------------------------------------- the game's calls

function attach(global, how) {
    gw = dbg.addDebuggee(global);
    sources = new Set();
    scripts = [];
    setMode(how, null);
}

function detach() {
    dbg.onEnterFrame = undefined;
    for (const f of stepping) {
        try {
            if (f.onStack) f.onStep = undefined;
        } catch (e) {
        }
    }
    stepping = new Set();
    dbg.clearAllBreakpoints();
    dbg.removeAllDebuggees();
    gw = null;
    sources = new Set();
    scripts = [];
}

// The program's scripts, found by their text.
function program(code) {
    sources = new Set();
    scripts = [];
    if (!gw) return;
    if (code !== checkedFor) {
        checked = new WeakSet();
        checkedFor = code;
    }
    const all = dbg.findScripts({global: gw});
    for (const s of all) {
        const src = s.source;
        if (!sources.has(src)) {
            if (checked.has(src)) continue;
            if (src.introductionType !== undefined || src.text !== code) {
                checked.add(src);
                continue;
            }
            sources.add(src);
        }
        scripts.push(s);
    }
    // Functions not compiled yet are the children of those found.
    const known = new Set(scripts);
    for (let k = 0; k < scripts.length; ++k)
        for (const c of scripts[k].getChildScripts())
            if (!known.has(c)) {
                known.add(c);
                scripts.push(c);
            }
}

function lines() {
    const set = new Set();
    for (const s of scripts)
        for (const p of s.getPossibleBreakpoints())
            if (p.isStepStart) set.add(p.lineNumber);
    for (const l of [...set].sort((a, b) => a - b)) __line(l);
}

function breakpoints(list) {
    dbg.clearAllBreakpoints();
    const wanted = new Set(list.split(",").filter((s) => s !== "").map(Number));
    if (wanted.size === 0) return;
    for (const s of scripts)
        for (const p of s.getPossibleBreakpoints())
            if (p.isStepStart && wanted.has(p.lineNumber)) s.setBreakpoint(p.offset, breakpoint);
}

function resume(how) {
    let frame = dbg.getNewestFrame();
    while (frame && !isProgram(frame.script)) frame = frame.older;
    if (frame) seenLine.set(frame, lineAt(frame));
    stopLine = frame ? lineAt(frame) : 0;
    setMode(how, frame);
}

function frames() {
    const out = [];
    for (let f = current; f && out.length < MAX_FRAMES; f = f.older) out.push(f);
    return out;
}

function stack() {
    const list = frames();
    for (let k = 0; k < list.length; ++k) {
        const f = list[k];
        let name = "(global code)";
        if (f.type === "call") {
            const callee = f.callee;
            name = callee ? callee.displayName || callee.name || "(anonymous function)" : "(anonymous function)";
        } else if (f.type === "eval") {
            name = "(eval code)";
        }
        __frame(name, k === 0 ? stopLine : lineAt(f));
    }
}

function globals(hostNames) {
    if (!gw) return;
    budget = 20000;
    const host = new Set(hostNames.split("\n"));
    const env = gw.asEnvironment();
    for (const n of env.names()) put(0, n, env.getVariable(n));
    for (const key of gw.getOwnPropertyNames()) {
        if (builtins.has(key) || host.has(key)) continue;
        const d = gw.getOwnPropertyDescriptor(key);
        if (!d || !d.enumerable || !("value" in d)) continue;
        const v = d.value;
        // Natives and the program's own functions are not variables.
        if (isObject(v) && v.callable && (!v.script || (isProgram(v.script) && v.name === key))) continue;
        put(0, key, v);
    }
}

function locals(k) {
    const f = frames()[k];
    if (!f || f.type !== "call") return;
    budget = 20000;
    const seen = new Set(["arguments"]);
    for (let e = f.environment; e; e = e.parent) {
        if (e.type === "declarative" && e.inspectable) {
            for (const n of e.names()) {
                if (seen.has(n)) continue;
                seen.add(n);
                put(0, n, e.getVariable(n));
            }
        }
        if (e.calleeScript) break;
    }
    const self = f.this;
    if (isObject(self) && self !== gw) put(0, "this", self);
}
)JS";

// Every occurrence of each %KEY% marker is replaced with the limit in decimal, searching again
// from the start each time. This ends because the numbers hold no '%'.
std::string glueSource() {
    std::string text = glueText;
    const auto set = [&](const std::string& key, size_t value) {
        const std::string mark = "%" + key + "%";
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.replace(at, mark.size(), std::to_string(value));
    };
    set("MAX_ITEMS", JScriptDebugger::maxItems);
    set("MAX_DEPTH", static_cast<size_t>(JScriptDebugger::maxDepth));
    set("MAX_TEXT", JScriptDebugger::maxText);
    set("MAX_FRAMES", JScriptDebugger::maxFrames);
    return text;
}

// The one reserved slot holds the Engine pointer, and Engine::of recognises a debugger global by
// this class.
const JSClass debuggerClass = {"DebuggerGlobal", JSCLASS_GLOBAL_FLAGS_WITH_SLOTS(1), &JS::DefaultGlobalClassOps,
                               nullptr, nullptr, nullptr};

// A plain global to compile a program in without running it.
const JSClass scratchClass = {"global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr};

// Widens each byte to one UTF-16 unit as a Latin-1 character. callWith and lines() use it, so the
// text the glue compares and the text compiled for lines are the same characters.
std::u16string wide(std::string_view text) {
    std::u16string out(text.size(), u'\0');
    for (size_t k = 0; k < text.size(); ++k) out[k] = static_cast<unsigned char>(text[k]);
    return out;
}

// The number of Engines alive, read by liveEngines. The constructor and destructor keep it.
int engineCount = 0;

}  // namespace

// One Debugger object and its global. Natives find it in slot 0.
struct JScriptDebugger::Engine {
    explicit Engine(JSContext* c) : cx(c), global(c) { ++engineCount; }
    JSContext* cx;
    JS::PersistentRootedObject global;
    JScriptDebugger* owner = nullptr;  // nullptr: a look at a program's lines only
    bool ok = false;
    // Where the natives put what the glue reports.
    std::vector<DebugValue>* values = nullptr;
    // path[d] is the last value put at depth d, so a value put at depth d+1 goes into its items.
    std::vector<DebugValue*> path;  // the last value put at each depth
    std::vector<DebugFrame>* frames = nullptr;
    std::vector<int>* lines = nullptr;

    // Returns null unless the current global is a debugger global whose slot holds an Engine. The
    // destructor clears the slot, so a late native call finds nothing.
    static Engine* of(JSContext* cx) {
        JSObject* g = JS::CurrentGlobalOrNull(cx);
        if (!g || JS::GetClass(g) != &debuggerClass) return nullptr;
        const JS::Value& v = JS::GetReservedSlot(g, 0);
        return v.isUndefined() ? nullptr : static_cast<Engine*>(v.toPrivate());
    }

    static std::string text(JSContext* cx, JS::HandleValue v) {
        if (!v.isString()) return {};
        return js102::latin1(cx, v.toString());
    }

    // The glue passes the returned number to setMode: 0 continue, 1 step over, 2 step into, 3 step
    // out, and below 0 it detaches. It returns 0 when there is no owner, as in the look that
    // lines() makes.
    static bool stop(JSContext* cx, unsigned argc, JS::Value* vp) {
        JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
        Engine* e = of(cx);
        const int line = args.get(0).isInt32() ? args.get(0).toInt32() : 0;
        args.rval().setInt32(e && e->owner ? e->owner->stoppedAt(line) : 0);
        return true;
    }

    // The glue calls __put(depth, name, type, text, hidden) in preorder, so a child always follows
    // its parent and depth is at most path.size(). For example, a at 0, then a.b at 1, then c at 0
    // cuts the path back to c.
    static bool put(JSContext* cx, unsigned argc, JS::Value* vp) {
        JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
        args.rval().setUndefined();
        Engine* e = of(cx);
        if (!e || !e->values) return true;
        const int depth = args.get(0).isInt32() ? args.get(0).toInt32() : 0;
        if (depth < 0 || static_cast<size_t>(depth) > e->path.size()) return true;
        DebugValue d;
        d.name = text(cx, args.get(1));
        d.type = text(cx, args.get(2));
        d.text = text(cx, args.get(3));
        if (args.get(4).isNumber()) d.hidden = static_cast<size_t>(std::max(0.0, args.get(4).toNumber()));
        // Depth 0 goes to the caller's list; deeper values go into the items of their parent.
        std::vector<DebugValue>& into = depth == 0 ? *e->values : e->path[size_t(depth) - 1]->items;
        into.push_back(std::move(d));
        // Cutting the path to depth before pushing the new element's address drops every pointer
        // into the vector that push_back may have moved. The pointers kept below it point into
        // other vectors.
        e->path.resize(size_t(depth));
        e->path.push_back(&into.back());
        return true;
    }

    // Adds to the count the glue could not list under the value at path[depth], when its budget
    // ran out; hidden(depth, n) with no value at that depth is ignored.
    static bool hidden(JSContext* cx, unsigned argc, JS::Value* vp) {
        JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
        args.rval().setUndefined();
        Engine* e = of(cx);
        if (!e || !e->values || !args.get(0).isInt32() || !args.get(1).isNumber()) return true;
        const int depth = args.get(0).toInt32();
        if (depth < 0 || static_cast<size_t>(depth) >= e->path.size()) return true;
        e->path[size_t(depth)]->hidden += static_cast<size_t>(std::max(0.0, args.get(1).toNumber()));
        return true;
    }

    // The glue sends frames newest first, with the stop line for the first one.
    static bool frame(JSContext* cx, unsigned argc, JS::Value* vp) {
        JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
        args.rval().setUndefined();
        Engine* e = of(cx);
        if (!e || !e->frames) return true;
        e->frames->push_back({text(cx, args.get(0)), args.get(1).isInt32() ? args.get(1).toInt32() : 0});
        return true;
    }

    static bool line(JSContext* cx, unsigned argc, JS::Value* vp) {
        JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
        args.rval().setUndefined();
        Engine* e = of(cx);
        if (e && e->lines && args.get(0).isInt32()) e->lines->push_back(args.get(0).toInt32());
        return true;
    }

    // Because the new global is hidden from the Debugger, the debugger cannot be made its own
    // debuggee. The && chain stops at the first failure, and ok records whether the glue's
    // functions exist; every later call checks it first.
    bool make() {
        JS::RealmOptions options;
        options.creationOptions().setNewCompartmentAndZone().setInvisibleToDebugger(true);
        global = JS_NewGlobalObject(cx, &debuggerClass, nullptr, JS::FireOnNewGlobalHook, options);
        if (!global) {
            JS_ClearPendingException(cx);
            return false;
        }
        JSAutoRealm realm(cx, global);
        // The slot is set before the natives are defined, so any call to them can find this
        // Engine.
        JS_SetReservedSlot(global, 0, JS::PrivateValue(this));
        const std::string glue = glueSource();
        JS::CompileOptions compile(cx);
        compile.setFileAndLine("debugger", 1);
        JS::SourceText<mozilla::Utf8Unit> text;
        JS::RootedValue ignored(cx);
        ok = JS_DefineDebuggerObject(cx, global) && JS_DefineFunction(cx, global, "__stop", stop, 1, 0) &&
             JS_DefineFunction(cx, global, "__put", put, 5, 0) && JS_DefineFunction(cx, global, "__hidden", hidden, 2, 0) &&
             JS_DefineFunction(cx, global, "__frame", frame, 2, 0) && JS_DefineFunction(cx, global, "__line", line, 1, 0) &&
             text.init(cx, glue.data(), glue.size(), JS::SourceOwnership::Borrowed) &&
             JS::Evaluate(cx, compile, text, &ignored);
        if (!ok) JS_ClearPendingException(cx);
        return ok;
    }

    // Calls the glue's function `name`; false when it failed (the robot's
    // call was stopped meanwhile, or the glue met what it cannot handle).
    bool call(const char* name, const JS::HandleValueArray& args) {
        // The exception is cleared so that none is left pending on the shared context when control
        // returns to the game's code.
        if (!ok || !global) return false;
        JSAutoRealm realm(cx, global);
        JS::RootedValue rval(cx);
        if (JS_CallFunctionName(cx, global, name, args, &rval)) return true;
        JS_ClearPendingException(cx);
        return false;
    }

    bool call(const char* name) { return call(name, JS::HandleValueArray::empty()); }

    bool callWith(const char* name, std::string_view arg) {
        if (!ok || !global) return false;
        JSAutoRealm realm(cx, global);
        const std::u16string chars = wide(arg);
        // A failed string allocation shows up here as a null string.
        JS::RootedValue v(cx, JS::StringValue(JS_NewUCStringCopyN(cx, chars.data(), chars.size())));
        if (!v.toString()) {
            JS_ClearPendingException(cx);
            return false;
        }
        return call(name, JS::HandleValueArray(v));
    }

    bool callWith(const char* name, int arg) {
        JS::RootedValue v(cx, JS::Int32Value(arg));
        return call(name, JS::HandleValueArray(v));
    }

    // Makes `target` the debuggee, stepping as `how` says.
    bool attach(JSObject* target, int how) {
        // The robot's global lives in another compartment, so it is wrapped into this one before
        // the glue adds it as a debuggee. The glue then calls setMode(how, null).
        if (!ok) return false;
        JSAutoRealm realm(cx, global);
        JS::RootedObject wrapped(cx, target);
        if (!JS_WrapObject(cx, &wrapped)) {
            JS_ClearPendingException(cx);
            return false;
        }
        JS::RootedValueArray<2> args(cx);
        args[0].setObject(*wrapped);
        args[1].setInt32(how);
        return call("attach", args);
    }

    // Clearing the slot means natives run after this point find no Engine. The global is only
    // unrooted and is left to collection.
    ~Engine() {
        --engineCount;
        if (!global) return;
        JSAutoRealm realm(cx, global);
        JS_SetReservedSlot(global, 0, JS::UndefinedValue());
    }
};

JScriptDebugger::JScriptDebugger() = default;

int JScriptDebugger::liveEngines() { return engineCount; }

// The glue detaches first, so the Debugger stops hooking the robot's global before the Engine
// goes.
JScriptDebugger::~JScriptDebugger() {
    if (engine_) {
        engine_->call("detach");
        engine_.reset();
    }
}

// ------------------------------------------------------------- attaching

void JScriptDebugger::setListener(Listener* listener) {
    // A listener removed during a stop cannot detach at once, because the glue is on the stack
    // inside that stop. stoppedAt finishes it instead, by returning -1.
    if (listener == listener_) return;
    listener_ = listener;
    if (!listener_) {
        // A stop in progress detaches when its listener returns.
        if (stopped_) detachWhenResumed_ = true;
        else detach();
        return;
    }
    detachWhenResumed_ = false;
    if (!engine_) attach();
}

// The Engine is kept only if both make and attach succeed; otherwise it is freed here and engine_
// stays empty. The program text follows so the glue can find the program's scripts, then the
// breakpoints are placed.
void JScriptDebugger::attach() {
    if (!global_) return;
    auto engine = std::make_unique<Engine>(js102::context());
    engine->owner = this;
    if (!engine->make() || !engine->attach(global_, static_cast<int>(mode_))) return;
    engine_ = std::move(engine);
    if (!code_.empty()) engine_->callWith("program", code_);
    place();
}

// collect_ records that a full collection is owed. It runs now unless a stop is in progress, in
// which case callEnded runs it later.
void JScriptDebugger::detach() {
    if (!engine_) return;
    engine_->call("detach");
    engine_.reset();
    collect_ = true;
    if (!stopped_) callEnded();
}

// Runs once per detach and never during a stop. dropped_, the Engine kept past a stop, is freed
// before collecting so its global can be reclaimed too.
void JScriptDebugger::callEnded() {
    if (!collect_ || stopped_) return;
    collect_ = false;
    dropped_.reset();
    // The Debugger kept the program's code in its slower, watched form and
    // held memory of its own: both go now.
    JSContext* cx = js102::context();
    JS::PrepareForFullGC(cx);
    JS::NonIncrementalGC(cx, JS::GCOptions::Shrink, JS::GCReason::API);
}

// A new global forgets the old program and its statement lines. asked_ is kept, so the asked
// breakpoints are placed on the next program.
void JScriptDebugger::setGlobal(JSObject* global) {
    if (global == global_) return;
    if (engine_) {
        engine_->call("detach");
        engine_.reset();
    }
    global_ = global;
    source_.clear();
    code_.clear();
    lines_.clear();
    linesKnown_ = false;
    placed_.clear();
    if (global_ && listener_) attach();
}

// The glue recognises the program's scripts by comparing their source text with code_, so code_
// must hold exactly the characters the robot compiled. Clearing the lines makes lines() work them
// out again when next needed.
void JScriptDebugger::programCompiled(std::string_view asAdded, std::string compiled) {
    source_ = std::string(asAdded);
    code_ = std::move(compiled);
    lines_.clear();
    linesKnown_ = false;
    if (engine_) engine_->callWith("program", code_);
    place();
}

// ------------------------------------------------------------- breakpoints

const std::vector<int>& JScriptDebugger::lines() const {
    // The result is worked out once per program. A failed compile still counts as known and leaves
    // the list empty.
    if (linesKnown_) return lines_;
    linesKnown_ = true;
    lines_.clear();
    if (code_.empty()) return lines_;
    // The program compiled again, in a global of its own, never run: its
    // lines are those of the robot's, and the robot is not touched.
    JSContext* cx = js102::context();
    JS::RealmOptions options;
    // A fresh compartment and zone keep this copy apart from both the robot's global and the
    // debugger's.
    options.creationOptions().setNewCompartmentAndZone();
    JS::RootedObject scratch(cx, JS_NewGlobalObject(cx, &scratchClass, nullptr, JS::DontFireOnNewGlobalHook, options));
    if (!scratch) {
        JS_ClearPendingException(cx);
        return lines_;
    }
    JS::RootedScript script(cx);
    {
        JSAutoRealm realm(cx, scratch);
        JS::CompileOptions compile(cx);
        compile.setFileAndLine("", 1);
        const std::u16string chars = wide(code_);
        JS::SourceText<char16_t> text;
        // The same widening as callWith, so this script's source text equals code_ and the glue's
        // program() accepts it.
        if (text.init(cx, chars.data(), chars.size(), JS::SourceOwnership::Borrowed)) script = JS::Compile(cx, compile, text);
        if (!script) {
            JS_ClearPendingException(cx);
            return lines_;
        }
    }
    // A temporary Engine with no owner, so no stop can reach a listener. The glue reports each
    // statement line once, in ascending order, through __line, so lines_ is sorted and free of
    // duplicates for the binary searches in place and setBreakpoint.
    Engine look(cx);
    if (!look.make() || !look.attach(scratch, 0)) return lines_;
    look.lines = &lines_;
    look.callWith("program", code_);
    look.call("lines");
    look.lines = nullptr;
    look.call("detach");
    return lines_;
}

std::vector<int> JScriptDebugger::statementLines() const { return lines(); }

// Each asked line maps to the first statement line at or after it. With statement lines {2,5,9},
// asking 3 and 4 places 5 once, and asking 10 places nothing. The list goes out comma-terminated,
// as in "5,9,", and the glue drops the empty piece after the last comma.
void JScriptDebugger::place() {
    placed_.clear();
    // Without breakpoints the program's lines are not looked for.
    const std::vector<int> none;
    const std::vector<int>& ls = asked_.empty() ? none : lines();
    for (int asked : asked_) {
        auto it = std::lower_bound(ls.begin(), ls.end(), asked);
        if (it != ls.end() && std::find(placed_.begin(), placed_.end(), *it) == placed_.end()) placed_.push_back(*it);
    }
    std::sort(placed_.begin(), placed_.end());
    if (!engine_) return;
    std::string list;
    for (int l : placed_) list += std::to_string(l) + ",";
    engine_->callWith("breakpoints", list);
}

// Returns the line where the program will stop: the next statement line, or 0 when none follows or
// line is below 1. Before a program exists, the asked line is returned as it is.
int JScriptDebugger::setBreakpoint(int line) {
    if (line < 1) return 0;
    if (code_.empty()) {
        // No program yet: set on its statement lines when it comes.
        asked_.insert(line);
        return line;
    }
    const std::vector<int>& ls = lines();
    auto it = std::lower_bound(ls.begin(), ls.end(), line);
    if (it == ls.end()) return 0;
    asked_.insert(line);
    place();
    return *it;
}

// Removes every asked line that is line itself or maps onto it. In the example above, clearing 5
// also removes the asks for 3 and 4.
void JScriptDebugger::clearBreakpoint(int line) {
    const std::vector<int> ls = code_.empty() ? std::vector<int>{} : lines();
    for (auto it = asked_.begin(); it != asked_.end();) {
        auto at = std::lower_bound(ls.begin(), ls.end(), *it);
        if (*it == line || (at != ls.end() && *at == line)) it = asked_.erase(it);
        else ++it;
    }
    place();
}

void JScriptDebugger::clearBreakpoints() {
    asked_.clear();
    place();
}

std::vector<int> JScriptDebugger::breakpoints() const {
    // With no program yet, only the asked lines are known; afterwards the placed statement lines
    // are returned.
    if (code_.empty()) return {asked_.begin(), asked_.end()};
    return placed_;
}

// ------------------------------------------------------------- stopping

int JScriptDebugger::stoppedAt(int line) {
    // A stop reached while the listener is already running just continues. mode_ is reset so that
    // a listener that never calls resume continues.
    if (!listener_ || stopped_) return static_cast<int>(Resume::Continue);
    stopped_ = true;
    stopLine_ = line;
    mode_ = Resume::Continue;
    {
        ScriptClockHold hold;
        Watchdog::Hold held;
        listener_->stopped(*this);
    }
    stopped_ = false;
    if (detachWhenResumed_) {
        detachWhenResumed_ = false;
        // The glue lets go of the robot itself (it is running); the engine
        // goes when the game's call has ended.
        collect_ = true;
        // The glue is still running on the stack and will detach itself when it sees -1, so the
        // Engine is kept in dropped_ rather than destroyed. callEnded frees it.
        dropped_ = std::move(engine_);
        return -1;
    }
    return static_cast<int>(mode_);
}

void JScriptDebugger::resume(Resume how) {
    mode_ = how;
    // During a stop only the mode is recorded, and stoppedAt hands it to the glue. Otherwise the
    // glue starts stepping again from the newest program frame on the stack.
    if (!stopped_ && engine_) engine_->callWith("resume", static_cast<int>(how));
}

// ------------------------------------------------------------- looking

std::vector<DebugFrame> JScriptDebugger::callStack() const {
    std::vector<DebugFrame> out;
    // Only a stop has a current frame; the glue lists at most maxFrames of them, newest first.
    if (!stopped_ || !engine_) return out;
    engine_->frames = &out;
    engine_->call("stack");
    engine_->frames = nullptr;
    return out;
}

std::vector<DebugValue> JScriptDebugger::globals() const {
    std::vector<DebugValue> out;
    if (!engine_) return out;
    std::string names;
    // Names are sent one per line. The glue skips them, along with the built-ins present when it
    // started, non-enumerable and accessor properties, natives, and program functions stored under
    // their own name.
    for (const std::string& n : hostNames_) names += n + "\n";
    engine_->values = &out;
    engine_->path.clear();
    // The glue lists the global scope's variables and then the remaining global properties. It
    // puts at most 20000 values per call and counts what its budget left out through __hidden.
    engine_->callWith("globals", names);
    engine_->values = nullptr;
    engine_->path.clear();
    return out;
}

std::vector<DebugValue> JScriptDebugger::locals(size_t frame) const {
    std::vector<DebugValue> out;
    // No frame at or past maxFrames is ever listed by callStack, so such an index has nothing to
    // show.
    if (!stopped_ || !engine_ || frame >= maxFrames) return out;
    engine_->values = &out;
    engine_->path.clear();
    // The glue walks the frame's declarative scopes up to the function's own scope. It skips
    // arguments and any inner name already shown, then adds this unless it is the robot's global.
    engine_->callWith("locals", static_cast<int>(frame));
    engine_->values = nullptr;
    engine_->path.clear();
    return out;
}

}  // namespace gorvik
