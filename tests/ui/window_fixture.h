// The main window on a World with test doubles: robots whose programs are
// C++ functions, recorded message boxes, a scripted file dialog and a MIDI
// port that keeps what it is sent.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/cmdlg.h"
#include "engine/world.h"
#include "robot/robot.h"
#include "robot/robot_interface.h"
#include "sound/midi.h"
#include "support/fakes.h"
#include "support/temp_folder.h"
#include "ui/main_form.h"

namespace gorvik::test {

struct Box {
    std::string text, title;
    bool operator==(const Box&) const = default;
};

// Answers each file dialog with the next scripted reply; none cancels.
struct ScriptedChooser : FileChooser {
    std::vector<std::optional<std::string>> replies;
    std::vector<FileRequest> requests;
    bool choose(const FileRequest& request, std::string& chosen) override {
        requests.push_back(request);
        std::optional<std::string> reply;
        if (!replies.empty()) {
            reply = replies.front();
            replies.erase(replies.begin());
        }
        if (!reply) return false;
        chosen = *reply;
        return true;
    }
};

struct FakeMidiOut : MidiOut {
    bool available = true;
    int opens = 0, closes = 0;
    std::vector<uint32_t> sent;
    bool open() override {
        ++opens;
        return available;
    }
    void close() override { ++closes; }
    void send(uint32_t packed) override { sent.push_back(packed); }
};

// Runs `action` as soon as the event loop runs (to answer a modal dialog).
inline void soon(std::function<void()> action) { QTimer::singleShot(0, qApp, std::move(action)); }

// The modal dialog now open, of type T.
template <typename T>
T* openModal() {
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

struct WindowTest : ::testing::Test {
    TempFolder dir;
    World w;
    FakeHostTable hosts;
    ScriptedChooser chooser;
    Cmdlg dialogs{&chooser};
    FakeMidiOut midiOut;
    MidiLib midi{&midiOut};
    std::vector<Box> boxes;
    std::unique_ptr<MainForm> form;

    WindowTest() {
        w.folder = dir.str();
        w.hosts = &hosts;
        w.midi = &midi;
        form = std::make_unique<MainForm>(w, dialogs, &midi);
        form->setMessageHandler([this](const std::string& t, const std::string& title) { boxes.push_back({t, title}); });
        form->setClock([] { return 36000.0; });
        // Tests run the timers' work by hand.
        form->rateTimer()->stop();
        form->tickTimer()->stop();
        form->applySettingsToSurface();
    }
    ~WindowTest() override {
        form.reset();
        w.platform = nullptr;
    }

    // A robot with an empty program in the next slot.
    int add(const std::string& name = "", int team = -1) {
        const int slot = w.robotCount;
        w.teamOf[slot] = team;
        w.robots[slot] = std::make_unique<Robot>(w);
        w.robots[slot]->loadrobot("", "vbr");
        if (!name.empty()) w.robots[slot]->interface->setName(name);
        return slot;
    }
    Robot& robot(int slot) { return *w.robots[slot]; }
    FakeHost& host(int slot) { return *hosts.at(slot); }
    void onCore(int slot, std::function<void()> f) {
        host(slot).routines["core"] = [f](std::span<const Value>) {
            f();
            return Value();
        };
    }
    std::string status() const { return form->statusLabel()->text().toStdString(); }

    // Run by robot 0's program every turn of a match of twoRobots(); a
    // watcher that returns true is done.
    std::vector<std::function<bool()>> watchers;
    void watch(std::function<bool()> f) { watchers.push_back(std::move(f)); }
    // Alpha and Beta; Alpha's program runs the watchers.
    void twoRobots() {
        add("Alpha");
        add("Beta");
        onCore(0, [this] {
            for (auto& f : watchers)
                if (f && f()) f = nullptr;
        });
    }
};

}  // namespace gorvik::test
