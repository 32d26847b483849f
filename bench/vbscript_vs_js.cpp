// One turn of a radar-tracking robot, the same logic in VBScript (our
// engine) and in JScript (SpiderMonkey), both bound to the same fake robot:
// run("Core") reads about ten members, does some arithmetic and sets four
// commands. The target is VBScript <= 1.5x the JScript time per call.
#include <benchmark/benchmark.h>

#include <cmath>

#include "scripting/jscript/jscript_host.h"
#include "scripting/vbscript/vbscript_host.h"

namespace {

using gorvik::MemberInfo;
using gorvik::Value;

// Fifteen property values are indexed by the enum. Fire (15) is the method and lies past the
// array, so get and set both stop below Fire.
class FakeRobot : public gorvik::ScriptObject {
public:
    // The enum order matches the order of members(), so each enumerator is the index the hosts
    // pass in.
    enum : int { Energy, Heading, GunHeading, RadarHeading, Speed, DtcRobot, RobotDistance,
                 RobotBearing, XPos, YPos, Turns, DesiredSpeed, DesiredHeading, GunTurn, RadarTurn, Fire };

    // DtcRobot is 1, so every call takes the tracking branch. RobotDistance 250 exceeds 200, so
    // desiredspeed becomes 5. The writable entries start at 0.
    double values[15] = {100, 90, 100, 30, 3, 1, 250, 12.5, 520, 410, 0, 0, 0, 0, 0};
    int shots = 0;

    const std::vector<MemberInfo>& members() const override {
        static const std::vector<MemberInfo> list = {
            {"energy", MemberInfo::Kind::Property, true, false, 0, 0},
            {"heading", MemberInfo::Kind::Property, true, false, 0, 0},
            {"gunheading", MemberInfo::Kind::Property, true, false, 0, 0},
            {"radarheading", MemberInfo::Kind::Property, true, false, 0, 0},
            {"speed", MemberInfo::Kind::Property, true, false, 0, 0},
            {"dtcrobot", MemberInfo::Kind::Property, true, false, 0, 0},
            {"robotdistance", MemberInfo::Kind::Property, true, false, 0, 0},
            {"robotbearing", MemberInfo::Kind::Property, true, false, 0, 0},
            {"xpos", MemberInfo::Kind::Property, true, false, 0, 0},
            {"ypos", MemberInfo::Kind::Property, true, false, 0, 0},
            {"turns", MemberInfo::Kind::Property, true, false, 0, 0},
            {"desiredspeed", MemberInfo::Kind::Property, true, true, 0, 0},
            {"desiredheading", MemberInfo::Kind::Property, true, true, 0, 0},
            {"gunturn", MemberInfo::Kind::Property, true, true, 0, 0},
            {"radarturn", MemberInfo::Kind::Property, true, true, 0, 0},
            {"fire", MemberInfo::Kind::Method, false, false, 2, 2},
        };
        return list;
    }
    bool get(int member, Value& out) override {
        if (member < 0 || member >= Fire) return false;
        const double v = values[member];
        // Whole values become integer Values and others become doubles; for example, 250 is an
        // integer and 12.5 is a number.
        out = v == std::trunc(v) ? Value::integer(static_cast<int32_t>(v)) : Value::number(v);
        return true;
    }
    bool set(int member, const Value& v) override {
        // Only DesiredSpeed through RadarTurn (11 to 14) are writable, and later reads return what
        // the script wrote.
        if (member < DesiredSpeed || member >= Fire) return false;
        values[member] = v.toDouble();
        return true;
    }
    bool call(int member, std::span<const Value>, Value& result) override {
        // Arguments are ignored; each call only counts a shot.
        if (member != Fire) return false;
        ++shots;
        result = Value::boolean(true);
        return true;
    }
};

const char jsProgram[] = R"JS(
var lastBearing = 0;
function Core() {
    if (dtcrobot) {
        var bearing = robotbearing;
        var drift = bearing - lastBearing;
        lastBearing = bearing;
        var lead = drift * robotdistance / 200;
        radarturn = bearing - radarheading + heading;
        gunturn = (bearing + lead) - gunheading + heading;
        if (energy > 20 && Math.abs(gunturn) < 5) fire(5, robotdistance);
        desiredspeed = robotdistance > 200 ? 5 : 2;
    } else {
        radarturn = 20;
        desiredspeed = speed + 1;
    }
    var dx = 400 - xpos, dy = 300 - ypos;
    desiredheading = Math.atan2(dy, dx) * 180 / Math.PI;
}
)JS";

// Builds atan2 from Atn. With xpos 520 and ypos 410, dx is -120 and dy is -110; Atn(0.9167) is
// about 42.5, adding 180 gives 222.5 and subtracting 360 gives -137.5, the same as the JScript
// atan2 result.
const char vbProgram[] = R"VB(
Dim lastBearing
lastBearing = 0
Const PI = 3.14159265358979
Sub Core
    Dim bearing, drift, lead, dx, dy, h
    If dtcrobot Then
        bearing = robotbearing
        drift = bearing - lastBearing
        lastBearing = bearing
        lead = drift * robotdistance / 200
        radarturn = bearing - radarheading + heading
        gunturn = (bearing + lead) - gunheading + heading
        If energy > 20 And Abs(gunturn) < 5 Then fire 5, robotdistance
        If robotdistance > 200 Then desiredspeed = 5 Else desiredspeed = 2
    Else
        radarturn = 20
        desiredspeed = speed + 1
    End If
    dx = 400 - xpos : dy = 300 - ypos
    If dx <> 0 Then
        h = Atn(dy / dx) * 180 / PI
        If dx < 0 Then h = h + 180
        If h > 180 Then h = h - 360
    Else
        h = 90 * Sgn(dy)
    End If
    desiredheading = h
End Sub
)VB";

template <class Host>
void RunCore(benchmark::State& state, const char* program) {
    FakeRobot robot;
    Host host;
    // Both programs use the members by bare name, with no rba prefix.
    host.addObject("rba", &robot, true);
    if (!host.addCode(program)) {
        state.SkipWithError(host.error().description.c_str());
        return;
    }
    Value result;
    for (auto _ : state) {
        if (!host.run("Core", {}, result)) {
            state.SkipWithError(host.error().description.c_str());
            break;
        }
    }
    // A sanity check on the results. On the first call the drift is 12.5, the lead is 15.625 and
    // gunturn is 18.125, so there is no shot. On later calls the bearing is unchanged, the lead is
    // 0 and gunturn is 2.5, so each fires: shots should be iterations minus one, and heading about
    // -137.5.
    state.counters["shots"] = robot.shots;
    state.counters["heading"] = robot.values[FakeRobot::DesiredHeading];
}

void VBScriptCore(benchmark::State& state) { RunCore<gorvik::VBScriptHost>(state, vbProgram); }
void JScriptCore(benchmark::State& state) { RunCore<gorvik::JScriptHost>(state, jsProgram); }
BENCHMARK(VBScriptCore);
BENCHMARK(JScriptCore);

// The floor of each: calling an empty routine.
void VBScriptEmpty(benchmark::State& state) {
    gorvik::VBScriptHost host;
    host.addCode("Sub Core\nEnd Sub");
    Value result;
    // The result of run is not checked here; only the call itself is timed.
    for (auto _ : state) host.run("Core", {}, result);
}
void JScriptEmpty(benchmark::State& state) {
    gorvik::JScriptHost host;
    host.addCode("function Core() {}");
    Value result;
    for (auto _ : state) host.run("Core", {}, result);
}
BENCHMARK(VBScriptEmpty);
BENCHMARK(JScriptEmpty);

}  // namespace
