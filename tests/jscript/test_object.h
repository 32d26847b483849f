// A small robot-like host object for the JScript host tests: a few
// properties (one read-only, one that refuses), methods of fixed and varying
// arity, and a hook a method can use to call back into a host.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "scripting/script_object.h"

namespace gorvik::test {

class TestObject : public ScriptObject {
public:
    enum : int { Energy, DesiredSpeed, Heading, Name, Refused, Fire, Sum, Hook, Echo };

    Value energy = Value::integer(100);
    Value desiredSpeed = Value::integer(0);
    Value heading = Value::number(0.5);
    Value name = Value::text("Rover");
    std::vector<std::vector<Value>> fired;  // arguments of each Fire call
    int sumCalls = 0;
    std::function<Value(std::span<const Value>)> hook;
    int reads = 0;

    const std::vector<MemberInfo>& members() const override {
        static const std::vector<MemberInfo> list = {
            {"energy", MemberInfo::Kind::Property, true, false, 0, 0},
            {"desiredspeed", MemberInfo::Kind::Property, true, true, 0, 0},
            {"Heading", MemberInfo::Kind::Property, true, true, 0, 0},
            {"name", MemberInfo::Kind::Property, true, true, 0, 0},
            {"refused", MemberInfo::Kind::Property, true, true, 0, 0},
            {"fire", MemberInfo::Kind::Method, false, false, 2, 2},
            {"sum", MemberInfo::Kind::Method, false, false, 0, 6},
            {"hook", MemberInfo::Kind::Method, false, false, 0, 2},
            {"echo", MemberInfo::Kind::Method, false, false, 1, 1},
        };
        return list;
    }

    bool get(int member, Value& out) override {
        ++reads;
        switch (member) {
        case Energy: out = energy; return true;
        case DesiredSpeed: out = desiredSpeed; return true;
        case Heading: out = heading; return true;
        case Name: out = name; return true;
        default: return false;
        }
    }

    // Numbers and booleans also through the engines' fast read, unless
    // turned off (then every read goes through get()).
    bool scalarReads = true;
    Value::Type getScalar(int member, double& out) override {
        const Value* v = member == Energy ? &energy : member == DesiredSpeed ? &desiredSpeed
                         : member == Heading ? &heading : nullptr;
        if (!scalarReads || !v) return Value::Type::Empty;
        switch (v->type) {
        case Value::Type::Int: out = v->i; break;
        case Value::Type::Double: out = v->d; break;
        case Value::Type::Bool: out = v->b; break;
        default: return Value::Type::Empty;
        }
        ++reads;
        return v->type;
    }

    bool set(int member, const Value& v) override {
        switch (member) {
        case DesiredSpeed: desiredSpeed = v; return true;
        case Heading: heading = v; return true;
        case Name: name = v; return true;
        default: return false;
        }
    }

    bool call(int member, std::span<const Value> args, Value& result) override {
        switch (member) {
        case Fire:
            fired.emplace_back(args.begin(), args.end());
            result = Value::boolean(true);
            return true;
        case Sum: {
            ++sumCalls;
            double total = 0;
            for (const Value& a : args) total += a.toDouble();
            result = Value::number(total);
            return true;
        }
        case Hook:
            result = hook ? hook(args) : Value();
            return true;
        case Echo:
            result = args[0];
            return true;
        default: return false;
        }
    }
};

}  // namespace gorvik::test
