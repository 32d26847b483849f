#include "scripting/value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/numeric.h"

namespace gorvik {

double Value::toDouble() const {
    switch (type) {
    case Type::Bool: return b ? -1.0 : 0.0;
    case Type::Int: return i;
    case Type::Double: return d;
    case Type::String: {
        const char* p = s.c_str();
        char* end = nullptr;
        double v = std::strtod(p, &end);
        return end == p || !std::isfinite(v) ? 0.0 : v;
    }
    default: return 0.0;
    }
}

int32_t Value::toInt32() const {
    if (type == Type::Int) return i;
    return clampToInt32(roundHalfEven(toDouble()));
}

bool Value::toBool() const {
    switch (type) {
    case Type::Bool: return b;
    case Type::Int: return i != 0;
    case Type::Double: return d != 0.0;
    case Type::String: return toDouble() != 0.0 || s == "True" || s == "true";
    default: return false;
    }
}

std::string Value::toText() const {
    switch (type) {
    case Type::Null: return "Null";
    case Type::Bool: return b ? "True" : "False";
    case Type::Int: return std::to_string(i);
    case Type::Double: {
        if (std::isnan(d)) return "NaN";
        if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
        if (d == 0) return "0";  // also -0
        if (d == std::floor(d) && std::fabs(d) < 1e15) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.0f", d);
            return buf;
        }
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.15G", d);  // 1E+20, 1.5E-07
        return buf;
    }
    case Type::String: return s;
    default: return "";
    }
}

bool operator==(const Value& a, const Value& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
    case Value::Type::Bool: return a.b == b.b;
    case Value::Type::Int: return a.i == b.i;
    case Value::Type::Double: return a.d == b.d;
    case Value::Type::String: return a.s == b.s;
    case Value::Type::Array: return a.items == b.items || (a.items && b.items && *a.items == *b.items);
    default: return true;
    }
}

}  // namespace gorvik
