// Playback of a recording: reads one record per frame, draws it on the arena
// view and waits by the pacing rule with a precise single-shot timer, so the
// event loop runs freely between frames and an idle playback costs next to
// no processor time.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include "recording/reader.h"
#include "viewer/arena_view.h"
#include "viewer/pacing.h"

namespace gorvik::view {

class Player : public QObject {
    Q_OBJECT
public:
    explicit Player(const std::string& path = "", QObject* parent = nullptr);
    // The recording to play from now on; a running playback ends.
    void setRecording(const std::string& path);

    // Starts from the first byte of the file; a running playback ends with it.
    void play();
    bool stopped() const { return stopped_; }
    // Seconds since playback started, on the monotonic clock.
    double elapsed() const;
    int64_t framesShown() const { return frames_; }
    const ArenaView& view() const { return view_; }
    rec::Reader::Stop stop() const { return reader_.stop(); }

signals:
    void frameShown();             // the arena picture changed
    void textAdded(const QString& text);  // a record's text, decoded
    void finished();               // the end record, or the end of the data

private:
    void step();

    rec::Reader reader_;
    rec::Record record_;
    ArenaView view_;
    Pacer pacer_;
    QElapsedTimer clock_;
    QTimer timer_;
    bool stopped_ = true;
    int64_t frames_ = 0;
};

}  // namespace gorvik::view
