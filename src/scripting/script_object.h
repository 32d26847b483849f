// A host object that script engines bind by name: a table of members, each a
// property (get and/or set) or a method. Engines resolve a member name to its
// index once, when the program is compiled, and dispatch by index afterwards.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scripting/value.h"

namespace gorvik {

struct MemberInfo {
    enum class Kind { Property, Method };
    std::string name;      // letter case as documented; lookups ignore case
    Kind kind = Kind::Property;
    bool readable = true;  // properties: has a getter
    bool writable = false; // properties: has a setter
    int minArgs = 0;       // methods
    int maxArgs = 0;       // methods
};

class ScriptObject {
public:
    virtual ~ScriptObject() = default;

    virtual const std::vector<MemberInfo>& members() const = 0;

    // Index of the member named `name` (any letter case), or -1.
    int find(std::string_view name) const;

    // Each returns false when the member cannot do what is asked; the engine
    // then raises its own "not supported" error in the program. A refused game
    // action is not a failure: it succeeds and does nothing.
    virtual bool get(int member, Value& out) = 0;
    // The same read for a member whose value is a number or a boolean,
    // without a Value: stores it in `out` (a boolean as 0 or 1) and returns
    // its type (Int, Double or Bool). Returns Empty when the object has no
    // such fast read for the member: the engine then uses get(). Engines
    // call it on every sensor read, so objects with many numeric members
    // offer it.
    virtual Value::Type getScalar(int member, double& out) {
        (void)member;
        (void)out;
        return Value::Type::Empty;
    }
    virtual bool set(int member, const Value& v) = 0;
    virtual bool call(int member, std::span<const Value> args, Value& result) = 0;
};

}  // namespace gorvik
