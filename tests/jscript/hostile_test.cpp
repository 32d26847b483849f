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
        "function Core() { var p = {}; for (var i = 0; i < 300000; i++) p = new Proxy(p, {}); return p.x; }",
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
        "var keep = [];\nfunction Core() { for (;;) keep.push(new ArrayBuffer(65536)); }",
        "var s = 'ab';\nfunction Core() { var all = []; for (;;) { s = s + s; all.push(s.toUpperCase()); } }",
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

// An array buffer takes its memory at once and the engine fills it in native
// code no interrupt stops: a buffer bigger than all a robot may hold is
// refused before any of it exists, by every way of making one, with an
// error the program can catch; buffers that fit one by one and are filled
// stop the program like any hoarding.
TEST_F(HostileTest, ArrayBuffersPastTheMemoryCapAreNeverMade) {
    host.setTimeout(20000);
    host.setMemoryLimit(int64_t(64) << 20);
    const char* const makers[] = {
        "new Uint8Array(1.5e9).fill(1)",
        "new ArrayBuffer(1.5e9)",
        "new Float64Array(1e8)",
        "new Uint16Array({ length: 5e8 })",
        "new (Object.getPrototypeOf(new Int32Array(1)).constructor)(1e9)",
        "new (new Uint8Array(1)).constructor(2e9)",
        "Reflect.construct(BigInt64Array, [1e9])",
        "Uint8Array.from({ length: 1e9 })",
        "new (class extends Uint8ClampedArray {})(1e9)",
        "new Uint32Array(6e8)",
    };
    for (const char* make : makers) {
        SCOPED_TRACE(make);
        load(std::string("function Core() {\n  var a = ") + make + ";\n  return 1;\n}\n"
                         "function Init() {\n  try { var a = " + make + "; } catch (e) { return String(e); }\n}\n");
        notified.clear();
        Value v;
        EXPECT_FALSE(host.run("Core", {}, v));
        EXPECT_EQ(host.error().number, JScriptHost::RuntimeError);
        EXPECT_EQ(host.error().line, 2);
        EXPECT_EQ(host.error().description.rfind("RangeError: Out of memory: an array of ", 0), 0u)
            << host.error().description;
        EXPECT_NE(host.error().description.find("more than a robot may hold (67108864 bytes)"), std::string::npos);
        EXPECT_EQ(notified.size(), 1u);
        // Caught, it is an error like any other, and the program plays on.
        const Value caught = runOk("Init");
        EXPECT_EQ(caught.toText().rfind("RangeError: Out of memory", 0), 0u) << caught.toText();
        EXPECT_EQ(evalOk("energy"), Value::integer(100));
    }
    // Buffers that fit are made as before, by the same ways.
    load("class Big extends Float64Array { twice() { return this.length * 2; } }\n"
         "function Core() {\n"
         "  var b = new Big(3), u = Uint8Array.from([1, 2, 300]), v = new Uint8Array(new ArrayBuffer(8), 2, 4);\n"
         "  var w = new Int16Array([1, 2, 3]).map(function (x) { return x * 2; });\n"
         "  var big = new Uint8Array(4 << 20);\n"
         "  big[12345] = 7;\n"
         "  return [b.twice(), b instanceof Big, b instanceof Float64Array, u[2], v.length, w[2],\n"
         "          new Uint8Array(1).constructor === Uint8Array, Uint8Array.BYTES_PER_ELEMENT,\n"
         "          ArrayBuffer.isView(v), Uint8Array.of(5, 6).length, big[12345], Uint8Array.name].join();\n"
         "}\n");
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(runOk("Core"), Value::text("6,true,true,44,4,6,true,1,true,2,7,Uint8Array"));
    // Called without new, a constructor still refuses as the language says.
    Value v;
    EXPECT_FALSE(host.eval("Uint8Array(3)", v));
    EXPECT_NE(host.error().description.find("TypeError"), std::string::npos) << host.error().description;
    // Many buffers that fit one by one but not all together: the program is
    // stopped and dropped, as any program that holds more than it may.
    load("var keep = [];\nfunction Core() { for (;;) keep.push(new Uint8Array(8 << 20).fill(1)); }");
    EXPECT_FALSE(host.run("Core", {}, v));
    EXPECT_EQ(host.error().number, JScriptHost::OutOfMemory);
    EXPECT_FALSE(host.run("Core", {}, v));
    EXPECT_EQ(host.error().number, JScriptHost::NotFound);
}

}  // namespace
}  // namespace gorvik::test
