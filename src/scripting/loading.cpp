// Loading a robot's program into its slot's script host, and the report of a
// program's first run-time error.
#include <algorithm>
#include <cctype>

#include "engine/match_log.h"
#include "engine/platform.h"
#include "engine/world.h"
#include "robot/robot.h"
#include "scripting/host_table.h"
#include "scripting/loading.h"
#include "scripting/robot_interface.h"
#include "scripting/robot_text.h"

namespace gorvik {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

bool chooseCLike(const std::string& text, const std::string& ext) {
    if (ext == "vbs" || ext == "vbr") return false;
    if (ext == "js" || ext == "jsr") return true;
    const std::string l = lower(text);
    return l.find("end sub") == std::string::npos && l.find("end function") == std::string::npos;
}

std::string replaceEndif(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size();) {
        if (i + 5 <= text.size() && lower(text.substr(i, 5)) == "endif") {
            out += "end if";
            i += 5;
        } else {
            out += text[i++];
        }
    }
    return out;
}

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

void Robot::loadrobot(std::string bot, const std::string& ext) {
    working = true;
    Index = w.robotCount;
    if (Index > 0 && w.hosts) w.hosts->create(Index);  // exists already: ignored
    sc = w.hosts ? w.hosts->host(Index) : nullptr;
    CLike = chooseCLike(bot, ext);
    if (w.hosts) w.hosts->setLanguage(Index, CLike ? "JScript" : "VBScript");
    if (!CLike) bot = replaceEndif(bot);
    interface = std::make_unique<RobotInterface>(w, *this);
    if (!sc) return;
    World* world = &w;
    const int slot = Index;
    sc->setErrorHandler([world, slot] { reportScriptError(*world, slot); });
    if (!sc->addCode(bot)) {
        if (w.platform)
            w.platform->messageBox("Robot." + std::to_string(Index) + ": " +
                                       robotText(sc->error().description, RobotTextLimits::maxLine),
                                   "Robot Load Error");
        working = false;
    } else {
        working = true;
    }
}

}  // namespace gorvik
