// The robot-like object the member benchmarks bind: a read-only sensor, a
// setting that keeps whole numbers, and a method of two arguments.
#pragma once

#include <span>
#include <vector>

#include "scripting/script_object.h"

namespace gorvik::bench {

// Exposes three members, addressed by their position in members(): index 0 is the read-only
// energy, index 1 is desiredspeed (stored in speed), and index 2 is the two-argument fire method.
class Members : public gorvik::ScriptObject {
public:
    double energy = 812.5;
    // Holds desiredspeed; set stores it through toInt32, so the value read back is always whole.
    int32_t speed = 0;
    // Counts successful calls of fire and is returned as their result, so the first call yields 1.
    int calls = 0;
    // The static list is built once and shared by every instance; its order fixes the indexes that
    // get, getScalar, set and call test.
    const std::vector<gorvik::MemberInfo>& members() const override {
        static const std::vector<gorvik::MemberInfo> list = {
            {"energy", gorvik::MemberInfo::Kind::Property, true, false, 0, 0},
            {"desiredspeed", gorvik::MemberInfo::Kind::Property, true, true, 0, 0},
            {"fire", gorvik::MemberInfo::Kind::Method, false, false, 2, 2},
        };
        return list;
    }
    bool get(int member, gorvik::Value& out) override {
        if (member == 0) out = gorvik::Value::number(energy);
        else if (member == 1) out = gorvik::Value::integer(speed);
        else return false;
        return true;
    }
    // Hands back the raw number in a double with a type tag instead of a Value; the method and
    // unknown indexes give Empty.
    gorvik::Value::Type getScalar(int member, double& out) override {
        if (member == 0) {
            out = energy;
            return gorvik::Value::Type::Double;
        }
        if (member == 1) {
            out = speed;
            return gorvik::Value::Type::Int;
        }
        return gorvik::Value::Type::Empty;
    }
    bool set(int member, const gorvik::Value& v) override {
        // Only desiredspeed is writable; writes to energy or fire return false.
        if (member != 1) return false;
        speed = v.toInt32();
        return true;
    }
    bool call(int member, std::span<const gorvik::Value>, gorvik::Value& result) override {
        // The two arguments are ignored.
        if (member != 2) return false;
        ++calls;
        result = gorvik::Value::integer(calls);
        return true;
    }
};

}  // namespace gorvik::bench
