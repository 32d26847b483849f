/*
 * Implements what a robot program can call through "rba". The constructors bind the interface to a
 * slot's script host. Actions read and change the shared World: its missile table, robots' energy
 * and other scripts through Request, which is guarded by a nesting depth. Per-turn counters are
 * kept fresh by comparing the stored turnCounter and gamesLeft with the World's. File calls check
 * the name, then pass to putRobotFile or getRobotFile, and only a real disk failure becomes the
 * program's failure text.
 */
#include "robot/robot_interface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/numeric.h"
#include "engine/match.h"
#include "engine/match_log.h"
#include "engine/platform.h"
#include "engine/world.h"
#include "robot/robot.h"
#include "robot/robot_files.h"
#include "robot/robot_text.h"
#include "scripting/host_table.h"
#include "scripting/script_host.h"

namespace gorvik {

// Takes slot robotCount through the other constructor, then grows the roster by one.
RobotInterface::RobotInterface(World& world, Robot& r) : RobotInterface(world, r, world.robotCount) {
    ++w.robotCount;
}

RobotInterface::RobotInterface(World& world, Robot& r, int at) : w(world) {
    slot = at;
    // With no hosts in the World, host stays null, and every later use checks it.
    host = w.hosts ? w.hosts->host(slot) : nullptr;
    if (host) host->setSafeSubset(!w.allowUnsafe);
    robot = &r;
    if (host) {
        host->reset();
        host->addObject("rba", this, true);
    }
    setName("Robot");
}

int32_t RobotInterface::flags() {
    // Computed once per turn. For example, dtcrobot and cldmissile set give 1 + 4 = 5.
    if (flagsTurn == w.turnCounter) return flagsValue;
    flagsValue = (robot->dtcrobot ? 1 : 0) + (robot->cldrobot ? 2 : 0) + (robot->cldmissile ? 4 : 0);
    flagsTurn = w.turnCounter;
    return flagsValue;
}

bool RobotInterface::mayWriteFiles() const {
    // Under the file restriction, only a dead robot in the last game (gamesLeft <= 1) may write.
    return !w.ruleFileRestrict || (robot->dead && w.gamesLeft <= 1);
}

void RobotInterface::fire(double nrg, double range) {
    if (w.ruleNoFiring) return;
    Robot& r = *robot;
    // Clamped to the energy held, then to 50, then raised to at least 1, which also catches NaN.
    if (nrg > r.energy) nrg = r.energy;
    if (nrg > 50) nrg = 50;
    if (nrg < 1 || std::isnan(nrg)) nrg = 1;
    // The multiplier is 4 at gunheat 0 and falls below 1 once gunheat passes 36, and then the shot
    // is refused. For example, gunheat 0 and nrg 10 give power 40.
    const double power = ((24.0 - r.gunheat) / 12.0 + 2.0) * nrg;
    if (power < nrg) return;
    // The table holds 101 missiles; a shot that needs a 102nd slot is refused
    // before anything is spent.
    if (w.missileCount >= tableSize) return;
    r.energy -= nrg;
    Missile& m = w.missiles[w.missileCount];
    m.angle = wrappedAngle(r.gunaim);
    m.x = clampToInt32(int64_t{r.x} + int64_t{15} * w.sinTable[m.angle]);
    m.y = clampToInt32(int64_t{r.y} - int64_t{15} * w.cosTable[m.angle]);
    m.ax = m.x / 65536;
    m.ay = m.y / 65536;
    m.energy = power;
    m.owner = slot;
    m.fuseRange = range + 20;
    ++w.missileCount;
    // Each shot adds 25 heat, so the next multiplier from cold is about 1.92.
    r.gunheat = clampToInt32(int64_t{r.gunheat} + 25);
    w.watchers.each([&r, nrg](MatchWatcher& m) { m.shot(r, nrg); });
    w.shotFired = true;
}

void RobotInterface::doStall(int32_t i) { robot->stall = i; }

void RobotInterface::TransferEnergy(int32_t id, double amount) {
    if (w.ruleNoTransfer) return;
    // The id must name a robot in the roster and fit the table.
    if (id < 0 || id >= w.robotCount || id >= tableSize) return;
    Robot& r = *robot;
    if (amount > r.energy) amount = r.energy;
    // Rejects zero, negative and NaN amounts after clamping to the energy held.
    if (!(amount > 0)) return;
    if (id == slot) return;
    // The receiver gets 80%: sending 10 gives it 8.
    w.robots[id]->energy += amount * 0.8;
    r.energy -= amount;
}

Value RobotInterface::Request(int32_t id, const Value& param) {
    if (w.ruleNoComm) return Value::text("NOCOMM");
    if (id < 0 || id >= w.robotCount || id >= tableSize) return Value::text("INVALID");
    Robot& target = *w.robots[id];
    if (target.stall > 0) return Value::text("STALLED " + std::to_string(target.stall));
    if (target.dead) return Value::text("DEAD");
    // The cost is paid even when the target has no script. Refused, stalled or dead targets cost
    // nothing.
    robot->energy -= 1;
    if (!target.sc) return {};
    // Requests that answer each other without end would nest until the stack
    // runs out; past this depth a request fails like one whose routine failed.
    if (w.requestDepth >= World::maxRequestDepth) return {};
    // The depth is raised around the run, so requests made from inside HandleRequest count toward
    // the limit.
    ++w.requestDepth;
    const Value args[2] = {Value::integer(slot), param};
    Value result;
    const bool ok = target.sc->run("HandleRequest", args, result);
    --w.requestDepth;
    return ok ? result : Value();
}

bool RobotInterface::isFriend(int32_t i) const {
    if (i < 0 || i >= w.robotCount || i >= tableSize) return false;
    const int32_t t = w.teamOf[slot];
    // A robot with no team (-1) has no friends, not even itself.
    if (t < 0) return false;
    return w.teamOf[i] == t;
}

void RobotInterface::setName(const std::string& s) {
    // The slot suffix keeps equal names apart, e.g. "Robot.3".
    displayName = robotText(s, RobotTextLimits::maxName) + "." + std::to_string(slot);
}

bool RobotInterface::mayShow() {
    // A new turn or a new game restarts the count.
    if (shownTurn != w.turnCounter || shownGamesLeft != w.gamesLeft) {
        shownTurn = w.turnCounter;
        shownGamesLeft = w.gamesLeft;
        shownCount = 0;
    }
    return shownCount++ < RobotTextLimits::debugLinesPerTurn;
}

void RobotInterface::TellAudience(const Value& a) {
    // At most one message per game.
    if (lastToldGamesLeft == w.gamesLeft) return;
    std::string s = robotText(a.toText(), 256);
    writeLog(w, displayName + " says, \"" + s + "\"");
    lastToldGamesLeft = w.gamesLeft;
}

void RobotInterface::debugprint(const Value& a) {
    // Checked before mayShow, so lines that are never shown use none of the turn's allowance.
    if (!w.platform || w.platform->minimised()) return;
    if (!mayShow()) return;
    w.platform->debugPrint("Robot #" + std::to_string(slot) + ": " + crlf + robotText(a.toText(), RobotTextLimits::maxLine));
}

void RobotInterface::exec(const std::string& a) {
    if (host) host->executeStatement(a);
}

Value RobotInterface::eval(const std::string& a) {
    Value v;
    if (host && host->eval(a, v)) return v;
    return {};
}

double RobotInterface::AngleOf(double x, double y) { return vectorAngle(x, y); }

double RobotInterface::LengthOf(double x, double y) { return std::sqrt(x * x + y * y); }

// Robot files: name + ".rbf" in the program's folder. The name may not leave
// the folder or change the suffix; long names are refused too.
bool RobotInterface::fileNameAllowed(const std::string& fname) {
    // Dot, slash, colon, backslash and NUL are refused, so the name stays in the folder and keeps
    // ".rbf".
    return fname.find_first_of("./:\\") == std::string::npos && fname.find('\0') == std::string::npos &&
           fname.size() <= RobotFileLimits::maxNameBytes;
}

bool RobotInterface::writefile(const std::string& fname, const std::string& text) {
    return putFile(fname, text, false);
}

bool RobotInterface::appendfile(const std::string& fname, const std::string& text) {
    return putFile(fname, text, true);
}

// A name or size the game refuses is passed over as always; a disk that
// fails the write is the program's error, with the reason.
bool RobotInterface::putFile(const std::string& fname, const std::string& text, bool append) {
    // A refused write reports success, so the program sees no error.
    if (!mayWriteFiles() || !fileNameAllowed(fname)) return true;
    std::string why;
    // A false result with an empty reason is a refusal (size, file count, not a plain file), not a
    // disk failure.
    if (putRobotFile(w.folder, inFolder(w, fname + ".rbf"), text, append, &why) || why.empty()) return true;
    failure_ = fname + ".rbf: " + why;
    return false;
}

std::string RobotInterface::getfile(const std::string& fname) const {
    // Reading needs only a valid name; mayWriteFiles is not consulted.
    if (!fileNameAllowed(fname)) return {};
    return getRobotFile(inFolder(w, fname + ".rbf"));
}

}  // namespace gorvik
