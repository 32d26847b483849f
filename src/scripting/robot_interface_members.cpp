// The member table through which both script engines reach a robot's
// interface. Names keep the letter case players know; lookups ignore case.
#include <algorithm>

#include "engine/world.h"
#include "robot/robot.h"
#include "scripting/robot_interface.h"

namespace gorvik {

namespace {

enum Member {
    mDesiredspeed, mBodyturn, mGunturn, mRadarturn, mRadararc, mBodycolor, mGuncolor, mRadarcolor,
    mMouseX, mMouseY, mName, mAppendfile, mGetfile, mWritefile, mDebugprint, mTellAudience,
    mTransferEnergy, mExec, mEval, mIndex, mArenaWidth, mArenaHeight, mFlags, mXPos, mYPos,
    mDtcrobot, mCldrobot, mCldmissile, mCldaim, mCldid, mCldenergy, mEnergy, mShields, mGunheat,
    mDtcenergy, mDtcid, mScandist, mBodyaim, mGunaim, mRadaraim, mSpeed, mDtcx, mDtcy, mTurncount,
    mGamesLeft, mRobotCount, mRobotsLeft, mAngleOf, mLengthOf, mStall, mFire, mRequest, mIsFriend,
};

MemberInfo prop(const char* name, bool writable = false) {
    return {name, MemberInfo::Kind::Property, true, writable, 0, 0};
}
MemberInfo method(const char* name, int args) {
    return {name, MemberInfo::Kind::Method, false, false, args, args};
}

const std::vector<MemberInfo>& table() {
    static const std::vector<MemberInfo> t = {
        prop("desiredspeed", true), prop("bodyturn", true), prop("gunturn", true), prop("radarturn", true),
        prop("radararc", true), prop("bodycolor", true), prop("guncolor", true), prop("radarcolor", true),
        prop("MouseX"), prop("MouseY"), prop("name", true), method("appendfile", 2), method("getfile", 1),
        method("writefile", 2), method("debugprint", 1), method("TellAudience", 1),
        method("TransferEnergy", 2), method("exec", 1), method("eval", 1), prop("Index"),
        prop("ArenaWidth"), prop("ArenaHeight"), prop("flags"), prop("XPos"), prop("YPos"),
        prop("dtcrobot"), prop("cldrobot"), prop("cldmissile"), prop("cldaim"), prop("cldid"),
        prop("cldenergy"), prop("energy"), prop("shields"), prop("gunheat"), prop("dtcenergy"),
        prop("dtcid"), prop("scandist"), prop("bodyaim"), prop("gunaim"), prop("radaraim"),
        prop("speed"), prop("dtcx"), prop("dtcy"), prop("turncount"), prop("GamesLeft"),
        prop("RobotCount"), prop("RobotsLeft"), method("AngleOf", 2), method("LengthOf", 2),
        method("stall", 1), method("fire", 2), method("Request", 2), method("isFriend", 1),
    };
    return t;
}

int32_t* setting(RobotInterface& in, int member) {
    switch (member) {
    case mDesiredspeed: return &in.desiredspeed;
    case mBodyturn: return &in.bodyturn;
    case mGunturn: return &in.gunturn;
    case mRadarturn: return &in.radarturn;
    case mRadararc: return &in.radararc;
    case mBodycolor: return &in.bodycolor;
    case mGuncolor: return &in.guncolor;
    case mRadarcolor: return &in.radarcolor;
    default: return nullptr;
    }
}

}  // namespace

const std::vector<MemberInfo>& RobotInterface::members() const { return table(); }

bool RobotInterface::get(int member, Value& out) {
    if (int32_t* s = setting(*this, member)) {
        out = Value::integer(*s);
        return true;
    }
    const Robot& r = *robot;
    switch (member) {
    case mMouseX: out = Value::number(w.mouseX); break;
    case mMouseY: out = Value::number(w.mouseY); break;
    case mName: out = Value::text(displayName); break;
    case mIndex: out = Value::integer(slot); break;
    case mArenaWidth: out = Value::integer(w.arenaWidth); break;
    case mArenaHeight: out = Value::integer(w.arenaHeight); break;
    case mFlags: out = Value::integer(flags()); break;
    case mXPos: out = Value::number(r.x / 65536.0); break;
    case mYPos: out = Value::number(r.y / 65536.0); break;
    case mDtcrobot: out = Value::boolean(r.dtcrobot); break;
    case mCldrobot: out = Value::boolean(r.cldrobot); break;
    case mCldmissile: out = Value::boolean(r.cldmissile); break;
    case mCldaim: out = Value::integer(r.cldaim); break;
    case mCldid: out = Value::integer(r.cldid); break;
    case mCldenergy: out = Value::number(r.cldenergy); break;
    case mEnergy: out = Value::number(r.energy); break;
    case mShields: out = Value::number(r.shields); break;
    case mGunheat: out = Value::number(r.gunheat); break;
    case mDtcenergy: out = Value::number(r.dtcenergy); break;
    case mDtcid: out = Value::number(r.dtcid); break;
    case mScandist: out = Value::number(r.scandist); break;
    case mBodyaim: out = Value::integer(r.bodyaim); break;
    case mGunaim: out = Value::integer(r.gunaim); break;
    case mRadaraim: out = Value::integer(r.radaraim); break;
    case mSpeed: out = Value::number(r.speed); break;
    case mDtcx: out = Value::number(r.dtcx); break;
    case mDtcy: out = Value::number(r.dtcy); break;
    case mTurncount: out = Value::integer(w.turnCounter); break;
    case mGamesLeft: out = Value::integer(std::max(w.gamesLeft - 1, 0)); break;
    case mRobotCount: out = Value::integer(w.robotCount); break;
    case mRobotsLeft: out = Value::integer(w.robotsLeft); break;
    default: return false;
    }
    return true;
}

bool RobotInterface::set(int member, const Value& v) {
    if (v.type == Value::Type::Array || v.type == Value::Type::Object) return false;  // no number, no text
    if (int32_t* s = setting(*this, member)) {
        *s = v.toInt32();
        return true;
    }
    if (member == mName) {
        if (!v.hasText()) return false;
        setName(v.toText());
        return true;
    }
    return false;
}

bool RobotInterface::call(int member, std::span<const Value> args, Value& result) {
    const auto& info = table();
    if (member < 0 || member >= static_cast<int>(info.size())) return false;
    if (info[member].kind != MemberInfo::Kind::Method) return false;
    if (static_cast<int>(args.size()) < info[member].minArgs || static_cast<int>(args.size()) > info[member].maxArgs)
        return false;
    result = Value();
    // Arrays and objects are neither numbers nor text: only Request's param
    // takes them.
    for (size_t k = 0; k < args.size(); ++k)
        if ((args[k].type == Value::Type::Array || args[k].type == Value::Type::Object) && !(member == mRequest && k == 1))
            return false;
    auto text = [&](int k, std::string& out) {
        if (!args[k].hasText()) return false;  // Null, arrays and objects have no text
        out = args[k].toText();
        return true;
    };
    std::string a, b;
    switch (member) {
    case mAppendfile:
        if (!text(0, a) || !text(1, b)) return false;
        appendfile(a, b);
        return true;
    case mWritefile:
        if (!text(0, a) || !text(1, b)) return false;
        writefile(a, b);
        return true;
    case mGetfile:
        if (!text(0, a)) return false;
        result = Value::text(getfile(a));
        return true;
    case mDebugprint:
        if (!text(0, a)) return false;
        debugprint(Value::text(a));
        return true;
    case mTellAudience:
        if (!args[0].hasText()) return false;
        TellAudience(args[0]);
        return true;
    case mTransferEnergy: TransferEnergy(args[0].toInt32(), args[1].toDouble()); return true;
    case mExec:
        if (!text(0, a)) return false;
        exec(a);
        return true;
    case mEval:
        if (!text(0, a)) return false;
        result = eval(a);
        return true;
    case mAngleOf: result = Value::number(AngleOf(args[0].toDouble(), args[1].toDouble())); return true;
    case mLengthOf: result = Value::number(LengthOf(args[0].toDouble(), args[1].toDouble())); return true;
    case mStall: doStall(args[0].toInt32()); return true;
    case mFire: fire(args[0].toDouble(), args[1].toDouble()); return true;
    case mRequest: result = Request(args[0].toInt32(), args[1]); return true;
    case mIsFriend: result = Value::boolean(isFriend(args[0].toInt32())); return true;
    default: return false;
    }
}

}  // namespace gorvik
