// The audience server (--listen) and the remote command channel of a
// headless match: served from the match's yields.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace gorvik {

struct World;
struct HeadlessOptions;
class RemoteControl;
class HeadlessCommands;

class HeadlessRemote {
public:
    // `ended` is called when a remote EXIT stops the run.
    HeadlessRemote(World& w, const HeadlessOptions& o, std::ostream& err, std::function<void()> ended);
    ~HeadlessRemote();

    // Platform::yield: runs the event queue, at most once a millisecond.
    void pump();
    void audienceSend(int slot, const std::string& text);
    void setCommandText(const std::string& text);
    // The largest roster seen, robots added by remote commands included.
    int rosterSize() const;

private:
    World& w_;
    std::unique_ptr<HeadlessCommands> commands_;
    std::unique_ptr<RemoteControl> remote_;
    std::chrono::steady_clock::time_point lastPump_{};
};

}  // namespace gorvik
