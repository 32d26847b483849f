#include "viewer/player.h"

#include <cmath>

namespace gorvik::view {

Player::Player(const std::string& path, QObject* parent) : QObject(parent), reader_(path) {
    clock_.start();
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Player::step);
}

void Player::setRecording(const std::string& path) {
    timer_.stop();
    stopped_ = true;
    reader_ = rec::Reader(path);
}

double Player::elapsed() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e9 - pacer_.startTime(); }

void Player::play() {
    reader_.rewind();
    stopped_ = false;
    frames_ = 0;
    pacer_.start(static_cast<double>(clock_.nsecsElapsed()) / 1e9);
    timer_.start(0);
}

void Player::step() {
    if (stopped_) return;
    if (!reader_.next(record_)) {
        // No end record (an interrupted match) or a cut record: stop here
        // and leave the last complete frame on the view.
        stopped_ = true;
        emit finished();
        return;
    }
    view_.show(record_);
    if (!record_.end) {
        ++frames_;
        emit frameShown();
    }
    if (!record_.text.empty()) emit textAdded(QString::fromLatin1(record_.text.data(), record_.text.size()));
    if (record_.end) {
        stopped_ = true;
        emit finished();
        return;
    }
    const double wait = pacer_.afterFrame(static_cast<double>(clock_.nsecsElapsed()) / 1e9);
    timer_.start(static_cast<int>(std::ceil(wait * 1000)));
}

}  // namespace gorvik::view
