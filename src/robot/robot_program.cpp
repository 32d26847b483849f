// A robot takes its program: the text from its file goes to the script host
// of its slot in the language it is written in, and the robot reports what
// goes wrong with it.
#include <memory>

#include "engine/match_log.h"
#include "engine/platform.h"
#include "engine/world.h"
#include "robot/robot.h"
#include "robot/robot_interface.h"
#include "robot/robot_text.h"
#include "scripting/host_table.h"
#include "scripting/languages.h"
#include "scripting/loading.h"

namespace gorvik {

namespace {

// The handler of a script host's error notification: the program's first
// run-time error is logged and shown, and the robot stops working.
void reportScriptError(World& w, int slot) {
    if (slot < 0 || slot >= tableSize || !w.robots[slot]) return;
    Robot& r = *w.robots[slot];
    if (!r.working || !r.sc) return;
    const ScriptError& e = r.sc->error();
    const std::string where = "Line " + std::to_string(e.line) + ": " + robotText(e.description, RobotTextLimits::maxLine);
    writeLog(w, "Error in robot #" + std::to_string(slot) + crlf + where);
    if (w.platform && !w.platform->minimised()) w.platform->messageBox(where, "Error in robot #" + std::to_string(slot));
    r.sc->clearError();
    r.working = false;
}

}  // namespace

void Robot::loadrobot(std::string bot, const std::string& ext) {
    Index = w.robotCount;
    if (Index > 0 && w.hosts) w.hosts->create(Index);  // exists already: ignored
    installProgram(std::move(bot), ext, true);
}

void Robot::reloadProgram(std::string bot, const std::string& ext) { installProgram(std::move(bot), ext, false); }

void Robot::installProgram(std::string bot, const std::string& ext, bool newSlot) {
    bot = programText(std::move(bot));
    working = true;
    sc = w.hosts ? w.hosts->host(Index) : nullptr;
    const Language& language = languageOf(bot, ext);
    if (w.hosts) w.hosts->setLanguage(Index, language.name);
    bot = language.prepare(bot);
    // The old interface is not reachable once the new one is in the host.
    interface = newSlot ? std::make_unique<RobotInterface>(w, *this) : std::make_unique<RobotInterface>(w, *this, Index);
    if (!sc) return;
    World* world = &w;
    const int slot = Index;
    sc->setErrorHandler([world, slot] { reportScriptError(*world, slot); });
    if (!sc->addCode(bot)) {
        // The line, when the engine knows it, as the run-time report gives it.
        const ScriptError& e = sc->error();
        const std::string line = e.line > 0 ? "Line " + std::to_string(e.line) + ": " : "";
        if (w.platform)
            w.platform->messageBox("Robot." + std::to_string(Index) + ": " + line +
                                       robotText(e.description, RobotTextLimits::maxLine),
                                   "Robot Load Error");
        working = false;
    } else {
        working = true;
    }
}

}  // namespace gorvik
