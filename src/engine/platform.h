// Everything the match engine asks of the world outside it. Implemented by the
// window, by the headless runner and by test doubles. No Qt here.
#pragma once

#include <string>

namespace gorvik {

class Platform {
public:
    virtual ~Platform() = default;

    // Let the event queue run once (timers, buttons, network).
    virtual void yield() {}
    // The game loop's wait after each turn (and on every pass while the game
    // is paused): `yields` turns to the event queue, 1 in fast animation and
    // animDelay + 1 in slow animation. A window may wait on its event loop
    // for as long as those yields take instead of spinning through them.
    virtual void waitAfterTurn(int yields) {
        for (int k = 0; k < yields; ++k) yield();
    }
    // A modal message box with an OK button; returns when it is closed.
    virtual void messageBox(const std::string& text, const std::string& title) = 0;
    // The main window's status label (Label2) and turns-per-second label (Label1).
    virtual void setStatus(const std::string&) {}
    virtual void setTurnsPerSecond(const std::string&) {}
    // The results window: show it (not modal) and refresh its list.
    virtual void showResults() {}
    virtual void fillResults() {}
    virtual bool minimised() const { return false; }
    // The pause button's action.
    virtual void pause() {}
    // End the program (the engine unwinds its loops after this returns).
    virtual void endProgram() {}
    // Send one text (already ended by CR LF) on audience connection `slot`.
    virtual void audienceSend(int /*slot*/, const std::string& /*text*/) {}
    // The hidden command text box through which outside programs read results.
    virtual void setCommandText(const std::string&) {}
    // Local time of day in seconds since midnight.
    virtual double secondsSinceMidnight() = 0;
    // A robot program's debugging line: shown in the status label, and the
    // match pauses (the headless runner prints it and goes on).
    virtual void debugPrint(const std::string& line) {
        setStatus(line);
        pause();
    }
    // Every log text as writeLog reports it (the headless runner echoes it).
    virtual void logLine(const std::string&) {}
};

}  // namespace gorvik
