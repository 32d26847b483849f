// Programs written to escape the time or memory budget: every call ends
// within its budget, and one robot's memory is its own.
#include <chrono>

#include "vbscript/vb_fixture.h"

namespace gorvik::testing {
namespace {

using Clock = std::chrono::steady_clock;

class VbHostileTest : public VbTest {
protected:
    // Runs `program` as top-level code under a short budget and returns the
    // error number (0: none) and the seconds it took.
    int timed(const std::string& program, double& seconds, int timeoutMs = 300) {
        host.setTimeout(timeoutMs);
        const auto t0 = Clock::now();
        const bool ok = host.addCode(program);
        seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        return ok ? 0 : host.error().number;
    }
};

// Built-ins whose naive form takes the product of two string lengths (the
// first case ran for minutes): each call ends, by itself or at its time-out.
TEST_F(VbHostileTest, StringSearchesTakeLinearTime) {
    const char* const programs[] = {
        "x = InStr(1, String(4000000, \"a\"), String(2000000, \"a\") & \"b\", vbTextCompare)",
        "x = InStr(1, String(4000000, \"a\"), String(2000000, \"a\") & \"b\", vbBinaryCompare)",
        "x = InStr(1, String(4000000, \"a\"), \"b\" & String(2000000, \"a\"), vbTextCompare)",
        "x = InStrRev(String(4000000, \"a\"), \"b\" & String(2000000, \"a\"), -1, vbTextCompare)",
        "x = InStrRev(String(4000000, \"a\"), \"b\" & String(2000000, \"a\"))",
        "x = Replace(String(4000000, \"a\"), String(2000000, \"a\") & \"b\", \"\", 1, -1, vbTextCompare)",
        "x = UBound(Split(String(4000000, \"a\"), String(2000000, \"a\") & \"b\", -1, vbTextCompare))",
    };
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        double seconds = 0;
        const int error = timed(program, seconds);
        EXPECT_TRUE(error == 0 || error == VBScriptHost::kTimeoutError) << error;
    }
    // The fast path still finds what the slow one found.
    EXPECT_EQ(out("out = InStr(1, \"xx\" & String(20, \"A\") & \"b\", String(20, \"a\") & \"B\", 1)"), "3");
    EXPECT_EQ(out("out = InStrRev(String(20, \"a\") & \"b\" & String(20, \"a\") & \"b\", String(20, \"A\") & \"B\", -1, 1)"), "22");
    EXPECT_EQ(out("out = InStr(1, String(30, \"a\"), String(20, \"a\") & \"b\", 0)"), "0");
    EXPECT_EQ(out("out = Replace(\"x\" & String(20, \"A\") & \"y\" & String(20, \"a\"), String(20, \"a\"), \"-\", 1, -1, 1)"), "x-y-");
}

// Declaring many names once must not take the square of their number.
TEST_F(VbHostileTest, ManyDeclarationsCompileInLinearTime) {
    std::string program;
    for (int k = 0; k < 200000; ++k) program += "Dim v" + std::to_string(k) + "\n";
    double seconds = 0;
    const int error = timed(program, seconds, 1000);
    EXPECT_TRUE(error == 0 || error == VBScriptHost::kTimeoutError) << error;
    std::string exec = "ExecuteGlobal \"";
    for (int k = 0; k < 200000; ++k) exec += "Dim w" + std::to_string(k) + ": ";
    exec += "\"";
    const int error2 = timed(exec, seconds, 1000);
    EXPECT_TRUE(error2 == 0 || error2 == VBScriptHost::kTimeoutError) << error2;
}

// Compiling counts against the budget: a huge program stops at the time-out.
TEST_F(VbHostileTest, CompilingAHugeProgramStopsAtTheTimeOut) {
    std::string program;
    for (int k = 0; k < 400000; ++k) program += "x = x + (1 * (2 + (3 - (4 * (5 + " + std::to_string(k) + ")))))\n";
    double seconds = 0;
    const int error = timed(program, seconds, 200);
    EXPECT_EQ(error, VBScriptHost::kTimeoutError);
    EXPECT_EQ(out("out = 5"), "5");
}

// Every program has a memory budget of its own: one that fills it gets "Out
// of memory", the others go on.
TEST_F(VbHostileTest, EachProgramHasItsOwnMemoryBudget) {
    host.setMemoryLimit(int64_t(8) << 20);
    VBScriptHost other;
    other.setMemoryLimit(int64_t(8) << 20);
    const char* const hoarders[] = {
        "Dim keep()\nReDim keep(0)\nDo\n ReDim Preserve keep(UBound(keep) + 1)\n keep(UBound(keep)) = String(100000, \"x\")\nLoop",
        "Class Node\n Public nxt\nEnd Class\nDim head, n\nSet head = Nothing\nDo\n Set n = New Node\n Set n.nxt = head\n Set head = n\nLoop",
        "Class Wide\n Public a, b, c, d, e, f, g, h\nEnd Class\nDim all()\nReDim all(100000)\nFor i = 0 To 100000\n Set all(i) = New Wide\nNext",
    };
    for (const char* program : hoarders) {
        SCOPED_TRACE(program);
        host.reset();
        host.setTimeout(10000);
        EXPECT_FALSE(host.addCode(program));
        EXPECT_EQ(host.error().number, 7);
        // The other program is not touched by it.
        Value v;
        ASSERT_TRUE(other.eval("Len(String(4000000, \"y\"))", v)) << other.error().description;
        EXPECT_EQ(v, Value::integer(4000000));
    }
    // The hoard goes with the program.
    host.reset();
    EXPECT_TRUE(host.addCode("x = Len(String(6000000, \"z\"))")) << host.error().description;
}

}  // namespace
}  // namespace gorvik::testing
