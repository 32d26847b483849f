// A World with test doubles, a command host that records what the commands
// ask of the window, and the link between them.
#pragma once

#include <QCoreApplication>
#include <memory>
#include <string>
#include <vector>

#include "remote/commands.h"
#include "support/arena.h"

namespace gorvik::test {

struct RecordingHost : CommandHost {
    using CommandHost::CommandHost;
    std::vector<std::string> calls;
    bool addRobot(const std::string& path) override {
        calls.push_back("add " + path + " team " + std::to_string(w_.teamOf[w_.robotCount]));
        return CommandHost::addRobot(path);
    }
    void setArena(int32_t size) override {
        calls.push_back("arena " + std::to_string(size));
        CommandHost::setArena(size);
    }
    void endMatch() override {
        calls.push_back("endmatch");
        CommandHost::endMatch();
    }
    void beginMatch() override {
        calls.push_back("beginmatch");
        CommandHost::beginMatch();
    }
    void minimise() override { calls.push_back("minimise"); }
    void exitProgram() override {
        calls.push_back("exit");
        CommandHost::exitProgram();
    }
    void report(const std::string& text) override { calls.push_back("report " + text); }
};

// The platform of a window: the results text goes into the link.
struct LinkPlatform : TestPlatform {
    RemoteLink* link = nullptr;
    void setCommandText(const std::string& s) override {
        TestPlatform::setCommandText(s);
        if (link) link->setText(s);
    }
    void yield() override {
        TestPlatform::yield();
        QCoreApplication::processEvents();
    }
};

struct LinkArena : Arena {
    LinkPlatform linkPlatform;
    RecordingHost host{w};
    RemoteLink link{host};
    TempFolder folder;
    LinkArena() {
        w.platform = &linkPlatform;
        linkPlatform.link = &link;
        w.folder = folder.str();
    }
};

}  // namespace gorvik::test
