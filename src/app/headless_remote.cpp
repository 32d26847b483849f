#include "app/headless_remote.h"

#include <QCoreApplication>

#include "app/headless.h"
#include "audience/audience_server.h"
#include "engine/world.h"
#include "remote/commands.h"
#include "remote/link_server.h"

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
    link_ = std::make_unique<RemoteLink>(*commands_);
    // Another program serving the same folder keeps the channel; this run
    // goes on without it.
    linkServer_ = std::make_unique<LinkServer>(*link_);
    linkServer_->listen(w.folder);
    if (o.listen && o.port != 0) {
        audience_ = std::make_unique<AudienceServer>(w);
        audience_->setCommandSink([this](const std::string& line) { link_->setText(line); });
        if (audience_->listen(static_cast<quint16>(o.port)))
            err << "gorvik: serving the audience on port " << audience_->port() << "\n";
        else
            err << "gorvik: cannot serve the audience on port " << o.port << ": " << audience_->errorString()
                << "; playing without an audience\n";
    }
}

HeadlessRemote::~HeadlessRemote() = default;

void HeadlessRemote::pump() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPump_ < std::chrono::milliseconds(1)) return;
    lastPump_ = now;
    QCoreApplication::processEvents();
}

void HeadlessRemote::audienceSend(int slot, const std::string& text) {
    if (audience_) audience_->send(slot, text);
}

void HeadlessRemote::setCommandText(const std::string& text) { link_->setText(text); }

int HeadlessRemote::rosterSize() const { return commands_->roster; }

}  // namespace gorvik
