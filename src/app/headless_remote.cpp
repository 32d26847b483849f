#include "app/headless_remote.h"

#include <QCoreApplication>

#include "app/headless.h"
#include "remote/remote_control.h"
#include "engine/world.h"

namespace gorvik {

// The commands without a window: one match per run, so BEGINMATCH has
// nothing to start; MINIMIZE only switches animation off (it is off); EXIT
// stops the match and ends the run.
class HeadlessCommands : public CommandHost {
public:
    HeadlessCommands(World& w, std::ostream& err, std::function<void()> ended)
        : CommandHost(w), err_(err), ended_(std::move(ended)) {}

    bool addRobot(const std::string& path) override {
        const bool added = CommandHost::addRobot(path);
        if (w_.robotCount > roster) roster = w_.robotCount;
        return added;
    }
    void beginMatch() override { report("BEGINMATCH: a headless run plays the one match it was started with"); }
    void exitProgram() override {
        if (w_.matchActive && w_.gamesLeft <= 0 && !w_.inGame) {
            // Every game has been played: the run is ending with its results.
            report("EXIT: the match is over; the run ends with it");
            return;
        }
        report("ended by a remote EXIT command");
        w_.quit = true;
        if (ended_) ended_();
    }
    void report(const std::string& text) override { err_ << "gorvik: " << text << "\n" << std::flush; }

    int roster = 0;

private:
    std::ostream& err_;
    std::function<void()> ended_;
};

HeadlessRemote::HeadlessRemote(World& w, const HeadlessOptions& o, std::ostream& err, std::function<void()> ended)
    : w_(w) {
    commands_ = std::make_unique<HeadlessCommands>(w, err, std::move(ended));
    remote_ = std::make_unique<RemoteControl>(w, *commands_);
    // Another program serving the same folder keeps the channel; this run
    // goes on without it.
    remote_->startChannel();
    if (o.listen && o.port != 0) {
        if (remote_->startListener(static_cast<quint16>(o.port)))
            err << "gorvik: serving the audience on port " << remote_->audience.port() << "\n";
        else
            err << "gorvik: cannot serve the audience on port " << o.port << ": "
                << remote_->audience.errorString() << "; playing without an audience\n";
    }
}

HeadlessRemote::~HeadlessRemote() = default;

void HeadlessRemote::pump() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPump_ < std::chrono::milliseconds(1)) return;
    lastPump_ = now;
    QCoreApplication::processEvents();
}

void HeadlessRemote::audienceSend(int slot, const std::string& text) { remote_->audienceSend(slot, text); }

void HeadlessRemote::setCommandText(const std::string& text) { remote_->setCommandText(text); }

int HeadlessRemote::rosterSize() const { return commands_->roster; }

}  // namespace gorvik
