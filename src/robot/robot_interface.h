// A robot program's view of its robot: eight settings the program writes,
// read-only sensors, actions and robot files. Added to the robot's script host
// under the name "rba" with all members global.
#pragma once

#include <cstdint>
#include <string>

#include "robot/robot_interface_drawing.h"
#include "scripting/script_object.h"

namespace gorvik {

class Robot;
class ScriptHost;
struct World;

class RobotInterface : public ScriptObject {
public:
    // Creation as loading does it: takes slot robotCount, resets the slot's
    // host, adds itself as "rba", raises robotCount and names itself "Robot".
    // The interface of the next slot of the roster (which grows by one).
    RobotInterface(World& world, Robot& robot);
    // The interface of a robot already in `slot` (the roster stays).
    RobotInterface(World& world, Robot& robot, int slot);

    // Program-writable settings.
    int32_t desiredspeed = 0;
    int32_t bodyturn = 0;
    int32_t gunturn = 0;
    int32_t radarturn = 0;
    int32_t radararc = 0;
    int32_t bodycolor = 0;
    int32_t guncolor = 0;
    int32_t radarcolor = 0;
    // Private state.
    int32_t slot = 0;
    ScriptHost* host = nullptr;
    Robot* robot = nullptr;
    std::string displayName;
    int32_t lastToldGamesLeft = 0;
    int32_t flagsTurn = 0;
    int32_t flagsValue = 0;
    // Debugging lines and message boxes shown in the current turn.
    int32_t shownTurn = -1;
    int32_t shownGamesLeft = -1;
    int32_t shownCount = 0;
    // Whether one more debugging line or message box may be shown this turn.
    bool mayShow();

    // The name is the program's text: cut and cleaned (robot_text.h).
    void setName(const std::string& s);
    int32_t flags();
    bool mayWriteFiles() const;

    // Actions.
    void fire(double nrg, double range);
    void doStall(int32_t i);
    void TransferEnergy(int32_t id, double amount);
    Value Request(int32_t id, const Value& param);
    bool isFriend(int32_t i) const;
    void TellAudience(const Value& a);
    void debugprint(const Value& a);
    void exec(const std::string& a);
    Value eval(const std::string& a);
    static double AngleOf(double x, double y);
    static double LengthOf(double x, double y);
    // Debug drawing (robot_interface_drawing.h): false past this turn's limits.
    bool draw(DrawShape shape);
    int32_t drawTurn = -1;
    int32_t drawGamesLeft = -1;
    int32_t drawnShapes = 0;
    int32_t drawnTexts = 0;

    // Robot files.
    // False (with the reason as the failure) when the disk failed the write.
    bool writefile(const std::string& fname, const std::string& text);
    bool appendfile(const std::string& fname, const std::string& text);
    std::string getfile(const std::string& fname) const;
    static bool fileNameAllowed(const std::string& fname);

    // ScriptObject.
    const std::vector<MemberInfo>& members() const override;
    bool get(int member, Value& out) override;
    Value::Type getScalar(int member, double& out) override;
    bool set(int member, const Value& v) override;
    bool call(int member, std::span<const Value> args, Value& result) override;
    std::string failureText() const override { return failure_; }

    World& w;

private:
    bool putFile(const std::string& fname, const std::string& text, bool append);

    std::string failure_;  // why the last call failed, when it can say
};

}  // namespace gorvik
