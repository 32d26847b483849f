// Programs written to escape the time budget or bring the process down: each
// call must end within its budget with an error, and the host must stay
// usable (or at least harmless) afterwards.
#include "jscript/host_fixture.h"

namespace gorvik::test {
namespace {

class HostileTest : public JScriptHostTest {
protected:
    void SetUp() override {
        JScriptHostTest::SetUp();
        host.setTimeout(200);
    }
};

// Turning a routine's result or a thrown value that is not an Error into a
// game value runs program code (toString, valueOf): that code is timed with
// the call. An Error object is described from what the engine recorded when
// it was made, without running any of the program's code.
TEST_F(HostileTest, ConversionsOfResultsAndThrownValuesAreTimed) {
    const char* const programs[] = {
        "function Core() { return { toString: function () { for (;;) {} } }; }",
        "function Core() { throw { toString: function () { for (;;) {} } }; }",
        "function Core() { return { valueOf: function () { for (;;) {} }, toString: null }; }",
    };
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        load(program);
        Value v;
        EXPECT_FALSE(host.run("Core", {}, v));
        EXPECT_EQ(host.error().number, JScriptHost::Timeout);
    }
    struct Thrown { const char* program; int line; };
    const Thrown errors[] = {
        {"function Core() { var e = new Error('x'); e.toString = function () { for (;;) {} }; throw e; }", 1},
        {"function Core() { var e = new Error('x');\n"
         "  Object.defineProperty(e, 'name', { get: function () { for (;;) {} } }); throw e; }", 1},
        // Its line made unreadable: the line it was thrown at.
        {"function Core() { var e = new Error('x');\n"
         "  Object.defineProperty(e, 'lineNumber', { get: function () { for (;;) {} } }); throw e; }", 2},
    };
    for (const Thrown& c : errors) {
        SCOPED_TRACE(c.program);
        load(c.program);
        Value v;
        EXPECT_FALSE(host.run("Core", {}, v));
        EXPECT_EQ(host.error().number, JScriptHost::RuntimeError);
        EXPECT_EQ(host.error().description, "Error: x");
        EXPECT_EQ(host.error().line, c.line);
    }
    const char* const expressions[] = {
        "({ toString: function () { for (;;) {} } })",
        "(function () { throw { toString: function () { for (;;) {} } }; })()",
    };
    for (const char* expr : expressions) {
        SCOPED_TRACE(expr);
        Value v;
        EXPECT_FALSE(host.eval(expr, v));
        EXPECT_EQ(host.error().number, JScriptHost::Timeout);
    }
    EXPECT_EQ(evalOk("1 + 1"), Value::integer(2));
}

// Every level catches the stack overflow of the level below and recurses
// again: without care this takes 2^depth calls.
TEST_F(HostileTest, RecursionThatCatchesItsOwnOverflowTimesOut) {
    // Each caught overflow leaves an error object behind; under the address
    // sanitizer that garbage can pass the usual memory cap before the time is
    // up. This case is about time: give it room.
    host.setMemoryLimit(int64_t(2) << 30);
    load("function f() { try { f(); } catch (e) { f(); } }\nfunction Core() { f(); }\n"
         "function Init() { return 3; }");
    Value v;
    EXPECT_FALSE(host.run("Core", {}, v));
    EXPECT_EQ(host.error().number, JScriptHost::Timeout);
    EXPECT_EQ(runOk("Init"), Value::integer(3));
}

// Built-ins of the engine that recurse natively stop at the engine's stack
// quota like any recursion: the call fails with "Out of stack space", the
// process, the program and the host go on.
TEST_F(HostileTest, NativeRecursionEndsTheCallNotTheProcess) {
    // These cases are about the stack, not time: building 300,000 proxies in
    // a sanitizer build takes seconds.
    host.setTimeout(60000);
    const char* const programs[] = {
        "function Core() { var a = []; for (var i = 0; i < 200000; i++) a = [a]; return String(a); }",
        "function Core() { var a = []; for (var i = 0; i < 200000; i++) a = [a]; return a.flat(Infinity).length; }",
        "function Core() { var a = []; for (var i = 0; i < 200000; i++) a = [a]; return JSON.stringify(a); }",
        "function f(n) { return n ? f(n - 1) + 1 : 0; }\nfunction Core() { return f(1e7); }",
    };
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        load(std::string(program) + "\nfunction Init() { return 3; }");
        notified.clear();
        Value v;
        EXPECT_FALSE(host.run("Core", {}, v));
        EXPECT_EQ(host.error().number, JScriptHost::StackOverflow);
        EXPECT_EQ(host.error().description, "Out of stack space");
        ASSERT_EQ(notified.size(), 1u);
        EXPECT_EQ(runOk("Init"), Value::integer(3));
        EXPECT_EQ(evalOk("energy"), Value::integer(100));
    }
    // A program may catch it, as any error.
    load("function f() { f(); }\nfunction Core() { try { f(); } catch (e) { return e.message; } }");
    EXPECT_EQ(runOk("Core"), Value::text("too much recursion"));
}

TEST_F(HostileTest, NativeRecursionInEvalAndTopLevelCode) {
    host.setTimeout(5000);
    Value v;
    EXPECT_FALSE(host.eval("(function () { var a = []; for (var i = 0; i < 200000; i++) a = [a]; return String(a); })()", v));
    EXPECT_EQ(host.error().number, JScriptHost::StackOverflow);
    host.reset();
    host.addObject("rba", &rba, true);
    EXPECT_FALSE(host.addCode("var a = []; for (var i = 0; i < 200000; i++) a = [a]; String(a);"));
    EXPECT_EQ(host.error().number, JScriptHost::StackOverflow);
    EXPECT_EQ(evalOk("energy"), Value::integer(100));
}

TEST_F(HostileTest, TooLongTextIsRefusedBeforeCompiling) {
    std::string text = "var x = 1;";
    text += std::string(JScriptHost::maxCodeBytes, ' ');
    Value v;
    EXPECT_FALSE(host.eval(text, v));
    EXPECT_EQ(host.error().number, JScriptHost::TooLong);
    EXPECT_EQ(notified.size(), 1u);
    EXPECT_FALSE(host.addCode(text));
    EXPECT_EQ(host.error().number, JScriptHost::TooLong);
    EXPECT_EQ(evalOk("1"), Value::integer(1));
}

// The engine has no allocation limit: the host stops a program whose calls
// grow the process past its own limit and drops the program, which gives the
// memory back.
TEST_F(HostileTest, AProgramThatHoardsMemoryIsStoppedAndDropped) {
    host.setTimeout(20000);
    host.setMemoryLimit(int64_t(48) << 20);
    const char* const programs[] = {
        "var keep = [];\nfunction Core() { for (;;) keep.push({ a: [1, 2, 3], s: 'x' + keep.length }); }",
        "var keep = [];\nfunction Core() { for (;;) keep.push('x'.repeat(65536) + keep.length); }",
        "var s = 'ab';\nfunction Core() { var all = []; for (;;) { s = s + 'ab'; all.push(s.toUpperCase()); } }",
        "var keep = [];\nfunction Core() { for (var i = 0; ; i++) keep.push([i, i + 1, i + 2, 'v' + i]); }",
    };
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        load(program);
        notified.clear();
        Value v;
        EXPECT_FALSE(host.run("Core", {}, v));
        EXPECT_EQ(host.error().number, JScriptHost::OutOfMemory);
        EXPECT_EQ(host.error().description, "Out of memory");
        EXPECT_EQ(notified.size(), 1u);
        EXPECT_FALSE(host.run("Core", {}, v));
        EXPECT_EQ(host.error().number, JScriptHost::NotFound);
        EXPECT_EQ(evalOk("energy"), Value::integer(100));
    }
    // A program that keeps a little on every call is left alone.
    load("var keep = [];\nfunction Core() { for (var i = 0; i < 1000; i++) keep.push(i); return keep.length; }");
    for (int k = 1; k <= 20; ++k) EXPECT_EQ(runOk("Core"), Value::integer(k * 1000));
}

// The built-ins the dialect never had are not there, by any way a program
// could reach them: array buffers and typed arrays (memory taken and filled
// in one native call), big integers (conversions that run for seconds in
// one call), proxies and Reflect, weak references, the locale services.
TEST_F(HostileTest, BuiltInsTheDialectNeverHadAreAbsent) {
    host.setTimeout(1000);
    for (const char* name : {"BigInt", "ArrayBuffer", "SharedArrayBuffer", "DataView", "Int8Array", "Uint8Array",
                             "Uint8ClampedArray", "Int16Array", "Uint16Array", "Int32Array", "Uint32Array",
                             "Float32Array", "Float64Array", "BigInt64Array", "BigUint64Array", "Proxy", "Reflect",
                             "WeakRef", "FinalizationRegistry", "Atomics", "WebAssembly", "Intl"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(evalOk(std::string("typeof ") + name), Value::text("undefined"));
        EXPECT_EQ(evalOk(std::string("typeof globalThis.") + name), Value::text("undefined"));
    }
    // Nor through a prototype's constructor.
    EXPECT_EQ(evalOk("Object.getOwnPropertyNames(Object.getPrototypeOf(1n)).indexOf('constructor')"), Value::integer(-1));
    const char* const makers[] = {
        "new Uint8Array(1.5e9).fill(1)",
        "new ArrayBuffer(1.5e9)",
        "new Uint16Array({ length: 5e8 })",
        "Reflect.construct(Array, [1e9])",
        "BigInt('9'.repeat(300000))",
        "new Proxy({}, {})",
        "new WeakRef({})",
    };
    for (const char* make : makers) {
        SCOPED_TRACE(make);
        load(std::string("function Core() {\n  var a = ") + make + ";\n  return 1;\n}\n"
                         "function Init() {\n  try { var a = " + make + "; } catch (e) { return e.name; }\n}\n");
        notified.clear();
        Value v;
        EXPECT_FALSE(host.run("Core", {}, v));
        EXPECT_EQ(host.error().number, JScriptHost::RuntimeError);
        EXPECT_EQ(host.error().line, 2);
        EXPECT_EQ(notified.size(), 1u);
        // Caught, it is an error like any other, and the program plays on.
        const Value caught = runOk("Init");
        EXPECT_TRUE(caught == Value::text("ReferenceError") || caught == Value::text("TypeError")) << caught.toText();
        EXPECT_EQ(evalOk("energy"), Value::integer(100));
    }
}

}  // namespace
}  // namespace gorvik::test
