// A small arena for engine tests: a World wired to the test doubles, with
// robots whose programs are C++ functions.
#pragma once

#include <string>

#include "engine/match.h"
#include "engine/world.h"
#include "robot/robot.h"
#include "scripting/robot_interface.h"
#include "support/fakes.h"

namespace gorvik::test {

struct Arena {
    World w;
    TestPlatform platform;
    FakeHostTable hosts;
    RecordingSurface surface;

    explicit Arena(bool draw = false) {
        w.platform = &platform;
        w.hosts = &hosts;
        if (draw) w.surface = &surface;
        w.animDelay = draw ? 0 : -1;
    }

    // Adds a robot with an empty program in the next slot; returns its slot.
    int add(const std::string& name = "", int team = -1) {
        const int slot = w.robotCount;
        w.teamOf[slot] = team;
        w.robots[slot] = std::make_unique<Robot>(w);
        w.robots[slot]->loadrobot("", "vbr");
        if (!name.empty()) robot(slot).interface->setName(name);
        return slot;
    }
    Robot& robot(int slot) { return *w.robots[slot]; }
    RobotInterface& rba(int slot) { return *w.robots[slot]->interface; }
    FakeHost& host(int slot) { return *hosts.at(slot); }
    // Sets the program's routine `name` (lower case) of the robot in `slot`.
    void routine(int slot, const std::string& name, FakeHost::Routine f) { host(slot).routines[name] = std::move(f); }
    void onCore(int slot, std::function<void(RobotInterface&)> f) {
        RobotInterface* in = &rba(slot);
        routine(slot, "core", [in, f](std::span<const Value>) {
            f(*in);
            return Value();
        });
    }
};

}  // namespace gorvik::test
