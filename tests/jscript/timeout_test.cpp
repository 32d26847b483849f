// The time-out of a call from the game, and the host afterwards.
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "jscript/host_fixture.h"

namespace gorvik::test {
namespace {

class TimeoutTest : public JScriptHostTest {
protected:
    void SetUp() override {
        JScriptHostTest::SetUp();
        host.setTimeout(200);
    }

    // The report names the routine the game called, when it called one.
    void expectTimedOut(size_t notifications, const char* routine = nullptr) {
        EXPECT_EQ(host.error().number, JScriptHost::Timeout);
        EXPECT_EQ(host.error().description, routine ? std::string("Script timed out in ") + routine : "Script timed out");
        ASSERT_EQ(notified.size(), notifications);
        if (notifications) {
            EXPECT_EQ(notified.back().number, JScriptHost::Timeout);
        }
    }
};

TEST_F(TimeoutTest, EndlessRoutineTimesOutAndTheHostStaysUsable) {
    load("var n = 0;\nfunction Core() { for (;;) { n++; } }\nfunction Init() { return n > 0; }");
    Value v;
    EXPECT_FALSE(host.run("Core", {}, v));
    expectTimedOut(1, "Core");
    EXPECT_EQ(runOk("Init"), Value::boolean(true));
    EXPECT_EQ(evalOk("energy"), Value::integer(100));
    EXPECT_FALSE(host.error().any());
    // And it strikes again on the next endless call.
    EXPECT_FALSE(host.run("Core", {}, v));
    expectTimedOut(2, "Core");
}

TEST_F(TimeoutTest, EndlessTopLevelCodeTimesOutWithoutNotification) {
    host.reset();
    host.addObject("rba", &rba, true);
    EXPECT_FALSE(host.addCode("function Core() { return 1; }\nwhile (true) {}"));
    expectTimedOut(0);
    EXPECT_EQ(runOk("Core"), Value::integer(1));
}

// Finding the routine may itself run program code: a getter under its name.
TEST_F(TimeoutTest, EndlessGetterUnderTheRoutinesNameTimesOut) {
    load("Object.defineProperty(this, 'Core', { get: function () { for (;;) {} } });\n"
         "function Init() { return 1; }");
    Value v;
    EXPECT_FALSE(host.run("Core", {}, v));
    expectTimedOut(1, "Core");
    EXPECT_EQ(runOk("Init"), Value::integer(1));
}

// An argument whose conversion to text never ends: the member must not act
// on a half-converted value.
TEST_F(TimeoutTest, AMemberIsNotCalledWithAnArgumentThatNeverConverted) {
    load("var endless = { toString: function () { for (;;) {} } };\n"
         "function Core() { fire(endless, 1); }\n"
         "function Init() { name = endless; }");
    Value v;
    EXPECT_FALSE(host.run("Core", {}, v));
    expectTimedOut(1, "Core");
    EXPECT_FALSE(host.run("Init", {}, v));
    expectTimedOut(2, "Init");
    EXPECT_TRUE(rba.fired.empty());
    EXPECT_EQ(rba.name, Value::text("Rover"));
}

TEST_F(TimeoutTest, EndlessStatementAndExpressionTimeOut) {
    Value v;
    EXPECT_FALSE(host.executeStatement("for (;;) {}"));
    expectTimedOut(1);
    EXPECT_FALSE(host.eval("(function () { while (1) {} })()", v));
    expectTimedOut(2);
    EXPECT_EQ(evalOk("1 + 1"), Value::integer(2));
}

// The nested statement shares the outer call's budget; the game hears of the
// time-out once, from the outer call.
TEST_F(TimeoutTest, EndlessNestedStatementStopsTheOuterCall) {
    load("var after = 0;\nfunction Core() { hook('for (;;) {}'); after = 1; }");
    bool nestedResult = true;
    rba.hook = [&](std::span<const Value> args) {
        nestedResult = host.executeStatement(args[0].s);
        EXPECT_EQ(host.error().number, JScriptHost::Timeout);
        return Value();
    };
    Value v;
    EXPECT_FALSE(host.run("Core", {}, v));
    EXPECT_FALSE(nestedResult);
    expectTimedOut(1, "Core");
    EXPECT_EQ(evalOk("after"), Value::integer(0));
}

TEST_F(TimeoutTest, EachHostHasItsOwnBudget) {
    // The outer call has room to spare, however slow the build: only the
    // inner program's own 100 ms may end its call.
    host.setTimeout(10000);
    JScriptHost second;
    second.setTimeout(100);
    ASSERT_TRUE(second.addCode("function HandleRequest() { for (;;) {} }"));
    int secondNotified = 0;
    second.setErrorHandler([&] { ++secondNotified; });
    bool secondResult = true;
    rba.hook = [&](std::span<const Value>) {
        Value reply;
        secondResult = second.run("HandleRequest", {}, reply);
        return Value::text("answered");
    };
    load("function Core() { return hook(); }");
    EXPECT_EQ(runOk("Core"), Value::text("answered"));
    EXPECT_FALSE(secondResult);
    EXPECT_EQ(second.error().number, JScriptHost::Timeout);
    EXPECT_EQ(secondNotified, 1);
    EXPECT_TRUE(notified.empty());
}

// Between calls the watchdog sleeps: it looks at nothing while no call
// runs, and a call that starts after a long rest still times out on time.
TEST_F(TimeoutTest, WatchdogSleepsWhileNoCallRunsAndWakesForTheNextOne) {
    using namespace std::chrono;
    const Watchdog& watchdog = Watchdog::instance();
    load("function Short() { return 1; }\nfunction Core() { for (;;) {} }");
    for (int k = 0; k < 100; ++k) runOk("Short");
    // A whole `between` without a call: asleep from then on.
    std::this_thread::sleep_for(Watchdog::between * 3);
    const uint64_t resting = watchdog.looks();
    std::this_thread::sleep_for(milliseconds(150));
    EXPECT_EQ(watchdog.looks(), resting);

    host.setTimeout(100);
    Value v;
    const auto start = steady_clock::now();
    EXPECT_FALSE(host.run("Core", {}, v));
    const auto took = steady_clock::now() - start;
    expectTimedOut(1, "Core");
    EXPECT_GE(took, milliseconds(100));
    EXPECT_LT(took, milliseconds(100) + Watchdog::between + Watchdog::tick + milliseconds(200));  // room for a loaded machine
    EXPECT_GT(watchdog.looks(), resting + 10);  // it ticked through the call

    std::this_thread::sleep_for(Watchdog::between * 3);
    const uint64_t after = watchdog.looks();
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(watchdog.looks(), after);
}

// Short calls every few milliseconds (a slow match between its turns): the
// watchdog looks once per `between`, not every tick.
TEST_F(TimeoutTest, BetweenShortCallsTheWatchdogLooksAtTheSlowerPace) {
    using namespace std::chrono;
    const Watchdog& watchdog = Watchdog::instance();
    load("function Short() { return 1; }");
    const uint64_t before = watchdog.looks();
    const auto start = steady_clock::now();
    while (steady_clock::now() - start < milliseconds(300)) {
        runOk("Short");
        std::this_thread::sleep_for(milliseconds(2));
    }
    const auto took = duration_cast<milliseconds>(steady_clock::now() - start);
    const uint64_t looks = watchdog.looks() - before;
    EXPECT_GE(looks, 1u);
    // Every tick would be took / 5 ms (60 and more); a look that finds a
    // call running ticks on until the next finds none, hence the spare.
    EXPECT_LE(looks, static_cast<uint64_t>(took / Watchdog::between) + 6) << took.count() << " ms";
}

}  // namespace
}  // namespace gorvik::test

namespace gorvik::test {
namespace {

// One call the interrupt cannot end (here a member of the game that takes
// its time, as a long built-in would): once it has outlived its time-out by
// the grace, the host's report hears of it, once per call, while the call
// is still running; calls that end in time are never reported.
TEST_F(TimeoutTest, ACallThatDoesNotComeBackIsReportedOnce) {
    struct Heard {
        std::mutex lock;
        std::vector<std::pair<int, int64_t>> reports;
        bool callRunning = false;
        std::vector<bool> duringCall;
    };
    auto heard = std::make_shared<Heard>();
    ScriptEnv env;
    env.notAnswering = [heard](int slot, int64_t ms) {
        std::lock_guard guard(heard->lock);
        heard->reports.emplace_back(slot, ms);
        heard->duringCall.push_back(heard->callRunning);
    };
    host.setEnv(env);
    Watchdog::instance().setGrace(std::chrono::milliseconds(150));
    struct RestoreGrace {
        ~RestoreGrace() { Watchdog::instance().setGrace(Watchdog::defaultGrace); }
    } restore;
    host.setTimeout(100);
    int sleepMs = 0;
    rba.hook = [&](std::span<const Value>) {
        {
            std::lock_guard guard(heard->lock);
            heard->callRunning = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
        std::lock_guard guard(heard->lock);
        heard->callRunning = false;
        return Value::integer(1);
    };
    load("function Core() { return hook() + hook(); }\nfunction Init() { return 3; }");
    struct Case {
        int sleepMs;
        size_t reports;
    };
    // Two waits of 600 ms: past 100 + 150 ms in the first wait, told once.
    for (const Case c : {Case{10, 0}, Case{600, 1}, Case{40, 0}}) {
        SCOPED_TRACE(c.sleepMs);
        {
            std::lock_guard guard(heard->lock);
            heard->reports.clear();
            heard->duringCall.clear();
        }
        sleepMs = c.sleepMs;
        const auto start = std::chrono::steady_clock::now();
        Value v;
        host.run("Core", {}, v);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::lock_guard guard(heard->lock);
        ASSERT_EQ(heard->reports.size(), c.reports);
        for (size_t k = 0; k < heard->reports.size(); ++k) {
            EXPECT_EQ(heard->reports[k].first, -1);  // the engine does not know its slot
            EXPECT_GE(heard->reports[k].second, 250);
            EXPECT_LE(heard->reports[k].second, took.count());
            EXPECT_TRUE(heard->duringCall[k]);
        }
    }
    EXPECT_EQ(runOk("Init"), Value::integer(3));
}

}  // namespace
}  // namespace gorvik::test
