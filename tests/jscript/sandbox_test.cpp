// Programs that used to get past the old engine's sandbox: promise jobs run
// outside every budget, nested calls whose innermost one ran the stack out,
// memory that was never given back.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "jscript/host_fixture.h"

namespace gorvik::test {
namespace {

class SandboxTest : public JScriptHostTest {
protected:
    void SetUp() override {
        JScriptHostTest::SetUp();
        host.setTimeout(300);
    }
};

// Promise jobs run at the end of the game's call, inside its budget.
TEST_F(SandboxTest, PromiseJobsRunInsideTheCallsBudget) {
    load("var got = 0;\n"
         "function Core() { Promise.resolve(5).then(function (v) { got = v; }); return got; }\n"
         "async function later() { await null; got += 100; }\n"
         "function Async() { later(); return got; }");
    EXPECT_EQ(runOk("Core"), Value::integer(0));  // not yet when Core returned
    EXPECT_EQ(evalOk("got"), Value::integer(5));  // but before the call ended
    EXPECT_EQ(runOk("Async"), Value::integer(5));
    EXPECT_EQ(evalOk("got"), Value::integer(105));

    struct Case { const char* program; int number; };
    const Case cases[] = {
        {"function Core() { Promise.resolve().then(() => { for (;;) {} }); }", JScriptHost::Timeout},
        {"function Core() { (async function () { await 0; for (;;) {} })(); }", JScriptHost::Timeout},
        // A job that queues itself again for ever.
        {"function again() { Promise.resolve().then(again); }\nfunction Core() { again(); }", JScriptHost::Timeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        load(std::string(c.program) + "\nfunction Init() { return 1; }");
        notified.clear();
        Value v;
        EXPECT_FALSE(host.run("Core", {}, v));
        EXPECT_EQ(host.error().number, c.number);
        EXPECT_EQ(notified.size(), 1u);
        // The jobs the time-out cut off are gone: the next call is on time.
        EXPECT_EQ(runOk("Init"), Value::integer(1));
    }
}

// A job that recurses natively or hoards memory ends like any code.
TEST_F(SandboxTest, PromiseJobsCannotCrashOrHoard) {
    host.setTimeout(20000);
    load("var done = 0;\n"
         "function Core() { Promise.resolve().then(function () {\n"
         "  var a = []; for (var i = 0; i < 200000; i++) a = [a]; String(a); }).then(null, function () { done = 1; }); }");
    runOk("Core");
    EXPECT_EQ(evalOk("done"), Value::integer(1));  // the job failed, its promise says so

    host.setMemoryLimit(int64_t(48) << 20);
    load("var keep = [];\nfunction Core() { Promise.resolve().then(function () { for (;;) keep.push({ a: [1, 2] }); }); }");
    notified.clear();
    Value v;
    EXPECT_FALSE(host.run("Core", {}, v));
    EXPECT_EQ(host.error().number, JScriptHost::OutOfMemory);
    EXPECT_EQ(notified.size(), 1u);
    EXPECT_EQ(evalOk("typeof keep"), Value::text("undefined"));  // the program is gone
}

// Calls that nest through the game (a robot's Request answered by a robot
// that requests again) unwind normally when the innermost one runs the stack
// out: everything the game does around each call is undone in order.
TEST_F(SandboxTest, NestedCallsUnwindInOrderAfterAnOverflow) {
    host.setTimeout(20000);
    int depth = 0, deepest = 0;
    rba.hook = [&](std::span<const Value> args) {
        ++depth;
        deepest = std::max(deepest, depth);
        Value reply;
        host.run("Nest", args.subspan(0, 1), reply);
        --depth;
        return reply;
    };
    load("function Nest(n) {\n"
         "  if (n > 0) return hook(n - 1);\n"
         "  var a = []; for (var i = 0; i < 200000; i++) a = [a]; return String(a);\n"
         "}\n"
         "function Core() { return hook(63); }\n"
         "function Init() { return 'still here'; }");
    Value v;
    EXPECT_TRUE(host.run("Core", {}, v)) << host.error().description;
    EXPECT_EQ(deepest, 64);
    EXPECT_EQ(depth, 0);
    ASSERT_EQ(notified.size(), 1u);
    EXPECT_EQ(notified[0].number, JScriptHost::StackOverflow);
    // The same again: nothing was left behind.
    deepest = 0;
    EXPECT_TRUE(host.run("Core", {}, v));
    EXPECT_EQ(deepest, 64);
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(runOk("Init"), Value::text("still here"));
}

int64_t residentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    long long size = 0, resident = 0;
    const int got = std::fscanf(f, "%lld %lld", &size, &resident);
    std::fclose(f);
    return got == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

// Programs that fill memory and then run the stack out, one after another
// in the same host: each one's memory is given back when the next loads.
TEST_F(SandboxTest, MemoryOfEachProgramIsGivenBack) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer holds freed memory back on purpose";
#endif
    host.setTimeout(20000);
    const char* program =
        "var keep = [];\n"
        "function Core() {\n"
        "  for (var i = 0; i < 400000; i++) keep.push({ n: i, s: 'robot ' + i });\n"
        "  var a = []; for (var j = 0; j < 200000; j++) a = [a]; return String(a);\n"
        "}";
    load(program);
    Value v;
    EXPECT_FALSE(host.run("Core", {}, v));
    const int64_t before = residentBytes();
    for (int k = 0; k < 8; ++k) {
        load(program);
        EXPECT_FALSE(host.run("Core", {}, v));
        EXPECT_EQ(host.error().number, JScriptHost::StackOverflow);
    }
    const int64_t growth = residentBytes() - before;
    EXPECT_LT(growth, int64_t(120) << 20) << "grew by " << (growth >> 20) << " MB";
}

}  // namespace
}  // namespace gorvik::test
