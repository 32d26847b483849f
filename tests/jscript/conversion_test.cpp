// Values crossing between the game and JavaScript, both ways.
#include <cmath>
#include <limits>

#include "jscript/host_fixture.h"

namespace gorvik::test {
namespace {

using ConversionTest = JScriptHostTest;

// For each case the value is put in rba.heading and read back through the script's Heading name,
// then passed as a routine's argument; both paths must give the same typeof and String() text. The
// smallest 32-bit integer keeps its sign, and the byte 0xE9 arrives as the single character é.
TEST_F(ConversionTest, GameValuesArriveAsJavaScriptValues) {
    struct Case { Value in; const char* seen; };  // typeof and String() of the value
    const Case cases[] = {
        {Value::empty(), "undefined:undefined"},
        {Value::null(), "object:null"},
        {Value::boolean(true), "boolean:true"},
        {Value::boolean(false), "boolean:false"},
        {Value::integer(-2147483647 - 1), "number:-2147483648"},
        {Value::integer(42), "number:42"},
        {Value::number(2.5), "number:2.5"},
        {Value::number(-0.125), "number:-0.125"},
        {Value::text(""), "string:"},
        {Value::text("Rover 2"), "string:Rover 2"},
        {Value::text("caf\xe9"), "string:caf\xe9"},  // Latin-1 byte for byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seen);
        rba.heading = c.in;
        EXPECT_EQ(evalOk("typeof Heading + ':' + String(Heading)"), Value::text(c.seen));
        // The same value handed to a routine as an argument.
        ASSERT_TRUE(host.executeStatement("function Show(v) { return typeof v + ':' + String(v); }"));
        EXPECT_EQ(runOk("Show", {c.in}), Value::text(c.seen));
    }
    EXPECT_EQ(evalOk("'caf\\u00e9'.length"), Value::integer(4));
}

// A whole number that fits a signed 32-bit integer comes back as an integer, so 6 / 2 gives 3 and
// -0 gives 0; 2147483648, one past the largest, comes back as a double. Characters beyond Latin-1
// become '?'. Arrays convert element by element at any depth, and other objects become their
// String() text.
TEST_F(ConversionTest, JavaScriptValuesArriveAsGameValues) {
    struct Case { const char* expr; Value out; };
    const Case cases[] = {
        {"undefined", Value::empty()},
        {"null", Value::null()},
        {"true", Value::boolean(true)},
        {"1 < 0", Value::boolean(false)},
        {"42", Value::integer(42)},
        {"6 / 2", Value::integer(3)},
        {"-0", Value::integer(0)},
        {"2147483647", Value::integer(2147483647)},
        {"-2147483648", Value::integer(-2147483647 - 1)},
        {"2147483648", Value::number(2147483648.0)},
        {"-2147483649", Value::number(-2147483649.0)},
        {"1e300", Value::number(1e300)},
        {"7 / 2", Value::number(3.5)},
        {"1 / 0", Value::number(std::numeric_limits<double>::infinity())},
        {"'abc'", Value::text("abc")},
        {"'\\u00e9t\\u00e9'", Value::text("\xe9t\xe9")},
        {"'\\u0101'", Value::text("?")},  // beyond Latin-1
        {"[1, 2.5, 'x']", Value::array({Value::integer(1), Value::number(2.5), Value::text("x")})},
        {"[[], [null, [true]]]", Value::array({Value::array({}), Value::array({Value::null(), Value::array({Value::boolean(true)})})})},
        {"({})", Value::text("[object Object]")},
        {"new Error('boom')", Value::text("Error: boom")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(evalOk(c.expr), c.out);
        // Through a property assignment and a method argument as well.
        ASSERT_TRUE(host.executeStatement(std::string("desiredspeed = ") + c.expr));
        EXPECT_EQ(rba.desiredSpeed, c.out);
        // An undefined argument is a missing one (see MembersTest).
        if (!c.out.isEmpty()) {
            EXPECT_EQ(evalOk(std::string("echo(") + c.expr + ")"), c.out);
        }
    }
    // NaN never compares equal to itself, so it is checked by its type and with std::isnan instead
    // of in the table.
    Value nan = evalOk("0 / 0");
    EXPECT_EQ(nan.type, Value::Type::Double);
    EXPECT_TRUE(std::isnan(nan.d));
}

}  // namespace
}  // namespace gorvik::test
