// A small arena for engine tests: a World wired to the test doubles, with
// robots whose programs are C++ functions.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/numeric.h"
#include "display/drawing.h"
#include "engine/match.h"
#include "engine/world.h"
#include "recording/writer.h"
#include "robot/robot.h"
#include "robot/robot_interface.h"
#include "sound/match_sound.h"
#include "sound/midi.h"
#include "support/fakes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace gorvik::test {

struct Arena {
    World w;
    // The match drawn, recorded and sounded as the program does it.
    ArenaDrawing drawing{w};
    MatchRecorder recorder{w};
    MatchSound sound{w};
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

    // Starts a game by hand, as runGame does but without placement by chance:
    // every rostered robot reset and alive, the turn order by slot.
    void beginGame() {
        w.gameRobots = w.robotCount;
        w.inGame = true;
        for (int p = 0; p < w.robotCount; ++p) {
            w.turnOrder[p] = p;
            robot(p).TIndex = p;
        }
        w.turnCounter = 0;
        w.missileCount = 0;
        for (int p = 0; p < w.robotCount; ++p) robot(p).reset();
        w.robotsLeft = w.robotCount;
        w.gameRunning = true;
    }
    // Puts a robot at integer arena coordinates with all three headings `aim`.
    void put(int slot, int32_t ax, int32_t ay, int32_t aim = 0) {
        Robot& r = robot(slot);
        r.ax = ax;
        r.ay = ay;
        r.x = clampToInt32(int64_t{ax} * 65536);
        r.y = clampToInt32(int64_t{ay} * 65536);
        r.bodyaim = r.gunaim = r.radaraim = aim;
    }
};

// A MIDI port that keeps every message sent to it.
struct RecordingMidiOut : MidiOut {
    std::vector<uint32_t> sent;
    bool open() override { return true; }
    void close() override {}
    void send(uint32_t packed) override { sent.push_back(packed); }
    static uint32_t noteOn(int channel, int note, int velocity) {
        return (0x90u | static_cast<uint32_t>(channel)) | (static_cast<uint32_t>(note) << 8) |
               (static_cast<uint32_t>(velocity) << 16);
    }
};

}  // namespace gorvik::test
