// One turn of a radar-tracking robot in JScript: run("Core") reading about
// ten members of a fake robot, some arithmetic, four assignments.
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cmath>

#include "scripting/jscript/jscript_host.h"

namespace {

using gorvik::MemberInfo;
using gorvik::Value;

class FakeRobot : public gorvik::ScriptObject {
public:
    enum : int { Energy, Heading, GunHeading, RadarHeading, Speed, DtcRobot, RobotDistance,
                 RobotBearing, XPos, YPos, Turns, DesiredSpeed, DesiredHeading, GunTurn, RadarTurn, Fire };

    double values[15] = {100, 90, 100, 30, 3, 1, 250, 12.5, 400, 300, 0, 0, 0, 0, 0};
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
        out = v == std::trunc(v) ? Value::integer(static_cast<int32_t>(v)) : Value::number(v);
        return true;
    }
    bool set(int member, const Value& v) override {
        if (member < DesiredSpeed || member >= Fire) return false;
        values[member] = v.toDouble();
        return true;
    }
    bool call(int member, std::span<const Value>, Value& result) override {
        if (member != Fire) return false;
        ++shots;
        result = Value::boolean(true);
        return true;
    }
};

const char program[] = R"JS(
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
    desiredheading = Math.atan2(300 - ypos, 400 - xpos) * 180 / Math.PI;
}
)JS";

void RunCore(benchmark::State& state) {
    FakeRobot robot;
    gorvik::JScriptHost host;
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
    state.counters["shots"] = robot.shots;
}
BENCHMARK(RunCore);

// The floor: calling an empty routine.
void RunEmpty(benchmark::State& state) {
    gorvik::JScriptHost host;
    host.addCode("function Core() {}");
    Value result;
    for (auto _ : state) host.run("Core", {}, result);
}
BENCHMARK(RunEmpty);

}  // namespace

// QJSEngine needs a QCoreApplication; this main replaces benchmark_main's.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
