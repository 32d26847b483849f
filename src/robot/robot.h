// One contestant: its physical state, what its sensors found this turn, its
// standing in the match, and the handles to its program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace gorvik {

struct World;
class RobotInterface;
class ScriptHost;
struct Value;

class Robot {
public:
    explicit Robot(World& world);
    ~Robot();

    // Fields in declaration order.
    int32_t score = 0;
    int32_t TIndex = 0;
    int32_t Index = 0;
    int32_t x = 0;  // 16.16
    int32_t y = 0;  // 16.16
    bool working = false;
    double shields = 0.0;
    double energy = 0.0;
    int32_t bodyaim = 0;
    int32_t gunaim = 0;
    int32_t radaraim = 0;
    int32_t px = 0;
    int32_t py = 0;
    int32_t pbodyaim = 0;
    int32_t pgunaim = 0;
    int32_t pradaraim = 0;
    int32_t stall = 0;
    int32_t gunheat = 0;
    double speed = 0.0;
    std::unique_ptr<RobotInterface> interface;
    int32_t ax = 0;
    int32_t ay = 0;
    ScriptHost* sc = nullptr;
    int32_t cldaim = 0;
    double cldenergy = 0.0;
    int32_t cldid = 0;
    bool cldrobot = false;
    bool cldmissile = false;
    bool dtcrobot = false;
    double dtcenergy = 0.0;
    int32_t dtcid = 0;
    double dtcx = 0.0;
    double dtcy = 0.0;
    bool dead = false;
    double scandist = 0.0;

    // Operations.
    double nearest() const;
    int32_t nearestx() const;
    void reset();
    void Init();
    void kill();
    void energyshield();
    void Core();
    void loadrobot(std::string bot, const std::string& ext);
    // The program anew between games, in the robot's own slot: its globals
    // start over, its standing in the match stays.
    void reloadProgram(std::string bot, const std::string& ext);
    void installProgram(std::string bot, const std::string& ext, bool newSlot);
    // The file the program came from (empty: none).
    std::string file;

    // The robot's name as its interface gives it.
    const std::string& name() const;
    // Runs a routine of the robot's program; every failure is the caller's to ignore.
    bool run(std::string_view routine);

    // Steps of Core, public for tests.
    void scan();
    void collide();
    void die();

    World& w;
};

// Shared geometry helpers. The small integer ones are inline: the radar and
// the collision pass call them for every pair of robots on every turn.

// (angle + 36000) mod 360, in 0..359 for every 32-bit angle.
inline int32_t wrappedAngle(int32_t angle) {
    const int32_t r = static_cast<int32_t>((int64_t{angle} + 36000) % 360);
    return r < 0 ? r + 360 : r;
}
inline void wrapAngle(int32_t& angle) { angle = wrappedAngle(angle); }
double vectorAngle(double dx, double dy);
double robotDistance(const World& w, int i, int j);
double arcSin(double v);
// Square of a difference of arena coordinates; saturates rather than
// overflowing on absurd arenas.
inline int32_t square(int32_t v) {
    const int64_t s = int64_t{v} * v;
    return s > 2147483647 ? 2147483647 : static_cast<int32_t>(s);
}
// Signed turn from `from` to `to`, tenths of a degree, -1800..1799.
inline int32_t angleDiff(int32_t from, int32_t to) {
    return static_cast<int32_t>(((int64_t{to} - from + 37800) % 3600) - 1800);
}

}  // namespace gorvik
