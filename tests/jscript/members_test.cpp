// The added object's members as globals and through "rba".
#include "jscript/host_fixture.h"

namespace gorvik::test {
namespace {

using MembersTest = JScriptHostTest;

TEST_F(MembersTest, PropertiesReadTheObjectAtEachAccess) {
    load("function Core() { return energy; }");
    rba.energy = Value::integer(70);
    EXPECT_EQ(runOk("Core"), Value::integer(70));
    rba.energy = Value::integer(55);
    EXPECT_EQ(runOk("Core"), Value::integer(55));
    // Within one call too: a method changes the object between two reads.
    rba.hook = [this](std::span<const Value>) { rba.energy = Value::integer(3); return Value(); };
    EXPECT_EQ(evalOk("var before = energy; hook(); before * 10 + energy"), Value::integer(553));
}

// Loops long enough for the compiled code to call the members directly:
// every read still sees the object as it is, every write arrives, by each
// way of naming a member, and a refused write still fails.
TEST_F(MembersTest, MembersInHotLoopsReadAndWriteTheObjectEachTime) {
    load("function Reads() { var s = 0; for (var i = 0; i < 2000; i++) s += energy + this.energy + rba.energy; return s; }\n"
         "function Writes() { for (var i = 0; i < 2000; i++) { desiredspeed = i; rba.desiredspeed = desiredspeed; } return desiredspeed; }\n"
         "function Refused() { var n = 0; for (var i = 0; i < 2000; i++) { try { energy = i; } catch (e) { n++; } } return n; }\n"
         "function Changing() { var s = 0; for (var i = 0; i < 200; i++) { s += energy; hook(); } return s; }");
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE(k);
        rba.energy = Value::integer(k);
        EXPECT_EQ(runOk("Reads"), Value::integer(3 * 2000 * k));
        EXPECT_EQ(runOk("Writes"), Value::integer(1999));
        EXPECT_EQ(rba.desiredSpeed, Value::integer(1999));
        EXPECT_EQ(runOk("Refused"), Value::integer(2000));
        EXPECT_EQ(rba.energy, Value::integer(k));
    }
    int calls = 0;
    rba.hook = [&](std::span<const Value>) { rba.energy = Value::integer(++calls); return Value(); };
    rba.energy = Value::integer(0);
    EXPECT_EQ(runOk("Changing"), Value::integer(199 * 200 / 2));
}

// A member's value reaches the program with its type whether the object
// hands it over through the fast read or as a Value, and a member that
// changes type between reads (a number, then text) is read right each time.
TEST_F(MembersTest, FastAndValueReadsAgree) {
    load("function Read() { var s = ''; for (var i = 0; i < 300; i++) s = typeof energy + ':' + energy; return s; }");
    const struct {
        Value energy;
        const char* expected;
    } cases[] = {
        {Value::integer(-7), "number:-7"},       {Value::number(2.5), "number:2.5"},
        {Value::number(-0.0), "number:0"},       {Value::number(1e300), "number:1e+300"},
        {Value::boolean(true), "boolean:true"},  {Value::boolean(false), "boolean:false"},
        {Value::text("low"), "string:low"},      {Value::integer(2147483647), "number:2147483647"},
    };
    for (bool fast : {true, false}) {
        rba.scalarReads = fast;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(fast ? "fast " : "value ") + c.expected);
            rba.energy = c.energy;
            EXPECT_EQ(runOk("Read"), Value::text(c.expected));
            EXPECT_EQ(evalOk("Object.is(energy, rba.energy)"), Value::boolean(true));
        }
    }
}

TEST_F(MembersTest, AssignmentWritesTheObject) {
    load("function Core() { desiredspeed = 5; Heading = Heading + 1; rba.name = 'Ace'; }");
    runOk("Core");
    EXPECT_EQ(rba.desiredSpeed, Value::integer(5));
    EXPECT_EQ(rba.heading, Value::number(1.5));
    EXPECT_EQ(rba.name, Value::text("Ace"));
}

TEST_F(MembersTest, MethodsTakeArgumentsAndReturnResults) {
    load("function Core() { if (energy > 50) return fire(10, 300.5); }");
    EXPECT_EQ(runOk("Core"), Value::boolean(true));
    ASSERT_EQ(rba.fired.size(), 1u);
    EXPECT_EQ(rba.fired[0], (std::vector<Value>{Value::integer(10), Value::number(300.5)}));

    // Variable arity: every count in range arrives as given.
    EXPECT_EQ(evalOk("sum()"), Value::integer(0));
    EXPECT_EQ(evalOk("sum(1, 2, 3, 4, 5, 6)"), Value::integer(21));
    EXPECT_EQ(evalOk("rba.sum(0.25, '2')"), Value::number(2.25));
}

TEST_F(MembersTest, NamesKeepTheLetterCaseOfTheTable) {
    EXPECT_EQ(evalOk("typeof Heading + ' ' + typeof heading + ' ' + typeof Energy"),
              Value::text("number undefined undefined"));
}

TEST_F(MembersTest, ObjectReachesTheSameMembers) {
    rba.desiredSpeed = Value::integer(8);
    EXPECT_EQ(evalOk("rba.desiredspeed + rba.energy"), Value::integer(108));
    EXPECT_TRUE(host.executeStatement("rba.fire(1, 2); rba.desiredspeed = -3"));
    EXPECT_EQ(rba.fired.size(), 1u);
    EXPECT_EQ(rba.desiredSpeed, Value::integer(-3));
}

TEST_F(MembersTest, MembersOnlyOnTheObjectWhenNotGlobal) {
    host.reset();
    host.addObject("bot", &rba, false);
    EXPECT_EQ(evalOk("typeof energy + ' ' + bot.energy"), Value::text("undefined 100"));
}

// Each case is a statement the object cannot carry out: a run-time error in
// the program, with the member named, and the object left as it was.
TEST_F(MembersTest, UnsupportedUseIsARunTimeError) {
    struct Case { const char* code; const char* message; };
    const Case cases[] = {
        {"energy = 1", "energy"},   // read-only
        {"refused", "refused"},     // get refused by the object
        {"refused = 2", "refused"}, // set refused by the object
        {"sum(1,2,3,4,5,6,7)", "arguments"}, // too many for a varying count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        notified.clear();
        EXPECT_FALSE(host.executeStatement(c.code));
        EXPECT_EQ(host.error().number, JScriptHost::RuntimeError);
        EXPECT_NE(host.error().description.find(c.message), std::string::npos) << host.error().description;
        EXPECT_EQ(notified.size(), 1u);
    }
    EXPECT_EQ(rba.energy, Value::integer(100));
    EXPECT_TRUE(rba.fired.empty());
    EXPECT_EQ(rba.sumCalls, 0);
}

// A method of fixed arity ignores extra arguments, as any JavaScript function
// does, but a missing one fails as in VBScript: an argument left out and one
// that is undefined are the same to JavaScript, so trailing undefined
// arguments count as missing.
TEST_F(MembersTest, FixedCountMethodGetsExactlyItsArguments) {
    EXPECT_EQ(evalOk("fire(1, 2, 3)"), Value::boolean(true));
    ASSERT_EQ(rba.fired.size(), 1u);
    EXPECT_EQ(rba.fired[0], (std::vector<Value>{Value::integer(1), Value::integer(2)}));
    for (const char* code : {"fire()", "fire(7)", "fire(7, undefined)", "echo()", "echo(undefined)",
                             "fire(undefined, undefined, 3)"}) {
        SCOPED_TRACE(code);
        notified.clear();
        EXPECT_FALSE(host.executeStatement(code));
        EXPECT_NE(host.error().description.find("Wrong number of arguments"), std::string::npos)
            << host.error().description;
        EXPECT_EQ(notified.size(), 1u);
    }
    EXPECT_EQ(rba.fired.size(), 1u);
    // Undefined before a given argument is passed on as Empty.
    EXPECT_EQ(evalOk("fire(undefined, 5)"), Value::boolean(true));
    ASSERT_EQ(rba.fired.size(), 2u);
    EXPECT_EQ(rba.fired[1], (std::vector<Value>{Value::empty(), Value::integer(5)}));
}

TEST_F(MembersTest, ProgramCannotOverwriteAMethod) {
    EXPECT_TRUE(host.executeStatement("fire = 3"));
    EXPECT_EQ(evalOk("typeof fire"), Value::text("function"));
}

}  // namespace
}  // namespace gorvik::test
