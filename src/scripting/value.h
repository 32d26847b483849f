// What crosses between the game and a robot program: the small set of
// value kinds that both script languages can represent.
#pragma once

#include <cstdint>
#include <string>

namespace gorvik {

struct Value {
    enum class Type : uint8_t { Empty, Null, Bool, Int, Double, String };

    Type type = Type::Empty;
    bool b = false;
    int32_t i = 0;
    double d = 0.0;
    std::string s;  // 8-bit (Latin-1) text

    Value() = default;
    static Value empty() { return {}; }
    static Value null() { Value v; v.type = Type::Null; return v; }
    static Value boolean(bool x) { Value v; v.type = Type::Bool; v.b = x; return v; }
    static Value integer(int32_t x) { Value v; v.type = Type::Int; v.i = x; return v; }
    static Value number(double x) { Value v; v.type = Type::Double; v.d = x; return v; }
    static Value text(std::string x) { Value v; v.type = Type::String; v.s = std::move(x); return v; }

    bool isEmpty() const { return type == Type::Empty; }
    bool isNumeric() const { return type == Type::Bool || type == Type::Int || type == Type::Double; }

    // Conversions used by the game when it reads what a program handed over.
    // They never fail: text that is not a number converts to 0.
    double toDouble() const;
    int32_t toInt32() const;       // rounds half to even, saturates at the 32-bit range
    bool toBool() const;
    std::string toText() const;    // numbers as the languages print them; true = "True"

    friend bool operator==(const Value& a, const Value& b);
};

}  // namespace gorvik
