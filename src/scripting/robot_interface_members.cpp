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
#include "scripting/robot_interface.h"

namespace gorvik {

namespace {

using Args = std::span<const Value>;

// One member of the robot interface: its MemberInfo and whichever of getter, setter and method
// apply. A pointer left null means the member has no such access, and RobotInterface::get, set or
// call then returns false for it.
struct Row {
    MemberInfo info;
    // Fills `out` with the member's current value; null for methods, so reading a method by its
    // index fails.
    void (*get)(RobotInterface&, Value&) = nullptr;
    // Returns false when the value cannot be stored.
    bool (*set)(RobotInterface&, const Value&) = nullptr;
    // Returns false when the arguments are not what the method takes.
    bool (*call)(RobotInterface&, Args, Value&) = nullptr;
    // The argument that may be any value, arrays included (-1: none).
    int anyValueArg = -1;
};

// A read-only property: only the getter is set, so RobotInterface::set refuses it because its
// setter stays null.
Row sensor(const char* name, void (*get)(RobotInterface&, Value&)) {
    return {{name, MemberInfo::Kind::Property, true, false, 0, 0}, get};
}

// One of the eight settings a program writes: a whole number, rounded.
template <int32_t RobotInterface::*field>
Row setting(const char* name) {
    // Both getter and setter are filled in. The setter never refuses: arrays and objects are
    // already turned away by RobotInterface::set, and any other value goes through toInt32.
    return {{name, MemberInfo::Kind::Property, true, true, 0, 0},
            [](RobotInterface& in, Value& out) { out = Value::integer(in.*field); },
            [](RobotInterface& in, const Value& v) {
                // The value is written straight into the RobotInterface field that the template
                // parameter names.
                in.*field = v.toInt32();
                return true;
            }};
}

// The minimum and maximum argument counts are both `args`, so the method takes exactly that many.
// For example, drawline called with 4 arguments fails in RobotInterface::call before its lambda
// runs.
Row method(const char* name, int args, bool (*call)(RobotInterface&, Args, Value&), int anyValueArg = -1) {
    return {{name, MemberInfo::Kind::Method, false, false, args, args}, nullptr, nullptr, call, anyValueArg};
}

// The text of an argument; false for Null, arrays and objects, which have none.
bool text(const Value& v, std::string& out) {
    // `out` is written only on success, so on failure the caller's string keeps whatever it held
    // before.
    if (!v.hasText()) return false;
    out = v.toText();
    return true;
}

// Assumes `in.robot` is set whenever a robot sensor is read.
const Robot& bot(const RobotInterface& in) { return *in.robot; }

const std::vector<Row>& rows() {
    // Built once, on the first call. Its order fixes the member indices: the eight settings come
    // first, so desiredspeed is index 0. A row inserted anywhere but the end shifts every later
    // index.
    static const std::vector<Row> t = {
        setting<&RobotInterface::desiredspeed>("desiredspeed"),
        setting<&RobotInterface::bodyturn>("bodyturn"),
        setting<&RobotInterface::gunturn>("gunturn"),
        setting<&RobotInterface::radarturn>("radarturn"),
        setting<&RobotInterface::radararc>("radararc"),
        setting<&RobotInterface::bodycolor>("bodycolor"),
        setting<&RobotInterface::guncolor>("guncolor"),
        setting<&RobotInterface::radarcolor>("radarcolor"),
        sensor("MouseX", [](RobotInterface& in, Value& o) { o = Value::number(in.w.mouseX); }),
        sensor("MouseY", [](RobotInterface& in, Value& o) { o = Value::number(in.w.mouseY); }),
        {{"name", MemberInfo::Kind::Property, true, true, 0, 0},
         [](RobotInterface& in, Value& o) { o = Value::text(in.displayName); },
         [](RobotInterface& in, const Value& v) {
             // Unlike the settings, this setter refuses values too, on top of the array and object
             // check in RobotInterface::set.
             if (!v.hasText()) return false;  // Null names nobody
             in.setName(v.toText());
             return true;
         }},
        method("appendfile", 2,
               [](RobotInterface& in, Args a, Value&) {
                   std::string f, s;
                   // The `||` stops early, so a[1] is not read when a[0] has no text, and nothing
                   // is appended unless both have text.
                   if (!text(a[0], f) || !text(a[1], s)) return false;
                   in.appendfile(f, s);
                   return true;
               }),
        method("getfile", 1,
               [](RobotInterface& in, Args a, Value& r) {
                   std::string f;
                   // A filename with no text fails the call, and `r` stays the empty Value that
                   // call set.
                   if (!text(a[0], f)) return false;
                   r = Value::text(in.getfile(f));
                   return true;
               }),
        method("writefile", 2,
               [](RobotInterface& in, Args a, Value&) {
                   std::string f, s;
                   if (!text(a[0], f) || !text(a[1], s)) return false;
                   in.writefile(f, s);
                   return true;
               }),
        method("debugprint", 1,
               [](RobotInterface& in, Args a, Value&) {
                   std::string s;
                   // The argument is passed on as a fresh text Value, so a number arrives as its
                   // text.
                   if (!text(a[0], s)) return false;
                   in.debugprint(Value::text(s));
                   return true;
               }),
        method("TellAudience", 1,
               [](RobotInterface& in, Args a, Value&) {
                   // The argument is checked for text, but the Value itself is passed on, not the
                   // converted string.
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
                   // The text is passed on as it is; what exec does with it is up to
                   // RobotInterface.
                   if (!text(a[0], s)) return false;
                   in.exec(s);
                   return true;
               }),
        method("eval", 1,
               [](RobotInterface& in, Args a, Value& r) {
                   std::string s;
                   if (!text(a[0], s)) return false;
                   // The result of the nested evaluation becomes the call's result.
                   r = in.eval(s);
                   return true;
               }),
        sensor("Index", [](RobotInterface& in, Value& o) { o = Value::integer(in.slot); }),
        sensor("ArenaWidth", [](RobotInterface& in, Value& o) { o = Value::integer(in.w.arenaWidth); }),
        sensor("ArenaHeight", [](RobotInterface& in, Value& o) { o = Value::integer(in.w.arenaHeight); }),
        sensor("flags", [](RobotInterface& in, Value& o) { o = Value::integer(in.flags()); }),
        sensor("XPos", [](RobotInterface& in, Value& o) { o = Value::number(bot(in).x / 65536.0); }),
        sensor("YPos", [](RobotInterface& in, Value& o) { o = Value::number(bot(in).y / 65536.0); }),
        sensor("dtcrobot", [](RobotInterface& in, Value& o) { o = Value::boolean(bot(in).dtcrobot); }),
        sensor("cldrobot", [](RobotInterface& in, Value& o) { o = Value::boolean(bot(in).cldrobot); }),
        sensor("cldmissile", [](RobotInterface& in, Value& o) { o = Value::boolean(bot(in).cldmissile); }),
        sensor("cldaim", [](RobotInterface& in, Value& o) { o = Value::integer(bot(in).cldaim); }),
        sensor("cldid", [](RobotInterface& in, Value& o) { o = Value::integer(bot(in).cldid); }),
        sensor("cldenergy", [](RobotInterface& in, Value& o) { o = Value::number(bot(in).cldenergy); }),
        sensor("energy", [](RobotInterface& in, Value& o) { o = Value::number(bot(in).energy); }),
        sensor("shields", [](RobotInterface& in, Value& o) { o = Value::number(bot(in).shields); }),
        sensor("gunheat", [](RobotInterface& in, Value& o) { o = Value::number(bot(in).gunheat); }),
        sensor("dtcenergy", [](RobotInterface& in, Value& o) { o = Value::number(bot(in).dtcenergy); }),
        sensor("dtcid", [](RobotInterface& in, Value& o) { o = Value::number(bot(in).dtcid); }),
        sensor("scandist", [](RobotInterface& in, Value& o) { o = Value::number(bot(in).scandist); }),
        sensor("bodyaim", [](RobotInterface& in, Value& o) { o = Value::integer(bot(in).bodyaim); }),
        sensor("gunaim", [](RobotInterface& in, Value& o) { o = Value::integer(bot(in).gunaim); }),
        sensor("radaraim", [](RobotInterface& in, Value& o) { o = Value::integer(bot(in).radaraim); }),
        sensor("speed", [](RobotInterface& in, Value& o) { o = Value::number(bot(in).speed); }),
        sensor("dtcx", [](RobotInterface& in, Value& o) { o = Value::number(bot(in).dtcx); }),
        sensor("dtcy", [](RobotInterface& in, Value& o) { o = Value::number(bot(in).dtcy); }),
        sensor("turncount", [](RobotInterface& in, Value& o) { o = Value::integer(in.w.turnCounter); }),
        sensor("GamesLeft", [](RobotInterface& in, Value& o) { o = Value::integer(std::max(in.w.gamesLeft - 1, 0)); }),
        sensor("RobotCount", [](RobotInterface& in, Value& o) { o = Value::integer(in.w.robotCount); }),
        sensor("RobotsLeft", [](RobotInterface& in, Value& o) { o = Value::integer(in.w.robotsLeft); }),
        method("AngleOf", 2,
               [](RobotInterface&, Args a, Value& r) {
                   // A static helper that needs no robot, so the interface argument goes unused.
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
                   // The stall amount is rounded with toInt32 before doStall gets it.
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
                // Because anyValueArg is 1, a[1] skips the array and object check in
                // RobotInterface::call. a[0] is still checked and then converted with toInt32.
                r = in.Request(a[0].toInt32(), a[1]);
                return true;
            },
            1),
        // Debug drawing, in arena units; the colour as bodycolor takes it.
        method("drawline", 5,
               [](RobotInterface& in, Args a, Value&) {
                   // draw's own result is returned, so a refused shape makes the call fail, unlike
                   // most other methods, which always return true.
                   return in.draw({DrawShape::Kind::Line, a[0].toDouble(), a[1].toDouble(), a[2].toDouble(),
                                   a[3].toDouble(), a[4].toInt32(), {}});
               }),
        method("drawcircle", 4,
               [](RobotInterface& in, Args a, Value&) {
                   // A circle has one size value; the second size slot is 0, and the colour is
                   // a[3].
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
                   // Only a[2] must have text; the coordinates and the colour are converted like
                   // the other drawing calls' arguments.
                   if (!text(a[2], s)) return false;
                   // A text shape has no sizes, so both size slots are 0.
                   return in.draw({DrawShape::Kind::Text, a[0].toDouble(), a[1].toDouble(), 0, 0, a[3].toInt32(), s});
               }),
        method("isFriend", 1,
               [](RobotInterface& in, Args a, Value& r) {
                   // The result is a boolean Value, whatever type the argument was.
                   r = Value::boolean(in.isFriend(a[0].toInt32()));
                   return true;
               }),
    };
    return t;
}

// Copies each row's MemberInfo once, in row order, so members()[i] describes the row that row(i)
// returns.
const std::vector<MemberInfo>& infoTable() {
    static const std::vector<MemberInfo> t = [] {
        std::vector<MemberInfo> info;
        for (const Row& row : rows()) info.push_back(row.info);
        return info;
    }();
    return t;
}

// A negative index, or one at or past the end (for example the table's size), gives nullptr. The
// caller then returns false.
const Row* row(int member) {
    const auto& t = rows();
    return member >= 0 && member < static_cast<int>(t.size()) ? &t[static_cast<size_t>(member)] : nullptr;
}

// Null passes this check, so a setting given Null reaches its setter and is converted by toInt32.
bool hasNoNumberOrText(const Value& v) { return v.type == Value::Type::Array || v.type == Value::Type::Object; }

}  // namespace

const std::vector<MemberInfo>& RobotInterface::members() const { return infoTable(); }

// Getters cannot fail, so the result depends only on whether the row exists and has a getter.
bool RobotInterface::get(int member, Value& out) {
    const Row* r = row(member);
    if (!r || !r->get) return false;
    r->get(*this, out);
    return true;
}

// The row, its setter and the value's type are checked first, so the setter runs only with number,
// text or Null. Its own false still comes back.
bool RobotInterface::set(int member, const Value& v) {
    const Row* r = row(member);
    if (!r || !r->set || hasNoNumberOrText(v)) return false;
    return r->set(*this, v);
}

// Checks happen in this order: the row, a method pointer, the argument count, then each argument's
// type. After the count check, `result` is emptied and failure_ is cleared.
bool RobotInterface::call(int member, std::span<const Value> args, Value& result) {
    const Row* r = row(member);
    if (!r || !r->call) return false;
    const int n = static_cast<int>(args.size());
    if (n < r->info.minArgs || n > r->info.maxArgs) return false;
    // The result is cleared before the argument types are checked, so a type failure leaves
    // `result` as an empty Value.
    result = Value();
    failure_.clear();
    // anyValueArg is -1 for most methods, which never equals k, so every argument is checked. For
    // Request, k = 1 is skipped.
    for (int k = 0; k < n; ++k)
        if (k != r->anyValueArg && hasNoNumberOrText(args[static_cast<size_t>(k)])) return false;
    return r->call(*this, args, result);
}

}  // namespace gorvik
