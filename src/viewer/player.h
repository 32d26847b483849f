// Playback of a recording: reads one record per frame, draws it on the
// replay view and waits by the pacing rule with a precise single-shot timer,
// so the event loop runs freely between frames and an idle playback costs
// next to no processor time.
//
// Positions count frames shown: position p is the picture after the first p
// frames of the file. Opening a recording reads it through once and keeps a
// key frame (the reader and the view as they were) every keyFrameSpacing
// frames, so a seek to any position, backwards too, redraws at most that
// many frames from the key frame before it and ends on exactly the picture
// that playing from the start would have left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include "recording/reader.h"
#include "viewer/pacing.h"
#include "viewer/replay_view.h"

namespace gorvik::view {

constexpr double minSpeed = 0.25, maxSpeed = 8.0;
constexpr int64_t keyFrameSpacing = 512;

class Player : public QObject {
    Q_OBJECT
public:
    explicit Player(const std::string& path = "", QObject* parent = nullptr,
                    int64_t keySpacing = keyFrameSpacing);
    // The recording to play from now on; a running playback ends.
    void setRecording(const std::string& path);

    // Starts from the first byte of the file; a running playback ends with it.
    void play();
    // Holds the playback where it is / goes on from there (from the start
    // when it had ended).
    void pause();
    void resume();
    // Shows the picture at `position` (clamped to 0..frameCount()); a
    // running playback goes on from there.
    void seek(int64_t position);
    // Holds the playback and shows the next frame.
    void stepOne();
    // Playback speed, 1 = 54.6 frames a second; clamped to 1/4..8.
    void setSpeed(double speed);
    double speed() const { return speed_; }

    bool stopped() const { return stopped_; }
    bool paused() const { return paused_; }
    // Seconds since playback started, on the monotonic clock.
    double elapsed() const;
    int64_t framesShown() const { return frames_; }
    int64_t position() const { return position_; }
    int64_t frameCount() const { return static_cast<int64_t>(frameInfo_.size()); }
    // Game (1-based) and turn within it of the frame last shown; 0 before any.
    int game() const;
    int turn() const;
    // The position that shows turn `turn` of game `game` (the game's last
    // frame when it has fewer turns); -1 when there is no such game.
    int64_t positionOf(int game, int32_t turn) const;
    // The positions that show each game's first frame, in order.
    const std::vector<int64_t>& gameStarts() const { return gameStarts_; }
    // The positions that show a frame with fewer robots than the frame
    // before it in the same game: a robot died (or was removed) there.
    const std::vector<int64_t>& deaths() const { return deaths_; }
    // The recording's log text up to the current position (Latin-1).
    std::string textSoFar(size_t atMost = SIZE_MAX) const;
    const ReplayView& view() const { return view_; }
    rec::Reader::Stop stop() const { return reader_.stop(); }

signals:
    void frameShown();                    // the arena picture changed
    void textAdded(const QString& text);  // a record's text, decoded
    void finished();                      // the end record, or the end of the data
    void positionChanged();               // a seek: picture, position and text start over

private:
    struct FrameInfo {
        size_t textEnd;  // bytes of log text up to and with this frame
        int32_t game, turn;
    };
    struct KeyFrame {
        rec::Reader reader;  // positioned after frame `position`
        ReplayView view;     // the picture after that frame
        int64_t position;
    };
    void scan();
    void step();
    double now() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e9; }
    // Playback time: real time scaled by the speed since the last change.
    double playTime() const { return base_ + (now() - realBase_) * speed_; }
    void restartPacing();

    rec::Reader reader_;
    rec::Record record_;
    ReplayView view_;
    Pacer pacer_;
    QElapsedTimer clock_;
    QTimer timer_;
    bool stopped_ = true, paused_ = false;
    int64_t frames_ = 0, position_ = 0;
    double speed_ = 1.0, base_ = 0, realBase_ = 0, started_ = 0;
    std::vector<FrameInfo> frameInfo_;
    std::vector<KeyFrame> keys_;
    std::vector<int64_t> gameStarts_, deaths_;
    int64_t keySpacing_;
    std::string log_;
};

}  // namespace gorvik::view
