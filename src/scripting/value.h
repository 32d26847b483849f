// What crosses between the game and a robot program: the small set of
// value kinds that both script languages can represent.
//
// Arrays cross as arrays: a one-dimensional VBScript array or a JScript array
// becomes an Array of its elements, index 0 first; a VBScript array of more
// dimensions becomes nested Arrays (a(i, j) is element j of element i). An
// Array's elements are shared read-only between copies, so a copy behaves as
// a deep copy: the engines build a fresh array of their own from it, and no
// program can change what another one received. A conversion that would hold
// more than maxItems elements in all, or nest deeper than maxDepth, fails.
// Object stands for an object of a program (a VBScript class instance or
// Nothing): it has no form outside its program and arrives as Empty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gorvik {

struct Value {
    enum class Type : uint8_t { Empty, Null, Bool, Int, Double, String, Array, Object };

    static constexpr size_t maxItems = 65536;  // elements of one conversion, nested ones included
    static constexpr int maxDepth = 64;

    Type type = Type::Empty;
    bool b = false;
    int32_t i = 0;
    double d = 0.0;
    std::string s;  // 8-bit (Latin-1) text
    std::shared_ptr<const std::vector<Value>> items;  // Array: the elements

    Value() = default;
    static Value empty() { return {}; }
    static Value null() { Value v; v.type = Type::Null; return v; }
    static Value boolean(bool x) { Value v; v.type = Type::Bool; v.b = x; return v; }
    static Value integer(int32_t x) { Value v; v.type = Type::Int; v.i = x; return v; }
    static Value number(double x) { Value v; v.type = Type::Double; v.d = x; return v; }
    static Value text(std::string x) { Value v; v.type = Type::String; v.s = std::move(x); return v; }
    static Value array(std::vector<Value> x) {
        Value v;
        v.type = Type::Array;
        v.items = std::make_shared<const std::vector<Value>>(std::move(x));
        return v;
    }
    static Value object() { Value v; v.type = Type::Object; return v; }

    bool isEmpty() const { return type == Type::Empty; }
    bool isArray() const { return type == Type::Array; }
    // Arrays and objects have no text (nor a number).
    bool hasText() const { return type != Type::Null && type != Type::Array && type != Type::Object; }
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
