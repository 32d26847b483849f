// The interface's member table: every name reaches its own field, the
// settings alone are writable, and methods check their arguments. Each
// field gets a value no other field has, so a row that reads a neighbour's
// field shows up.
#include <gtest/gtest.h>

#include "robot/robot.h"
#include "support/arena.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

struct Members : ::testing::Test {
    Arena a;
    void SetUp() override {
        a.add("Probe");
        a.add("Other");
        a.beginGame();
        Robot& r = a.robot(0);
        r.x = 3 * 65536 + 32768;  // 3.5
        r.y = 7 * 65536 + 16384;  // 7.25
        r.dtcrobot = true;
        r.cldrobot = false;
        r.cldmissile = true;
        r.cldaim = 11;
        r.cldid = 12;
        r.cldenergy = 13.5;
        r.energy = 14.5;
        r.shields = 15.5;
        r.gunheat = 16;
        r.dtcenergy = 17.5;
        r.dtcid = 18;
        r.scandist = 19.5;
        r.bodyaim = 20;
        r.gunaim = 21;
        r.radaraim = 22;
        r.speed = 23.5;
        r.dtcx = 24.5;
        r.dtcy = 25.5;
        a.w.mouseX = 26.5;
        a.w.mouseY = 27.5;
        a.w.arenaWidth = 2800;
        a.w.arenaHeight = 2900;
        a.w.turnCounter = 30;
        a.w.gamesLeft = 32;  // shown as the games after this one
        a.w.robotsLeft = 1;
        RobotInterface& in = a.rba(0);
        const int32_t settings[] = {41, 42, 43, 44, 45, 46, 47, 48};
        int32_t* fields[] = {&in.desiredspeed, &in.bodyturn, &in.gunturn,   &in.bodycolor,
                             &in.radarturn,    &in.radararc, &in.guncolor, &in.radarcolor};
        for (size_t k = 0; k < 8; ++k) *fields[k] = settings[k];
    }
    Value get(const char* name) {
        RobotInterface& in = a.rba(0);
        const int m = in.find(name);
        EXPECT_GE(m, 0) << name;
        Value v;
        EXPECT_TRUE(in.get(m, v)) << name;
        return v;
    }
};

TEST_F(Members, EveryPropertyReadsItsOwnField) {
    struct Case {
        const char* name;
        Value expected;
    };
    const Case cases[] = {
        {"desiredspeed", Value::integer(41)}, {"bodyturn", Value::integer(42)},
        {"gunturn", Value::integer(43)},      {"bodycolor", Value::integer(44)},
        {"radarturn", Value::integer(45)},    {"radararc", Value::integer(46)},
        {"guncolor", Value::integer(47)},     {"radarcolor", Value::integer(48)},
        {"MouseX", Value::number(26.5)},      {"MouseY", Value::number(27.5)},
        {"name", Value::text("Probe.0")},     {"Index", Value::integer(0)},
        {"ArenaWidth", Value::integer(2800)}, {"ArenaHeight", Value::integer(2900)},
        {"flags", Value::integer(1 + 4)},     {"XPos", Value::number(3.5)},
        {"YPos", Value::number(7.25)},        {"dtcrobot", Value::boolean(true)},
        {"cldrobot", Value::boolean(false)},  {"cldmissile", Value::boolean(true)},
        {"cldaim", Value::integer(11)},       {"cldid", Value::integer(12)},
        {"cldenergy", Value::number(13.5)},   {"energy", Value::number(14.5)},
        {"shields", Value::number(15.5)},     {"gunheat", Value::number(16)},
        {"dtcenergy", Value::number(17.5)},   {"dtcid", Value::number(18)},
        {"scandist", Value::number(19.5)},    {"bodyaim", Value::integer(20)},
        {"gunaim", Value::integer(21)},       {"radaraim", Value::integer(22)},
        {"speed", Value::number(23.5)},       {"dtcx", Value::number(24.5)},
        {"dtcy", Value::number(25.5)},        {"turncount", Value::integer(30)},
        {"GamesLeft", Value::integer(31)},    {"RobotCount", Value::integer(2)},
        {"RobotsLeft", Value::integer(1)},
    };
    for (const Case& c : cases) EXPECT_EQ(get(c.name), c.expected) << c.name;
    // The engines' fast read gives every number and boolean the same type
    // and value; text has none.
    for (const Case& c : cases) {
        RobotInterface& in = a.rba(0);
        double x = -1;
        const Value::Type type = in.getScalar(in.find(c.name), x);
        if (!c.expected.isNumeric()) {
            EXPECT_EQ(type, Value::Type::Empty) << c.name;
            continue;
        }
        EXPECT_EQ(type, c.expected.type) << c.name;
        // A boolean comes as 1 or 0 (toDouble() gives True as -1).
        EXPECT_EQ(x, c.expected.type == Value::Type::Bool ? double(c.expected.b) : c.expected.toDouble()) << c.name;
    }
    // Every property of the table is in the list above.
    size_t properties = 0;
    for (const MemberInfo& m : a.rba(0).members()) properties += m.kind == MemberInfo::Kind::Property;
    EXPECT_EQ(properties, std::size(cases));
}

TEST_F(Members, OnlyTheSettingsAndTheNameAreWritable) {
    RobotInterface& in = a.rba(0);
    struct Setting {
        const char* name;
        int32_t RobotInterface::*field;
    };
    const Setting settings[] = {
        {"desiredspeed", &RobotInterface::desiredspeed}, {"bodyturn", &RobotInterface::bodyturn},
        {"gunturn", &RobotInterface::gunturn},           {"radarturn", &RobotInterface::radarturn},
        {"radararc", &RobotInterface::radararc},         {"bodycolor", &RobotInterface::bodycolor},
        {"guncolor", &RobotInterface::guncolor},         {"radarcolor", &RobotInterface::radarcolor},
    };
    int32_t value = 100;
    for (const Setting& s : settings) {
        ++value;
        EXPECT_TRUE(in.set(in.find(s.name), Value::number(value + 0.5))) << s.name;
        EXPECT_EQ(in.*s.field, value + (value % 2 == 0 ? 0 : 1)) << s.name;  // halves to even
        EXPECT_FALSE(in.set(in.find(s.name), Value::array({}))) << s.name;
    }
    EXPECT_TRUE(in.set(in.find("NAME"), Value::text("Renamed")));
    EXPECT_EQ(in.displayName, "Renamed.0");
    EXPECT_FALSE(in.set(in.find("name"), Value::null()));
    EXPECT_EQ(in.displayName, "Renamed.0");

    const double energy = a.robot(0).energy;
    for (const MemberInfo& m : in.members()) {
        if (m.writable) continue;
        EXPECT_FALSE(in.set(in.find(m.name), Value::integer(5))) << m.name;
    }
    EXPECT_EQ(a.robot(0).energy, energy);
}

TEST_F(Members, MethodsCheckTheirArgumentsAndAreNoProperties) {
    RobotInterface& in = a.rba(0);
    const std::vector<Value> two = {Value::integer(3), Value::integer(4)};
    Value r;
    EXPECT_TRUE(in.call(in.find("lengthof"), two, r));
    EXPECT_EQ(r, Value::number(5));
    // Wrong counts, and arrays where a number is wanted.
    EXPECT_FALSE(in.call(in.find("LengthOf"), std::span(two).first(1), r));
    const std::vector<Value> withArray = {Value::array({}), Value::integer(4)};
    EXPECT_FALSE(in.call(in.find("LengthOf"), withArray, r));
    // Request's parameter may be an array; its target may not.
    const std::vector<Value> request = {Value::integer(1), Value::array({Value::integer(1)})};
    EXPECT_TRUE(in.call(in.find("Request"), request, r));
    const std::vector<Value> badTarget = {Value::array({}), Value::integer(1)};
    EXPECT_FALSE(in.call(in.find("Request"), badTarget, r));
    // A method has no value to read, a property cannot be called.
    Value v;
    EXPECT_FALSE(in.get(in.find("fire"), v));
    EXPECT_FALSE(in.call(in.find("energy"), {}, r));
    EXPECT_FALSE(in.get(-1, v));
    EXPECT_FALSE(in.get(static_cast<int>(in.members().size()), v));
}

}  // namespace
