// Shared by the VBScript tests: a host with a small robot-like object added
// under "rba" with global members, and helpers to run program text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripting/vbscript/vbscript_host.h"

namespace gorvik::testing {

// A robot-like host object: two properties (one read-only), methods with
// arguments and results, and methods that call back into a host.
class TestRobot : public ScriptObject {
public:
    enum { Energy, DesiredSpeed, Heading, Fire, Exec, Evaluate, Request, Ping };
    ScriptHost* host = nullptr;    // target of Exec/Evaluate
    ScriptHost* other = nullptr;   // target of Request
    double energy = 87.5;
    Value speed = Value::integer(0);
    Value heading = Value::integer(0);
    std::vector<std::vector<Value>> fired;
    int pings = 0;

    const std::vector<MemberInfo>& members() const override {
        static const std::vector<MemberInfo> list = {
            {"Energy", MemberInfo::Kind::Property, true, false, 0, 0},
            {"DesiredSpeed", MemberInfo::Kind::Property, true, true, 0, 0},
            {"Heading", MemberInfo::Kind::Property, true, true, 0, 0},
            {"Fire", MemberInfo::Kind::Method, true, false, 1, 2},
            {"Exec", MemberInfo::Kind::Method, true, false, 1, 1},
            {"Evaluate", MemberInfo::Kind::Method, true, false, 1, 1},
            {"Request", MemberInfo::Kind::Method, true, false, 2, 2},
            {"Ping", MemberInfo::Kind::Method, true, false, 0, 0},
        };
        return list;
    }
    bool get(int m, Value& out) override {
        switch (m) {
        case Energy: out = Value::number(energy); return true;
        case DesiredSpeed: out = speed; return true;
        case Heading: out = heading; return true;
        default: return false;
        }
    }
    bool set(int m, const Value& v) override {
        if (m == DesiredSpeed) { speed = v; return true; }
        if (m == Heading) { heading = v; return true; }
        return false;
    }
    bool call(int m, std::span<const Value> args, Value& result) override {
        switch (m) {
        case Fire:
            fired.emplace_back(args.begin(), args.end());
            result = Value::integer(int32_t(fired.size()));
            return true;
        case Exec: result = Value::boolean(host->executeStatement(args[0].toText())); return true;
        case Evaluate:
            if (!host->eval(args[0].toText(), result)) result = Value::text("failed");
            return true;
        case Request: {
            if (!other) return false;
            Value a[2] = {args[0], args[1]};
            if (!other->run("HandleRequest", a, result)) result = Value::text("failed");
            return true;
        }
        case Ping: ++pings; result = Value::empty(); return true;
        default: return false;
        }
    }
};

class VbTest : public ::testing::Test {
protected:
    VBScriptHost host;
    TestRobot robot;
    int notified = 0;

    void SetUp() override {
        robot.host = &host;
        host.addObject("rba", &robot, true);
        host.setErrorHandler([this] { ++notified; });
        host.addCode("Dim out");  // so procedures write the global
    }

    // Runs `program`, then returns the global `out` as text ("ERR n" on error).
    std::string out(const std::string& program) {
        if (!host.addCode(program))
            return "ERR " + std::to_string(host.error().number) + " line " + std::to_string(host.error().line);
        Value v;
        if (!host.eval("out", v)) return "ERR eval";
        return v.toText();
    }

    // "TypeName:text" of an expression's value, or "ERR n".
    std::string value(const std::string& expr) {
        if (!host.addCode("r__ = " + expr)) return "ERR " + std::to_string(host.error().number);
        Value v;
        if (!host.eval("TypeName(r__) & \":\" & r__", v)) return "ERR eval " + std::to_string(host.error().number);
        return v.toText();
    }
};

}  // namespace gorvik::testing
