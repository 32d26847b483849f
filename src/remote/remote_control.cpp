#include "remote/remote_control.h"

#include "engine/world.h"

namespace gorvik {

RemoteControl::RemoteControl(World& w, CommandHost& commands)
    : link(commands), channel(link), audience(w), w_(w) {
    audience.setCommandSink([this](const std::string& line) { link.setText(line); });
}

RemoteControl::~RemoteControl() = default;

bool RemoteControl::startChannel(std::string* error) { return channel.listen(w_.folder, error); }

bool RemoteControl::startListener(quint16 port) { return audience.listen(port); }

}  // namespace gorvik
