#include "scripting/jscript/jscript_host.h"

#include <js/CompilationAndEvaluation.h>
#include <js/ContextOptions.h>
#include <js/Conversions.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/GlobalObject.h>
#include <js/Initialization.h>
#include <js/Interrupt.h>
#include <js/Promise.h>
#include <js/PropertyAndElement.h>
#include <js/RealmOptions.h>
#include <js/SavedFrameAPI.h>
#include <js/SourceText.h>
#include <js/Stack.h>
#include <jsfriendapi.h>
#include <pthread.h>

#include <js/experimental/JitInfo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <type_traits>
#include <utility>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>

#include "scripting/jscript/dialect_text.h"
#include "scripting/jscript/jscript_bridge.h"

namespace gorvik {

namespace {

// A member of an added object as its native functions see it.
struct Binding {
    JScriptHost* host;
    ScriptObject* object;
};

constexpr uint32_t hostSlot = 0;  // the global's slot that points at its host

// A "DOM" class to the engine: its compiled code then calls the members'
// getters and setters on the global directly (JSJitInfo), with the host in
// slot 0 as their `self`, at half the cost of a native accessor's call.
const JSClass globalClass = {"global", JSCLASS_GLOBAL_FLAGS_WITH_SLOTS(1) | JSCLASS_IS_DOMJSCLASS, &JS::DefaultGlobalClassOps,
                             nullptr, nullptr, nullptr};

JScriptHost* hostOf(JSObject* global) {
    if (!global || JS::GetClass(global) != &globalClass) return nullptr;
    const JS::Value& v = JS::GetReservedSlot(global, hostSlot);
    return v.isUndefined() ? nullptr : static_cast<JScriptHost*>(v.toPrivate());
}

// The hosts whose calls are running, outermost first (a program's method
// may call into its own host or another one).
std::vector<JScriptHost*> running;

// Text handed to the engine: Latin-1 bytes are the first 256 code points.
std::u16string wide(std::string_view text) {
    std::u16string out(text.size(), u'\0');
    for (size_t k = 0; k < text.size(); ++k) out[k] = static_cast<unsigned char>(text[k]);
    return out;
}

std::string fromUtf8(const char* s) {
    std::string out;
    if (!s) return out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p;) {
        unsigned c = *p++;
        if (c >= 0x80) {
            int more = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : 1;
            c &= 0x3fu >> more;
            for (; more > 0 && (*p & 0xc0) == 0x80; --more) c = (c << 6) | (*p++ & 0x3f);
        }
        out += c < 256 ? static_cast<char>(c) : '?';
    }
    return out;
}

const char* exceptionName(int type) {
    switch (type) {
    case JSEXN_INTERNALERR: return "InternalError";
    case JSEXN_AGGREGATEERR: return "AggregateError";
    case JSEXN_EVALERR: return "EvalError";
    case JSEXN_RANGEERR: return "RangeError";
    case JSEXN_REFERENCEERR: return "ReferenceError";
    case JSEXN_SYNTAXERR: return "SyntaxError";
    case JSEXN_TYPEERR: return "TypeError";
    case JSEXN_URIERR: return "URIError";
    default: return "Error";
    }
}

// Where the engine's own words mislead, says it plainer. A syntax error at
// the end of the text (a missing `}` or `)`) becomes "Unexpected end of file"
// on the last line that holds anything. Returns the offset in `text` the
// error is reported at: where the engine pointed, or just after the last
// character that is not white space for the end of the text.
size_t plainerSyntaxError(std::string_view text, int line, int column, ScriptError& e) {
    size_t at = text.size(), lastLine = 1;
    size_t lastText = std::string_view::npos;
    int l = 1, c = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (l == line && c == column) at = i;
        const char ch = text[i];
        if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') {
            lastText = i;
            lastLine = static_cast<size_t>(l);
        }
        if (ch == '\n') {
            ++l;
            c = 1;
        } else {
            ++c;
        }
    }
    if (line > l || (line == l && column >= c)) at = text.size();
    const std::string prefix = "SyntaxError: ";
    const std::string message = e.description.substr(std::min(e.description.size(), prefix.size()));
    if (lastText == std::string_view::npos || at > lastText ||
        message.find("end of script") != std::string::npos) {
        e.description = "SyntaxError: Unexpected end of file (a closing }, ) or ] may be missing)";
        e.line = static_cast<int>(lastLine);
        return lastText == std::string_view::npos ? 0 : lastText + 1;
    }
    if (message.rfind("expected expression, got", 0) == 0) {
        e.description = "SyntaxError: Expected an expression";
    } else if (message == "unterminated string literal" ||
               message.find("string literal contains an unescaped line break") != std::string::npos) {
        e.description = "SyntaxError: Unterminated string literal";
    }
    return at;
}

void unsupported(JSContext* cx, const std::string& name) {
    js102::raise(cx, JSEXN_TYPEERR, "Object doesn't support this property or method: " + name);
}

Binding* bindingOf(const JS::CallArgs& args, int& member) {
    JSObject* callee = &args.callee();
    member = js::GetFunctionNativeReserved(callee, 1).toInt32();
    return static_cast<Binding*>(js::GetFunctionNativeReserved(callee, 0).toPrivate());
}

bool memberGet(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    int k = 0;
    Binding* b = bindingOf(args, k);
    const MemberInfo& info = b->object->members()[static_cast<size_t>(k)];
    Value v;
    if (!info.readable || !b->object->get(k, v)) {
        unsupported(cx, info.name);
        return false;
    }
    return js102::toJs(cx, v, args.rval());
}

// The getter of a readable property, the path of every sensor read: the
// object itself in the function's slot, no look-up of the member's entry.
bool memberRead(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JSObject* callee = &args.callee();
    auto* object = static_cast<ScriptObject*>(js::GetFunctionNativeReserved(callee, 0).toPrivate());
    const int k = js::GetFunctionNativeReserved(callee, 1).toInt32();
    Value v;
    if (!object->get(k, v)) {
        unsupported(cx, object->members()[static_cast<size_t>(k)].name);
        return false;
    }
    switch (v.type) {
    case Value::Type::Int: args.rval().setInt32(v.i); return true;
    case Value::Type::Double: args.rval().setNumber(v.d); return true;
    case Value::Type::Bool: args.rval().setBoolean(v.b); return true;
    default: return js102::toJs(cx, v, args.rval());
    }
}

bool memberSet(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    int k = 0;
    Binding* b = bindingOf(args, k);
    const MemberInfo& info = b->object->members()[static_cast<size_t>(k)];
    Value v;
    // Turning the value into a game value may run program code (an
    // object's toString); a value that never converted is not stored.
    if (!js102::fromJs(cx, args.get(0), v) || b->host->stopped()) return false;
    if (!info.writable || !b->object->set(k, v)) {
        unsupported(cx, info.name);
        return false;
    }
    args.rval().setUndefined();
    return true;
}

// A method of fixed arity (up to four) gets exactly that many arguments: as
// with any JavaScript function, missing ones are undefined (Empty) and extra
// ones are ignored. A method whose argument count varies gets all of them.
// An argument left out reaches a fixed-arity member as undefined, so
// trailing undefined arguments count as missing: fire() fails as VBScript's
// `fire` does instead of firing with nothing.
bool memberCall(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    int k = 0;
    Binding* b = bindingOf(args, k);
    const MemberInfo& info = b->object->members()[static_cast<size_t>(k)];
    const bool fixed = info.minArgs == info.maxArgs && info.maxArgs <= 4;
    const unsigned count = fixed ? static_cast<unsigned>(info.maxArgs) : argc;
    Value small[4];
    std::vector<Value> many;
    Value* values = small;
    if (count > 4) {
        many.resize(count);
        values = many.data();
    }
    for (unsigned a = 0; a < count; ++a)
        if (!js102::fromJs(cx, args.get(a), values[a])) return false;
    if (b->host->stopped()) return false;
    unsigned given = count;
    while (given > 0 && values[given - 1].isEmpty()) --given;
    for (unsigned a = 0; a < count; ++a)
        if (values[a].type == Value::Type::Object) {  // an array past the limits
            js102::raise(cx, JSEXN_RANGEERR, "Array too large or too deeply nested to pass on: " + info.name);
            return false;
        }
    if (static_cast<int>(given) < info.minArgs || static_cast<int>(count) > info.maxArgs) {
        js102::raise(cx, JSEXN_TYPEERR, "Wrong number of arguments: " + info.name);
        return false;
    }
    Value result;
    if (!b->object->call(k, std::span<const Value>(values, count), result)) {
        // A member that says why it failed (drawing past the turn's bound).
        const std::string why = b->object->failureText();
        if (why.empty()) unsupported(cx, info.name);
        else js102::raise(cx, JSEXN_ERR, why);
        return false;
    }
    // The method may have run a call of this program that was stopped.
    if (b->host->stopped()) return false;
    return js102::toJs(cx, result, args.rval());
}

// Text as JavaScript prints it; a missing argument is empty text.
bool textOf(JSContext* cx, JS::HandleValue v, std::string& out) {
    if (v.isUndefined()) {
        out.clear();
        return true;
    }
    JSString* s = JS::ToString(cx, v);
    if (!s) return false;
    const size_t length = JS_GetStringLength(s), limit = js102::stringCap(cx);
    if (length > limit) return js102::tooLong(cx, static_cast<double>(length), limit);
    out = js102::latin1(cx, s);
    return true;
}

int showBox(JSContext* cx, const std::string& text, const std::string& title, int buttons) {
    JScriptHost* host = hostOf(JS::CurrentGlobalOrNull(cx));
    if (!host || !host->env().messageBox) return 1;
    return host->env().messageBox(text, title, buttons);
}

bool msgBox(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    std::string text, title;
    Value buttons;
    if (!textOf(cx, args.get(0), text) || !js102::fromJs(cx, args.get(1), buttons) ||
        !textOf(cx, args.get(2), title))
        return false;
    args.rval().setInt32(showBox(cx, text, title, buttons.toInt32()));
    return true;
}

bool alertBox(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    std::string text;
    if (!textOf(cx, args.get(0), text)) return false;
    args.rval().setInt32(showBox(cx, text, {}, 0));
    return true;
}

}  // namespace

namespace {
extern const char illegalAssignment[];
bool raiseIllegalAssignment(JSContext* cx, unsigned, JS::Value*);
}  // namespace

// A program's engine state: its global, the bindings of its members and the
// promise jobs waiting to run.
struct JScriptHost::Program {
    explicit Program(JSContext* cx) : global(cx) {}
    JS::PersistentRootedObject global;
    std::vector<std::unique_ptr<Binding>> bindings;
    std::deque<std::unique_ptr<JS::PersistentRootedObject>> jobs;
    // The names of the routines the game has called, made once.
    std::vector<std::pair<std::string, std::unique_ptr<JS::PersistentRootedId>>> routines;

    JS::HandleId routine(JSContext* cx, std::string_view name) {
        for (auto& [known, id] : routines)
            if (known == name) return *id;
        auto id = std::make_unique<JS::PersistentRootedId>(cx);
        JS::RootedString atom(cx, JS_AtomizeStringN(cx, name.data(), name.size()));
        JS::RootedId made(cx);
        if (atom && JS_StringToId(cx, atom, &made)) id->set(made);
        else JS_ClearPendingException(cx);
        routines.emplace_back(std::string(name), std::move(id));
        return *routines.back().second;
    }
};

// What the engine calls back: the interrupt callback, the promise job queue,
// and the context's life.
struct JScriptHost::Glue final : JS::JobQueue {
    JSContext* cx = nullptr;
    std::mutex lock;            // guards `cx` for the watchdog's thread
    std::set<JScriptHost*> hosts;  // alive

    Glue() {
        JS_Init();
        // The engine's own heap limit covers all robots together; each
        // robot's share is checked by the interrupt callback.
        cx = JS_NewContext(static_cast<uint32_t>(std::min<int64_t>(Watchdog::totalMemoryLimit, UINT32_MAX)));
        if (!cx) return;
        JS_SetNativeStackQuota(cx, stackQuota());
        JS::ContextOptionsRef(cx).setWasm(false).setAsmJS(false);
        // The optimizing compiler throws its code away and builds it again
        // for every exception that unwinds through it: a program that
        // catches its own stack overflows and recurses again keeps it busy
        // in the system for tens of seconds before the time-out can strike.
        // Robot routines are short; the baseline compiler serves them.
        JS_SetGlobalJitCompilerOption(cx, JSJITCOMPILER_ION_ENABLE, 0);
        JS::InitSelfHostedCode(cx);
        JS_AddInterruptCallback(cx, onInterrupt);
        JS::SetJobQueue(cx, this);
        static const js::DOMCallbacks dom = {[](const JSClass*, uint32_t, uint32_t) { return true; }};
        js::SetDOMCallbacks(cx, &dom);
        Watchdog::instance(interrupt);
    }

    ~Glue() override {
        {
            std::lock_guard guard(lock);
            if (!cx) return;
        }
        for (JScriptHost* h : std::vector<JScriptHost*>(hosts.begin(), hosts.end())) h->destroyProgram();
        JSContext* gone = nullptr;
        {
            std::lock_guard guard(lock);
            std::swap(gone, cx);
        }
        JS_DestroyContext(gone);
        JS_ShutDown();
    }

    static Glue& instance() {
        static Glue glue;
        return glue;
    }

    static void interrupt() {
        Glue& g = instance();
        std::lock_guard guard(g.lock);
        if (g.cx) JS_RequestInterruptCallback(g.cx);
    }

    // The stack the engine may use: what this thread has, less room for the
    // game's own frames around the engine's (a robot's method calling into
    // another robot) and for reporting the overflow.
    static size_t stackQuota() {
        size_t size = size_t(8) << 20;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* addr = nullptr;
            size_t got = 0;
            if (pthread_attr_getstack(&attr, &addr, &got) == 0 && got > 0) size = got;
            pthread_attr_destroy(&attr);
        }
        size = std::min(size, size_t(64) << 20);
        const size_t margin = size_t(768) << 10;
        return size > 2 * margin ? size - margin : size / 2;
    }

    // Ends the running program when its call, or a call around it, was
    // stopped, or when the innermost program holds more of the engine's
    // heap than it may.
    static bool onInterrupt(JSContext* cx) {
        for (JScriptHost* h : running)
            if (Watchdog::confirm(h->slot_)) return false;
        if (running.empty()) return true;
        JScriptHost* h = running.back();
        const int64_t limit = h->slot_.memoryLimit.load(std::memory_order_relaxed);
        if (!h->program_ || limit <= 0) return true;
        JSObject* global = h->program_->global;
        if (static_cast<int64_t>(js::GetGCHeapUsageForObjectZone(global)) <= limit) return true;
        // Garbage counts until it is collected.
        JS::PrepareZoneForGC(cx, js::GetObjectZoneFromAnyThread(global));
        JS::NonIncrementalGC(cx, JS::GCOptions::Normal, JS::GCReason::API);
        if (static_cast<int64_t>(js::GetGCHeapUsageForObjectZone(h->program_->global)) <= limit) return true;
        Watchdog::instance().stopNow(h->slot_, true);
        return false;
    }

    // The longest string the running program may read or make: an eighth
    // of its memory (a string of two-byte characters takes a quarter, and
    // what a built-in makes from it may take as much again).
    static size_t stringCap(JSContext* cx) {
        JScriptHost* h = running.empty() ? hostOf(JS::CurrentGlobalOrNull(cx)) : running.back();
        const int64_t limit = h ? h->slot_.memoryLimit.load(std::memory_order_relaxed) : defaultMemoryLimit;
        return static_cast<size_t>(std::clamp<int64_t>(limit / 8, 1024, JS::MaxStringLength));
    }

    // The global's members, member K of the program's onGlobal object:
    // called by compiled code with the host as `self`, or as natives with
    // the global as `this`.
    [[gnu::always_inline]] static bool readMember(JSContext* cx, JScriptHost* h, int k, JS::MutableHandleValue out) {
        ScriptObject* object = h ? h->onGlobal_ : nullptr;
        if (object) {
            // Numbers and booleans go straight into the engine's value.
            double x;
            switch (object->getScalar(k, x)) {
            case Value::Type::Int: out.setInt32(static_cast<int32_t>(x)); return true;
            // A program cannot tell a double that holds a whole number from
            // an integer: no need to look for one.
            case Value::Type::Double: out.set(JS::CanonicalizedDoubleValue(x)); return true;
            case Value::Type::Bool: out.setBoolean(x != 0); return true;
            default: break;
            }
        }
        return readValue(cx, object, k, out);
    }
    [[gnu::noinline]] static bool readValue(JSContext* cx, ScriptObject* object, int k, JS::MutableHandleValue out) {
        Value v;
        if (!object || !object->get(k, v)) {
            unsupported(cx, object ? object->members()[static_cast<size_t>(k)].name : std::string("member"));
            return false;
        }
        switch (v.type) {
        case Value::Type::Int: out.setInt32(v.i); return true;
        case Value::Type::Double: out.setNumber(v.d); return true;
        case Value::Type::Bool: out.setBoolean(v.b); return true;
        default: return js102::toJs(cx, v, out);
        }
    }
    static bool writeMember(JSContext* cx, JScriptHost* h, int k, JS::HandleValue in) {
        ScriptObject* object = h ? h->onGlobal_ : nullptr;
        if (!object) return false;
        const MemberInfo& info = object->members()[static_cast<size_t>(k)];
        Value v;
        // Turning the value into a game value may run program code (an
        // object's toString); a value that never converted is not stored.
        if (!js102::fromJs(cx, in, v) || h->stopped()) return false;
        if (!info.writable || !object->set(k, v)) {
            unsupported(cx, info.name);
            return false;
        }
        return true;
    }
    static JScriptHost* hostOfThis(JSContext* cx, const JS::CallArgs& args) {
        return hostOf(args.thisv().isObject() ? &args.thisv().toObject() : JS::CurrentGlobalOrNull(cx));
    }
    template <int K>
    static bool jitGet(JSContext* cx, JS::HandleObject, void* self, JSJitGetterCallArgs args) {
        return readMember(cx, static_cast<JScriptHost*>(self), K, args.rval());
    }
    template <int K>
    static bool jitSet(JSContext* cx, JS::HandleObject, void* self, JSJitSetterCallArgs args) {
        return writeMember(cx, static_cast<JScriptHost*>(self), K, args[0]);
    }
    template <int K>
    static bool nativeGet(JSContext* cx, unsigned argc, JS::Value* vp) {
        JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
        return readMember(cx, hostOfThis(cx, args), K, args.rval());
    }
    template <int K>
    static bool nativeSet(JSContext* cx, unsigned argc, JS::Value* vp) {
        JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
        if (!writeMember(cx, hostOfThis(cx, args), K, args.get(0))) return false;
        args.rval().setUndefined();
        return true;
    }
    static constexpr int directMembers = 96;
    struct Direct {
        JSNative get, set;
        JSJitInfo getInfo, setInfo;
    };
    template <int... K>
    static std::array<Direct, sizeof...(K)> makeDirect(std::integer_sequence<int, K...>) {
        const auto info = [](auto op, JSJitInfo::OpType type) {
            JSJitInfo i;
            std::memset(static_cast<void*>(&i), 0, sizeof i);
            if constexpr (std::is_same_v<decltype(op), JSJitGetterOp>) i.getter = op;
            else i.setter = op;
            i.type_ = type;
            i.aliasSet_ = JSJitInfo::AliasEverything;
            i.returnType_ = JSVAL_TYPE_UNKNOWN;
            return i;
        };
        return {Direct{nativeGet<K>, nativeSet<K>, info(JSJitGetterOp(jitGet<K>), JSJitInfo::Getter),
                       info(JSJitSetterOp(jitSet<K>), JSJitInfo::Setter)}...};
    }
    static const Direct* direct(int k) {
        static const auto table = makeDirect(std::make_integer_sequence<int, directMembers>());
        return k >= 0 && k < directMembers ? &table[static_cast<size_t>(k)] : nullptr;
    }

    JSObject* getIncumbentGlobal(JSContext* c) override { return JS::CurrentGlobalOrNull(c); }

    bool enqueuePromiseJob(JSContext* c, JS::HandleObject, JS::HandleObject job, JS::HandleObject,
                           JS::HandleObject incumbentGlobal) override {
        JScriptHost* h = hostOf(incumbentGlobal);
        if (!h) h = hostOf(JS::CurrentGlobalOrNull(c));
        if (!h || !h->program_) return true;
        h->program_->jobs.push_back(std::make_unique<JS::PersistentRootedObject>(c, job));
        return true;
    }

    // Each host runs its own jobs at the end of its calls.
    void runJobs(JSContext*) override {}
    bool empty() const override {
        for (JScriptHost* h : hosts)
            if (h->program_ && !h->program_->jobs.empty()) return false;
        return true;
    }
    // The debugger's hooks set the queue aside while they run. Each host
    // keeps its own jobs and runs them at the end of its calls, never
    // inside a hook: there is nothing to set aside.
    struct NothingSaved final : SavedJobQueue {};
    js::UniquePtr<SavedJobQueue> saveJobQueue(JSContext* c) override {
        auto saved = js::MakeUnique<NothingSaved>();
        if (!saved) JS_ReportOutOfMemory(c);
        return saved;
    }
};

JSContext* js102::context() { return JScriptHost::Glue::instance().cx; }

JScriptHost::JScriptHost() {
    Glue& glue = Glue::instance();
    glue.hosts.insert(this);
    slot_.timeoutMs.store(defaultTimeoutMs);
    slot_.memoryLimit.store(defaultMemoryLimit);
    createProgram();
    Watchdog::instance().add(&slot_);
}

JScriptHost::~JScriptHost() {
    Watchdog::instance().remove(&slot_);
    destroyProgram();
    Glue::instance().hosts.erase(this);
}

// Collects what is left of a dropped program, so its memory goes back now
// and not at the engine's next look.
static void collectZone(JSContext* cx, JS::Zone* zone) {
    if (!zone) return;
    JS::PrepareZoneForGC(cx, zone);
    JS::NonIncrementalGC(cx, JS::GCOptions::Shrink, JS::GCReason::API);
}

void JScriptHost::destroyProgram() {
    if (!program_) return;
    debugger_.setGlobal(nullptr);
    {
        JSContext* cx = js102::context();
        JSAutoRealm realm(cx, program_->global);
        JS_SetReservedSlot(program_->global, hostSlot, JS::UndefinedValue());
    }
    program_.reset();
    onGlobal_ = nullptr;
}

// The global gets the language's own objects only (made when first used),
// MsgBox and alert: a program reaches nothing else but the members added to
// it, so it is always a safe subset.
void JScriptHost::createProgram() {
    JSContext* cx = js102::context();
    program_ = std::make_unique<Program>(cx);
    JS::RealmOptions options;
    options.creationOptions().setNewCompartmentAndZone();
    program_->global = JS_NewGlobalObject(cx, &globalClass, nullptr, JS::FireOnNewGlobalHook, options);
    JS::RootedObject global(cx, program_->global);
    JSAutoRealm realm(cx, global);
    JS_SetReservedSlot(global, hostSlot, JS::PrivateValue(this));
    setupFailure_.clear();
    if (!JS_DefineFunction(cx, global, "MsgBox", msgBox, 3, 0) || !JS_DefineFunction(cx, global, "alert", alertBox, 1, 0) ||
        !JS_DefineFunction(cx, global, illegalAssignment, raiseIllegalAssignment, 0, JSPROP_READONLY | JSPROP_PERMANENT))
        setupFailed(cx, "MsgBox and alert could not be defined");
    else if (!js102::installDialect(cx, global))
        setupFailed(cx, "the dialect's built-ins could not be installed");
    else if (!js102::installLimits(cx, global, Glue::stringCap))
        setupFailed(cx, "the limits of the built-ins could not be installed");
    debugger_.clearHostNames();
    debugger_.setGlobal(global);
}

// What went wrong while the program's global or its objects were made: the
// program cannot run as the game expects, so every later call fails with it.
void JScriptHost::setupFailed(JSContext* cx, const std::string& what) {
    if (JS_IsExceptionPending(cx)) JS_ClearPendingException(cx);
    if (setupFailure_.empty()) setupFailure_ = what;
    setupError();
}

void JScriptHost::setupError() {
    error_ = {};
    error_.number = RuntimeError;
    error_.source = "JScript runtime error";
    error_.description = "The program cannot be set up: " + setupFailure_;
}

bool JScriptHost::setupBroken(bool notify) {
    if (setupFailure_.empty()) return false;
    setupError();
    if (notify && onError_) onError_();
    return true;
}

void JScriptHost::setSafeSubset(bool) {}

void JScriptHost::setEnv(ScriptEnv env) {
    env_ = std::move(env);
    Watchdog::Report report;
    if (env_.notAnswering) report = [f = env_.notAnswering](int64_t ms) { f(-1, ms); };
    Watchdog::instance().setReport(&slot_, std::move(report));
}

void JScriptHost::setTimeout(int ms) { slot_.timeoutMs.store(ms, std::memory_order_relaxed); }

void JScriptHost::setMemoryLimit(int64_t bytes) { slot_.memoryLimit.store(bytes > 0 ? bytes : defaultMemoryLimit); }

void JScriptHost::dropProgram() {
    JS::Zone* zone = js::GetObjectZoneFromAnyThread(program_->global);
    destroyProgram();
    collectZone(js102::context(), zone);
    createProgram();
    Watchdog::instance().clearCharge(&slot_);
    const std::vector<Added> again = std::move(added_);
    added_.clear();
    for (const Added& o : again) addObject(o.name, o.object, o.globalMembers);
}

void JScriptHost::reset() {
    if (depth_ > 0) return;
    error_ = {};
    // A program that has run nothing is as good as a new one: loading resets
    // the host it has just made.
    if (fresh_) return;
    JS::Zone* zone = js::GetObjectZoneFromAnyThread(program_->global);
    destroyProgram();
    collectZone(js102::context(), zone);
    added_.clear();
    createProgram();
    Watchdog::instance().clearCharge(&slot_);
    fresh_ = true;
}

void JScriptHost::addObject(const std::string& name, ScriptObject* object, bool globalMembers) {
    fresh_ = false;
    added_.push_back({name, object, globalMembers});
    debugger_.addHostName(name);
    JSContext* cx = js102::context();
    JS::RootedObject global(cx, program_->global);
    JSAutoRealm realm(cx, global);
    program_->bindings.push_back(std::make_unique<Binding>(Binding{this, object}));
    Binding* binding = program_->bindings.back().get();
    JS::RootedObject named(cx, JS_NewPlainObject(cx));
    if (!named || !JS_DefineProperty(cx, global, name.c_str(), named, JSPROP_ENUMERATE)) {
        setupFailed(cx, "the object " + name + " could not be added");
        return;
    }
    auto native = [&](JSNative call, unsigned nargs, const std::string& member, int index) -> JSObject* {
        JSFunction* f = js::NewFunctionWithReserved(cx, call, nargs, 0, member.c_str());
        if (!f) return nullptr;
        JSObject* o = JS_GetFunctionObject(f);
        // memberRead finds the object itself, the others its binding.
        js::SetFunctionNativeReserved(o, 0, call == memberRead ? JS::PrivateValue(object) : JS::PrivateValue(binding));
        js::SetFunctionNativeReserved(o, 1, JS::Int32Value(index));
        return o;
    };
    const auto& members = object->members();
    // The first object with global members gets direct accessors on the
    // global (see Glue::direct); `rba.x` and any other object use natives.
    const bool direct = globalMembers && !onGlobal_ && members.size() <= Glue::directMembers;
    if (direct) onGlobal_ = object;
    JS::RootedObject getter(cx), setter(cx), method(cx);
    for (size_t k = 0; k < members.size(); ++k) {
        const MemberInfo& m = members[k];
        const int index = static_cast<int>(k);
        if (globalMembers) debugger_.addHostName(m.name);
        bool ok = true;
        if (m.kind == MemberInfo::Kind::Method) {
            method = native(memberCall, static_cast<unsigned>(std::max(0, m.maxArgs)), m.name, index);
            ok = method && JS_DefineProperty(cx, named, m.name.c_str(), method, JSPROP_ENUMERATE | JSPROP_READONLY) &&
                 (!globalMembers ||
                  JS_DefineProperty(cx, global, m.name.c_str(), method, JSPROP_ENUMERATE | JSPROP_READONLY));
        } else {
            // Every property has a setter: writing a read-only one is an error.
            getter = native(m.readable ? memberRead : memberGet, 0, m.name, index);
            setter = native(memberSet, 1, m.name, index);
            ok = getter && setter && JS_DefineProperty(cx, named, m.name.c_str(), getter, setter, JSPROP_ENUMERATE);
            if (ok && direct) {
                const Glue::Direct* d = Glue::direct(index);
                const JSPropertySpec specs[] = {
                    JSPropertySpec::nativeAccessors(m.name.c_str(), JSPROP_ENUMERATE, d->get, &d->getInfo, d->set,
                                                    &d->setInfo),
                    JS_PS_END};
                ok = JS_DefineProperties(cx, global, specs);
            } else if (ok && globalMembers) {
                ok = JS_DefineProperty(cx, global, m.name.c_str(), getter, setter, JSPROP_ENUMERATE);
            }
        }
        if (!ok) setupFailed(cx, "the member " + name + "." + m.name + " could not be added");
    }
}

bool JScriptHost::stopped() const {
    for (JScriptHost* h : running)
        if (Watchdog::confirm(h->slot_)) return true;
    return false;
}

void JScriptHost::enter() {
    if (depth_++ == 0) Watchdog::arm(slot_);
    running.push_back(this);
}

bool JScriptHost::leave() {
    running.pop_back();
    if (--depth_ > 0) return false;
    Watchdog::confirm(slot_);  // overdue, and no program code ran since to end it
    const bool stopped = Watchdog::disarm(slot_);
    debugger_.callEnded();
    return stopped;
}

// The promise jobs the program has queued, run while its call is still timed.
void JScriptHost::runJobs(JSContext* cx) {
    while (program_ && !program_->jobs.empty() && !stopped()) {
        JS::RootedObject job(cx, *program_->jobs.front());
        program_->jobs.pop_front();
        JSAutoRealm realm(cx, job);
        JS::RootedValue rval(cx);
        if (!JS::Call(cx, JS::UndefinedHandleValue, job, JS::HandleValueArray::empty(), &rval)) {
            if (!JS_IsExceptionPending(cx)) break;
            JS_ClearPendingException(cx);
        }
    }
    if (program_ && stopped()) program_->jobs.clear();
}

// Sets error_ from the engine's pending exception. Describing a thrown
// value runs program code (its toString): when that was stopped, the call
// timed out.
JScriptHost::Outcome JScriptHost::failure(JSContext* cx) {
    if (!JS_IsExceptionPending(cx)) return Outcome::TimedOut;
    setException(cx);
    if (JS_IsExceptionPending(cx)) JS_ClearPendingException(cx);
    return error_.number == Timeout ? Outcome::TimedOut : Outcome::Failed;
}

void JScriptHost::setException(JSContext* cx) {
    error_ = {};
    error_.number = RuntimeError;
    error_.source = "JScript runtime error";
    JS::ExceptionStack exn(cx);
    if (!JS::StealPendingExceptionStack(cx, &exn)) {
        error_.description = "Uncaught exception";
        return;
    }
    if (exn.exception().isObject()) {
        JS::RootedObject object(cx, &exn.exception().toObject());
        if (JSErrorReport* report = JS_ErrorFromException(cx, object)) {
            const std::string message = fromUtf8(report->message().c_str());
            error_.description = exceptionName(report->exnType);
            if (!message.empty()) error_.description += ": " + message;
            error_.line = static_cast<int>(report->lineno);
            // Columns of errors thrown while running are 1-based already.
            if (error_.line > 0) error_.column = static_cast<int>(report->column);
            uint32_t thrown = 0;
            if (error_.line == 0 && exn.stack() &&
                JS::GetSavedFrameLine(cx, nullptr, exn.stack(), &thrown) == JS::SavedFrameResult::Ok) {
                error_.line = static_cast<int>(thrown);  // where it was thrown, then
                if (JS::GetSavedFrameColumn(cx, nullptr, exn.stack(), &thrown) == JS::SavedFrameResult::Ok)
                    error_.column = static_cast<int>(thrown);
            }
            if (report->exnType == JSEXN_INTERNALERR && message == "too much recursion") {
                error_.number = StackOverflow;
                error_.description = "Out of stack space";
            }
            return;
        }
    }
    if (exn.stack()) {
        uint32_t line = 0, column = 0;
        if (JS::GetSavedFrameLine(cx, nullptr, exn.stack(), &line) == JS::SavedFrameResult::Ok) {
            error_.line = static_cast<int>(line);
            if (JS::GetSavedFrameColumn(cx, nullptr, exn.stack(), &column) == JS::SavedFrameResult::Ok)
                error_.column = static_cast<int>(column);
        }
    }
    std::string text;
    if (!textOf(cx, exn.exception(), text)) {
        if (!JS_IsExceptionPending(cx)) {
            setTimedOut();
            return;
        }
        JS_ClearPendingException(cx);
        text = "[object]";
    }
    // The engine's own report of memory it could not get has no stack.
    if (!exn.stack() && exn.exception().isString() && text == "out of memory") {
        error_.number = OutOfMemory;
        error_.description = "Out of memory";
        return;
    }
    error_.description = "Uncaught exception: " + text;
}

// The engine cannot tell where it was stopped, so the report names the
// routine the game had called.
void JScriptHost::setTimedOut() {
    error_ = {};
    error_.number = Timeout;
    error_.source = "JScript runtime error";
    error_.description = "Script timed out";
    if (!routine_.empty()) error_.description += " in " + routine_;
}

// A call's result for the game. An array past the limits of Value cannot
// be handed on: the call fails.
bool JScriptHost::takeResult(Value converted, Value& out) {
    out = std::move(converted);
    if (out.type != Value::Type::Object) return true;
    out = {};
    error_ = {};
    error_.number = RuntimeError;
    error_.source = "JScript runtime error";
    error_.description = "RangeError: Array too large or too deeply nested to pass on";
    return false;
}

// Settles the error of a finished call. A time-out seen by a nested call is
// reported by the outermost one only, so the game hears of it once. A
// program past its memory is dropped once its outermost call has ended.
bool JScriptHost::finish(Outcome outcome, bool notify) {
    if (outcome == Outcome::Ok) return true;
    if (outcome == Outcome::TimedOut) {
        setTimedOut();
        if (depth_ > 0) return false;
        if (slot_.outOfMemory.exchange(false)) {
            dropProgram();
            error_.number = OutOfMemory;
            error_.description = "Out of memory";
        } else if (stopped()) {
            return false;  // a call around this one was stopped: it reports
        }
    } else if (error_.number == OutOfMemory && depth_ == 0) {
        dropProgram();
    }
    if (notify && onError_) onError_();
    return false;
}

bool JScriptHost::codeTooLong(bool notify) {
    error_.number = TooLong;
    error_.source = "JScript compilation error";
    error_.description = "Program text too long (more than " + std::to_string(maxCodeBytes) + " bytes)";
    if (notify && onError_) onError_();
    return false;
}

namespace {

// The name of the function that stands in for a target the language
// forbids (see compile). Read-only and permanent on every global.
const char illegalAssignment[] = "__illegal_assignment__";

bool raiseIllegalAssignment(JSContext* cx, unsigned, JS::Value*) {
    js102::raise(cx, JSEXN_REFERENCEERR, "Illegal assignment");
    return false;
}

bool badTarget(const std::string& description) {
    for (const char* m : {"invalid assignment left-hand side", "invalid increment/decrement operand",
                          "invalid compound assignment", "invalid destructuring target"})
        if (description.find(m) != std::string::npos) return true;
    return false;
}

size_t offsetOf(std::string_view text, int line, int column) {
    size_t at = 0;
    for (int l = 1; l < line && at < text.size(); ++at)
        if (text[at] == '\n') ++l;
    return std::min(text.size(), at + static_cast<size_t>(std::max(0, column - 1)));
}

// A replacement made in a program's text before it compiled.
struct Edit {
    size_t at, removed, inserted;
};

// Replaces the assignment target that starts at `at` by one that raises
// "Illegal assignment" when it runs: JScript reports such a statement when
// it runs, not when the program loads. False when no target is found there.
bool replaceTarget(std::string& code, size_t at, std::vector<Edit>& edits) {
    const auto space = [&](size_t k) { return code[k] == ' ' || code[k] == '\t' || code[k] == '\r' || code[k] == '\n'; };
    // The engine points inside parentheses around the target.
    size_t start = at;
    for (size_t k = start; k > 0;) {
        --k;
        if (space(k)) continue;
        if (code[k] != '(') break;
        start = k;
    }
    // The target runs to the assignment or ++/-- operator after it, or to
    // the end of the expression.
    size_t end = start;
    int depth = 0;
    for (; end < code.size(); ++end) {
        const char c = code[end];
        if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            if (depth == 0) break;
            --depth;
        } else if (depth == 0) {
            if (c == ';' || c == ',') break;
            if ((c == '+' || c == '-') && end + 1 < code.size() && code[end + 1] == c) break;
            if (c == '=' && (end + 1 >= code.size() || (code[end + 1] != '=' && code[end + 1] != '>')) &&
                (end == start || (code[end - 1] != '=' && code[end - 1] != '!'))) {
                size_t op = end;
                while (op > start && std::string_view("+-*/%&|^<>?").find(code[op - 1]) != std::string_view::npos) --op;
                const std::string_view ops(code.data() + op, end - op);
                if (ops == "<" || ops == ">") continue;  // a comparison
                end = op;
                break;
            }
        }
    }
    while (end > start && space(end - 1)) --end;
    if (end <= start) return false;
    std::string lines;
    for (size_t k = start; k < end; ++k)
        if (code[k] == '\n') lines += '\n';
    const std::string target = lines + "[][" + illegalAssignment + "()]";
    code.replace(start, end - start, target);
    edits.push_back({start, end - start, target.size()});
    return true;
}

// The 1-based column in `text` of `offset` in the text that the edits made
// of it (they keep every line break, so lines stay where they were).
int columnBefore(std::string_view text, size_t offset, const std::vector<Edit>& edits) {
    for (auto e = edits.rbegin(); e != edits.rend(); ++e) {
        if (offset >= e->at + e->inserted) offset = offset - e->inserted + e->removed;
        else if (offset > e->at) offset = e->at;
    }
    offset = std::min(offset, text.size());
    size_t start = offset;
    while (start > 0 && text[start - 1] != '\n') --start;
    return static_cast<int>(offset - start) + 1;
}

}  // namespace

bool JScriptHost::compile(JSContext* cx, std::string_view text, void* out, std::string* compiled) {
    auto& script = *static_cast<JS::RootedScript*>(out);
    const std::string base = js102::dialectText(text);
    std::string code = base;
    std::vector<Edit> edits;
    JS::CompileOptions options(cx);
    options.setFileAndLine("", 1);
    // Each target the language forbids is replaced, and the text compiled
    // again; a text with very many of them is refused as it is.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::u16string chars = wide(code);
        JS::SourceText<char16_t> source;
        if (source.init(cx, chars.data(), chars.size(), JS::SourceOwnership::Borrowed))
            script = JS::Compile(cx, options, source);
        if (script) {
            if (compiled) *compiled = std::move(code);
            return true;
        }
        error_ = {};
        int column = 0;
        if (JS_IsExceptionPending(cx)) {
            JS::RootedValue exn(cx);
            if (JS_GetPendingException(cx, &exn) && exn.isObject()) {
                JS::RootedObject object(cx, &exn.toObject());
                if (JSErrorReport* report = JS_ErrorFromException(cx, object)) column = static_cast<int>(report->column) + 1;
            }
            setException(cx);
        }
        if (error_.number == RuntimeError && error_.description.rfind("SyntaxError", 0) == 0) {
            if (badTarget(error_.description) && replaceTarget(code, offsetOf(code, error_.line, column), edits))
                continue;
            error_.number = SyntaxError;
            error_.source = "JScript compilation error";
            error_.column = columnBefore(base, plainerSyntaxError(code, error_.line, column, error_), edits);
        }
        break;
    }
    if (error_.number == 0) {
        error_.number = SyntaxError;
        error_.source = "JScript compilation error";
        error_.description = "SyntaxError: the program cannot be compiled";
    }
    return false;
}

bool JScriptHost::check(std::string_view text) {
    error_ = {};
    if (text.size() > maxCodeBytes) return codeTooLong(false);
    JSContext* cx = js102::context();
    JSAutoRealm realm(cx, program_->global);
    JS::RootedScript script(cx);
    return compile(cx, text, &script);
}

bool JScriptHost::evaluate(std::string_view text, Value* result, bool notify, bool program) {
    fresh_ = false;
    error_ = {};
    if (setupBroken(notify)) return false;
    if (depth_ == 0) routine_.clear();
    if (text.size() > maxCodeBytes) return codeTooLong(notify);
    JSContext* cx = js102::context();
    JS::RootedObject global(cx, program_->global);
    JSAutoRealm realm(cx, global);
    Outcome outcome = Outcome::Ok;
    Value converted;
    enter();
    {
        JS::RootedScript script(cx);
        std::string compiled;
        if (!compile(cx, text, &script, program ? &compiled : nullptr)) {
            outcome = error_.number == Timeout ? Outcome::TimedOut : Outcome::Failed;
        } else {
            // The debugger sets its breakpoints before the program's first line runs.
            if (program) debugger_.programCompiled(text, std::move(compiled));
            JS::RootedValue value(cx);
            if (!JS_ExecuteScript(cx, script, &value) || (result && !js102::fromJs(cx, value, converted)))
                outcome = failure(cx);
        }
        if (depth_ == 1 && outcome != Outcome::TimedOut) runJobs(cx);
    }
    const bool interrupted = leave() || Watchdog::hasFired(slot_);
    if (interrupted) outcome = Outcome::TimedOut;
    else if (result && outcome == Outcome::Ok && !takeResult(std::move(converted), *result)) outcome = Outcome::Failed;
    return finish(outcome, notify);
}

bool JScriptHost::addCode(std::string_view text) { return evaluate(text, nullptr, false, true); }

bool JScriptHost::executeStatement(std::string_view text) { return evaluate(text, nullptr, true); }

bool JScriptHost::eval(std::string_view text, Value& result) { return evaluate(text, &result, true); }

bool JScriptHost::run(std::string_view name, std::span<const Value> args, Value& result) {
    fresh_ = false;
    error_ = {};
    if (setupBroken(true)) return false;
    if (depth_ == 0) routine_ = std::string(name);
    JSContext* cx = js102::context();
    JS::RootedObject global(cx, program_->global);
    JSAutoRealm realm(cx, global);
    Outcome outcome = Outcome::Ok;
    Value converted;
    bool found = false;
    enter();
    {
        // The look-up runs program code too when the name is a getter, so it
        // is timed with the call.
        JS::RootedValue function(cx), value(cx);
        if (!JS_GetPropertyById(cx, global, program_->routine(cx, name), &function)) {
            outcome = failure(cx);
        } else if (function.isObject() && JS::IsCallable(&function.toObject())) {
            found = true;
            JS::RootedValueVector list(cx);
            bool ok = list.reserve(args.size());
            for (const Value& a : args) {
                JS::RootedValue v(cx);
                ok = ok && js102::toJs(cx, a, &v) && list.append(v);
            }
            if (!ok || !JS_CallFunctionValue(cx, global, function, list, &value) ||
                !js102::fromJs(cx, value, converted))
                outcome = failure(cx);
        }
        if (depth_ == 1 && outcome != Outcome::TimedOut) runJobs(cx);
    }
    const bool interrupted = leave() || Watchdog::hasFired(slot_);
    if (interrupted) {
        outcome = Outcome::TimedOut;
    } else if (outcome == Outcome::Ok && !found) {
        error_.number = NotFound;
        error_.source = "JScript runtime error";
        error_.description = "Procedure not found: " + std::string(name);
        return false;
    } else if (outcome == Outcome::Ok && !takeResult(std::move(converted), result)) {
        outcome = Outcome::Failed;
    }
    return finish(outcome, true);
}

}  // namespace gorvik
