// The remote command channel: one text, the link, that outside programs and
// audience clients set; every change of it is read as one command. The same
// text carries the match results out at the end of a match.
//
// No Qt Widgets here: the window and the headless runner each give the
// commands a CommandHost and own one RemoteLink.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace gorvik {

struct World;

// Case-insensitive prefix test (ASCII letters). On a match the prefix is
// removed from the front of `text` and the result is true; otherwise `text`
// is left as it was.
bool takePrefix(std::string& text, std::string_view prefix);

// ASCII upper case; every other byte unchanged, so lengths stay equal.
std::string upperCase(std::string_view text);

// The value of the leading numeric part of `text` (sign, digits, a decimal
// point, an exponent), blanks anywhere inside skipped; 0 when there is none.
// Empty when the number is too large to be a finite double.
std::optional<double> leadingNumber(std::string_view text);

// `text` converted as a whole to a 32-bit integer: blanks around it allowed,
// a fraction rounds to the nearest integer (halves to even). Empty when the
// text is not one number or lies outside the 32-bit range.
std::optional<int32_t> wholeNumber(std::string_view text);

// What the commands act on. The defaults work on the World alone (what the
// headless runner needs); the window overrides what has a window side.
class CommandHost {
public:
    explicit CommandHost(World& w) : w_(w) {}
    virtual ~CommandHost() = default;

    World& world() { return w_; }

    // "ADDROBOT ": teamOf of the next slot is already set. Default:
    // addRobotFromFile. Returns whether a robot was added.
    virtual bool addRobot(const std::string& path);
    // "ARENA ": the size, already brought into minArenaSide..maxArenaSide.
    // Default: both sides of the World's arena. The window also sets its
    // surface's extent.
    virtual void setArena(int32_t size);
    // "ENDMATCH": the "end match" button. Default: its action on the World.
    virtual void endMatch();
    // "BEGINMATCH": default sets beginMatchRequested, which the window's
    // 45 ms timer takes up.
    virtual void beginMatch();
    // "MINIMIZE": the window minimises itself (animation is switched off by
    // the command itself). Default: nothing.
    virtual void minimise() {}
    // "EXIT": the program ends at once, without saving its settings.
    // Default: the engine's loops unwind and the platform ends the program.
    virtual void exitProgram();
    // "STEP": while a match is paused, one turn. Default (no window): refused.
    virtual void step();
    // A command that was refused, in a line for the operator. Default: the
    // status label.
    virtual void report(const std::string& text);

protected:
    World& w_;
};

// The link text and its command table. Setting a text that differs from
// the current one announces it to the listeners and runs it as a command.
class RemoteLink {
public:
    using Listener = std::function<void(const std::string& text)>;

    explicit RemoteLink(CommandHost& host);
    RemoteLink(const RemoteLink&) = delete;
    RemoteLink& operator=(const RemoteLink&) = delete;

    // `listener` hears every new text of the link, in the order the
    // listeners were added, before the text runs as a command. The number
    // returned takes the listener off again; a listener must be taken off
    // before it goes away, unless it lives no longer than the link.
    int addListener(Listener listener);
    void removeListener(int id);

    const std::string& text() const { return text_; }
    // The link's new text: when it differs from the current one, the text
    // changes, listeners hear of it, and the text is run as a command.
    void setText(const std::string& text);
    // Runs `text` as a command without touching the link (the table itself).
    void runCommand(const std::string& text);
    // Whether a command is running (nested calls included). What it has to
    // say goes to the status line and the terminal, never into a window that
    // waits on the operator: the peer that sent it could stack them.
    bool running() const { return running_ > 0; }

    // The team of the next "ADDROBOT " plus 1; empty until "SETTEAM ".
    const std::optional<double>& pendingTeam() const { return pendingTeam_; }

    static constexpr size_t maxPath = 4096;

private:
    CommandHost& host_;
    std::map<int, Listener> listeners_;
    int nextListener_ = 0;
    std::string text_;
    std::optional<double> pendingTeam_;
    int running_ = 0;
};

}  // namespace gorvik
