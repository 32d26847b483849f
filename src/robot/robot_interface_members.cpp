// The member table through which both script engines reach a robot's
// interface. Names keep the letter case players know; lookups ignore case.
//
// Each row carries its own getter, setter or method, so a member's name and
// what it does sit on one line: adding a sensor is adding one row, and no
// second list has to be kept in step with this one. The row's position is
// the member's index, which the engines resolve once when a program is
// compiled.
#include <algorithm>
#include <vector>

#include "engine/world.h"
#include "robot/robot.h"
#include "robot/robot_interface.h"

namespace gorvik {

namespace {

using Args = std::span<const Value>;

// One member of the table. Which of get, set, call and scalar are non-null decides how get(),
// set(), getScalar() and call() below treat the member.
struct Row {
    MemberInfo info;
    void (*get)(RobotInterface&, Value&) = nullptr;
    // Returns false when the value cannot be stored.
    bool (*set)(RobotInterface&, const Value&) = nullptr;
    // Returns false when the arguments are not what the method takes.
    bool (*call)(RobotInterface&, Args, Value&) = nullptr;
    // The argument that may be any value, arrays included (-1: none).
    int anyValueArg = -1;
    // A sensor or setting that is a number or a boolean reads through
    // `scalar` instead of `get`, so the engines' fast read needs no Value.
    double (*scalar)(RobotInterface&) = nullptr;
    Value::Type scalarType = Value::Type::Empty;
};

// Turns a scalar read into a Value of the row's type. For Int, static_cast truncates toward zero,
// so 2.7 gives 2. For Bool, any non-zero value is true. Any other type, Double included, stays a
// plain number.
Value scalarValue(Value::Type type, double x) {
    switch (type) {
    case Value::Type::Int: return Value::integer(static_cast<int32_t>(x));
    case Value::Type::Bool: return Value::boolean(x != 0);
    default: return Value::number(x);
    }
}

// A read-only sensor of `type` (Double, Int or Bool: 0 or 1).
Row sensor(const char* name, Value::Type type, double (*read)(RobotInterface&)) {
    // The row gets no getter and no setter: get() and getScalar() reach it only through `scalar`,
    // and set() refuses it.
    Row r{{name, MemberInfo::Kind::Property, true, false, 0, 0}};
    r.scalar = read;
    r.scalarType = type;
    return r;
}

// One of the eight settings a program writes: a whole number, rounded.
template <int32_t RobotInterface::*field>
Row setting(const char* name) {
    // The setter stores v.toInt32() without checking its range. The turn settings are clamped
    // later, in Core, where they are used.
    Row r{{name, MemberInfo::Kind::Property, true, true, 0, 0},
          nullptr,
          [](RobotInterface& in, const Value& v) {
              in.*field = v.toInt32();
              return true;
          }};
    // The field is read back through `scalar` as an Int, so a script reads back exactly what
    // toInt32 stored.
    r.scalar = [](RobotInterface& in) -> double { return in.*field; };
    r.scalarType = Value::Type::Int;
    return r;
}

Row method(const char* name, int args, bool (*call)(RobotInterface&, Args, Value&), int anyValueArg = -1) {
    // Both argument counts equal `args`, so call() accepts exactly that many arguments and no
    // other count.
    return {{name, MemberInfo::Kind::Method, false, false, args, args}, nullptr, nullptr, call, anyValueArg};
}

// The text of an argument; false for Null, arrays and objects, which have none.
bool text(const Value& v, std::string& out) {
    if (!v.hasText()) return false;
    // When there is no text, `out` is left untouched, and every caller then returns false, which
    // call() reports as a failed call.
    out = v.toText();
    return true;
}

const Robot& bot(const RobotInterface& in) { return *in.robot; }

// The table is built once, on first use. A row's position is its member index, so a row inserted
// mid-table renumbers every member after it.
const std::vector<Row>& rows() {
    static const std::vector<Row> t = {
        setting<&RobotInterface::desiredspeed>("desiredspeed"),
        setting<&RobotInterface::bodyturn>("bodyturn"),
        setting<&RobotInterface::gunturn>("gunturn"),
        setting<&RobotInterface::radarturn>("radarturn"),
        setting<&RobotInterface::radararc>("radararc"),
        setting<&RobotInterface::bodycolor>("bodycolor"),
        setting<&RobotInterface::guncolor>("guncolor"),
        setting<&RobotInterface::radarcolor>("radarcolor"),
        sensor("MouseX", Value::Type::Double, [](RobotInterface& in) -> double { return in.w.mouseX; }),
        sensor("MouseY", Value::Type::Double, [](RobotInterface& in) -> double { return in.w.mouseY; }),
        {{"name", MemberInfo::Kind::Property, true, true, 0, 0},
         [](RobotInterface& in, Value& o) { o = Value::text(in.displayName); },
         [](RobotInterface& in, const Value& v) {
             if (!v.hasText()) return false;  // Null names nobody
             in.setName(v.toText());
             return true;
         }},
        method("appendfile", 2,
               [](RobotInterface& in, Args a, Value&) {
                   std::string f, s;
                   // Both arguments must carry text, and the result of appendfile itself becomes
                   // the call's success.
                   if (!text(a[0], f) || !text(a[1], s)) return false;
                   return in.appendfile(f, s);
               }),
        method("getfile", 1,
               [](RobotInterface& in, Args a, Value& r) {
                   std::string f;
                   if (!text(a[0], f)) return false;
                   // The file's contents come back as a text Value in the result.
                   r = Value::text(in.getfile(f));
                   return true;
               }),
        method("writefile", 2,
               [](RobotInterface& in, Args a, Value&) {
                   std::string f, s;
                   if (!text(a[0], f) || !text(a[1], s)) return false;
                   // The same checks as appendfile apply, and the result of writefile decides the
                   // call's success.
                   return in.writefile(f, s);
               }),
        method("debugprint", 1,
               [](RobotInterface& in, Args a, Value&) {
                   std::string s;
                   if (!text(a[0], s)) return false;
                   // The argument is first converted to text and then wrapped again as a text
                   // Value before being passed on.
                   in.debugprint(Value::text(s));
                   return true;
               }),
        method("TellAudience", 1,
               [](RobotInterface& in, Args a, Value&) {
                   // Unlike debugprint, the argument is passed on as the original Value rather
                   // than as its converted text.
                   if (!a[0].hasText()) return false;
                   in.TellAudience(a[0]);
                   return true;
               }),
        method("TransferEnergy", 2,
               [](RobotInterface& in, Args a, Value&) {
                   in.TransferEnergy(a[0].toInt32(), a[1].toDouble());
                   return true;
               }),
        method("exec", 1,
               [](RobotInterface& in, Args a, Value&) {
                   std::string s;
                   if (!text(a[0], s)) return false;
                   // exec's outcome is not reported, so the call succeeds whenever the argument
                   // has text.
                   in.exec(s);
                   return true;
               }),
        method("eval", 1,
               [](RobotInterface& in, Args a, Value& r) {
                   std::string s;
                   if (!text(a[0], s)) return false;
                   // The result of eval becomes the call's result.
                   r = in.eval(s);
                   return true;
               }),
        sensor("Index", Value::Type::Int, [](RobotInterface& in) -> double { return in.slot; }),
        sensor("ArenaWidth", Value::Type::Int, [](RobotInterface& in) -> double { return in.w.arenaWidth; }),
        sensor("ArenaHeight", Value::Type::Int, [](RobotInterface& in) -> double { return in.w.arenaHeight; }),
        sensor("flags", Value::Type::Int, [](RobotInterface& in) -> double { return in.flags(); }),
        sensor("XPos", Value::Type::Double, [](RobotInterface& in) -> double { return bot(in).x / 65536.0; }),
        sensor("YPos", Value::Type::Double, [](RobotInterface& in) -> double { return bot(in).y / 65536.0; }),
        sensor("dtcrobot", Value::Type::Bool, [](RobotInterface& in) -> double { return bot(in).dtcrobot; }),
        sensor("cldrobot", Value::Type::Bool, [](RobotInterface& in) -> double { return bot(in).cldrobot; }),
        sensor("cldmissile", Value::Type::Bool, [](RobotInterface& in) -> double { return bot(in).cldmissile; }),
        sensor("cldaim", Value::Type::Int, [](RobotInterface& in) -> double { return bot(in).cldaim; }),
        sensor("cldid", Value::Type::Int, [](RobotInterface& in) -> double { return bot(in).cldid; }),
        sensor("cldenergy", Value::Type::Double, [](RobotInterface& in) -> double { return bot(in).cldenergy; }),
        sensor("energy", Value::Type::Double, [](RobotInterface& in) -> double { return bot(in).energy; }),
        sensor("shields", Value::Type::Double, [](RobotInterface& in) -> double { return bot(in).shields; }),
        sensor("gunheat", Value::Type::Double, [](RobotInterface& in) -> double { return bot(in).gunheat; }),
        sensor("dtcenergy", Value::Type::Double, [](RobotInterface& in) -> double { return bot(in).dtcenergy; }),
        sensor("dtcid", Value::Type::Double, [](RobotInterface& in) -> double { return bot(in).dtcid; }),
        sensor("scandist", Value::Type::Double, [](RobotInterface& in) -> double { return bot(in).scandist; }),
        sensor("bodyaim", Value::Type::Int, [](RobotInterface& in) -> double { return bot(in).bodyaim; }),
        sensor("gunaim", Value::Type::Int, [](RobotInterface& in) -> double { return bot(in).gunaim; }),
        sensor("radaraim", Value::Type::Int, [](RobotInterface& in) -> double { return bot(in).radaraim; }),
        sensor("speed", Value::Type::Double, [](RobotInterface& in) -> double { return bot(in).speed; }),
        sensor("dtcx", Value::Type::Double, [](RobotInterface& in) -> double { return bot(in).dtcx; }),
        sensor("dtcy", Value::Type::Double, [](RobotInterface& in) -> double { return bot(in).dtcy; }),
        sensor("turncount", Value::Type::Int, [](RobotInterface& in) -> double { return in.w.turnCounter; }),
        sensor("GamesLeft", Value::Type::Int,
               [](RobotInterface& in) -> double { return std::max(in.w.gamesLeft - 1, 0); }),
        sensor("RobotCount", Value::Type::Int, [](RobotInterface& in) -> double { return in.w.robotCount; }),
        sensor("RobotsLeft", Value::Type::Int, [](RobotInterface& in) -> double { return in.w.robotsLeft; }),
        method("AngleOf", 2,
               [](RobotInterface&, Args a, Value& r) {
                   // These helpers are static, so the interface argument goes unused.
                   r = Value::number(RobotInterface::AngleOf(a[0].toDouble(), a[1].toDouble()));
                   return true;
               }),
        method("LengthOf", 2,
               [](RobotInterface&, Args a, Value& r) {
                   r = Value::number(RobotInterface::LengthOf(a[0].toDouble(), a[1].toDouble()));
                   return true;
               }),
        method("stall", 1,
               [](RobotInterface& in, Args a, Value&) {
                   // The stall count is converted with toInt32. Core later counts it down one per
                   // turn while the program's Core is skipped.
                   in.doStall(a[0].toInt32());
                   return true;
               }),
        method("fire", 2,
               [](RobotInterface& in, Args a, Value&) {
                   in.fire(a[0].toDouble(), a[1].toDouble());
                   return true;
               }),
        // The parameter of a request may be an array: it crosses as a copy.
        method(
            "Request", 2,
            [](RobotInterface& in, Args a, Value& r) {
                // The slot argument a[0] is converted with toInt32, and whatever Request returns
                // becomes the call's result.
                r = in.Request(a[0].toInt32(), a[1]);
                return true;
            },
            1),
        // Debug drawing, in arena units; the colour as bodycolor takes it.
        method("drawline", 5,
               [](RobotInterface& in, Args a, Value&) {
                   // The call returns draw()'s own result, so going over the per-turn limit fails
                   // the call with failure_ set. The text stays empty.
                   return in.draw({DrawShape::Kind::Line, a[0].toDouble(), a[1].toDouble(), a[2].toDouble(),
                                   a[3].toDouble(), a[4].toInt32(), {}});
               }),
        method("drawcircle", 4,
               [](RobotInterface& in, Args a, Value&) {
                   // d is fixed at 0. The radius a[2] may be negative, because draw() takes its
                   // magnitude.
                   return in.draw({DrawShape::Kind::Circle, a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), 0,
                                   a[3].toInt32(), {}});
               }),
        method("drawrect", 5,
               [](RobotInterface& in, Args a, Value&) {
                   return in.draw({DrawShape::Kind::Rect, a[0].toDouble(), a[1].toDouble(), a[2].toDouble(),
                                   a[3].toDouble(), a[4].toInt32(), {}});
               }),
        method("drawtext", 4,
               [](RobotInterface& in, Args a, Value&) {
                   std::string s;
                   if (!text(a[2], s)) return false;
                   // The argument order is x, y, text, colour, with c and d fixed at 0. Text that
                   // is not text-like fails before anything is counted.
                   return in.draw({DrawShape::Kind::Text, a[0].toDouble(), a[1].toDouble(), 0, 0, a[3].toInt32(), s});
               }),
        method("isFriend", 1,
               [](RobotInterface& in, Args a, Value& r) {
                   // a[0] is converted with toInt32, and the answer comes back as a boolean Value.
                   r = Value::boolean(in.isFriend(a[0].toInt32()));
                   return true;
               }),
    };
    return t;
}

const std::vector<MemberInfo>& infoTable() {
    // MemberInfo is copied out of rows() once and in the same order, so members() indices match
    // row() indices.
    static const std::vector<MemberInfo> t = [] {
        std::vector<MemberInfo> info;
        for (const Row& row : rows()) info.push_back(row.info);
        return info;
    }();
    return t;
}

const Row* row(int member) {
    const auto& t = rows();
    // An out-of-range index, negative ones included, gives nullptr. Every caller turns that into
    // false or Empty.
    return member >= 0 && member < static_cast<int>(t.size()) ? &t[static_cast<size_t>(member)] : nullptr;
}

// Only arrays and objects are refused here. Null passes and is left to each setter or method to
// judge.
bool hasNoNumberOrText(const Value& v) { return v.type == Value::Type::Array || v.type == Value::Type::Object; }

}  // namespace

const std::vector<MemberInfo>& RobotInterface::members() const { return infoTable(); }

// A row with `scalar` is always read through it, even if it also has `get`. Methods have neither,
// so reading one fails.
bool RobotInterface::get(int member, Value& out) {
    const Row* r = row(member);
    if (!r) return false;
    if (r->scalar) {
        out = scalarValue(r->scalarType, r->scalar(*this));
        return true;
    }
    if (!r->get) return false;
    r->get(*this, out);
    return true;
}

// For an unknown member, or one without `scalar` (name and the methods), this returns Empty and
// leaves `out` untouched.
Value::Type RobotInterface::getScalar(int member, double& out) {
    const Row* r = row(member);
    if (!r || !r->scalar) return Value::Type::Empty;
    out = r->scalar(*this);
    return r->scalarType;
}

// Arrays and objects are refused before the setter runs. Rows without a setter, such as sensors
// and methods, also fail.
bool RobotInterface::set(int member, const Value& v) {
    const Row* r = row(member);
    if (!r || !r->set || hasNoNumberOrText(v)) return false;
    return r->set(*this, v);
}

bool RobotInterface::call(int member, std::span<const Value> args, Value& result) {
    const Row* r = row(member);
    if (!r || !r->call) return false;
    const int n = static_cast<int>(args.size());
    // Example: drawline takes 5 arguments, so a call with 4 or 6 fails before any argument is
    // looked at.
    if (n < r->info.minArgs || n > r->info.maxArgs) return false;
    // result and failure_ are reset before the argument checks, so a refused call leaves an empty
    // result and no stale message.
    result = Value();
    failure_.clear();
    // Only the row's anyValueArg may be an array or object. For Request, that is index 1.
    for (int k = 0; k < n; ++k)
        if (k != r->anyValueArg && hasNoNumberOrText(args[static_cast<size_t>(k)])) return false;
    return r->call(*this, args, result);
}

}  // namespace gorvik
