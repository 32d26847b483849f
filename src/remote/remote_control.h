// The audience server and the remote command channel of one arena program,
// wired together: every audience line goes to the link (unless "Block telnet
// cmds" is on), every change of the link runs through the command table of
// the host. The window and the headless runner each own one and route
// Platform::audienceSend and Platform::setCommandText to it.
#pragma once

#include <string>

#include "audience/audience_server.h"
#include "remote/commands.h"
#include "remote/link_server.h"

namespace gorvik {

class RemoteControl {
public:
    RemoteControl(World& w, CommandHost& commands);
    ~RemoteControl();
    RemoteControl(const RemoteControl&) = delete;
    RemoteControl& operator=(const RemoteControl&) = delete;

    // The local channel for the program's folder; false (the program goes on
    // without it) when another program serves that folder.
    bool startChannel(std::string* error = nullptr);
    // The audience listener on all interfaces; false when the port is taken.
    bool startListener(quint16 port = AudienceServer::defaultPort);

    // Platform::audienceSend and Platform::setCommandText.
    void audienceSend(int slot, const std::string& text) { audience.send(slot, text); }
    void setCommandText(const std::string& text) { link.setText(text); }

    RemoteLink link;
    LinkServer channel;
    AudienceServer audience;

private:
    World& w_;
};

}  // namespace gorvik
