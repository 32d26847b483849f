#include "viewer/player.h"

#include <algorithm>
#include <cmath>

namespace gorvik::view {

Player::Player(const std::string& path, QObject* parent, int64_t keySpacing)
    : QObject(parent), reader_(path), keySpacing_(std::max<int64_t>(1, keySpacing)) {
    clock_.start();
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Player::step);
    if (!path.empty()) scan();
}

void Player::setRecording(const std::string& path) {
    timer_.stop();
    stopped_ = true;
    paused_ = false;
    reader_ = rec::Reader(path);
    scan();
    view_.reset();
    emit positionChanged();
}

void Player::scan() {
    // One pass over the whole file: the frame table and the key frames.
    frameInfo_.clear();
    keys_.clear();
    gameStarts_.clear();
    deaths_.clear();
    log_.clear();
    rec::Reader reader = reader_;
    reader.rewind();
    ReplayView view;
    keys_.push_back({reader, view, 0});
    int32_t game = 0, turn = 0;
    bool between = true;  // before the first game, or after a frame without robots
    int robots = 0;       // in the frame before
    rec::Record r;
    while (reader.next(r)) {
        log_ += r.text;
        if (r.end) break;
        view.show(r);
        if (between && r.robotCount > 0) {
            ++game;
            turn = 0;
            between = false;
            gameStarts_.push_back(frameCount() + 1);
        } else if (game > 0 && r.robotCount > 0 && r.robotCount < robots) {
            deaths_.push_back(frameCount() + 1);
        }
        robots = r.robotCount;
        ++turn;
        if (r.robotCount == 0) between = true;
        frameInfo_.push_back({log_.size(), game, turn});
        if (frameCount() % keySpacing_ == 0) keys_.push_back({reader, view, frameCount()});
    }
    position_ = 0;
}

int64_t Player::positionOf(int game, int32_t turn) const {
    if (game < 1 || static_cast<size_t>(game) > gameStarts_.size()) return -1;
    const int64_t first = gameStarts_[static_cast<size_t>(game) - 1];
    const int64_t end = static_cast<size_t>(game) < gameStarts_.size() ? gameStarts_[static_cast<size_t>(game)] - 1 : frameCount();
    // Frames of one game count its turns from 1 without a gap.
    return std::clamp<int64_t>(first + std::max<int32_t>(turn, 1) - 1, first, std::max(first, end));
}

double Player::elapsed() const { return now() - started_; }

int Player::game() const { return position_ > 0 ? frameInfo_[position_ - 1].game : 0; }
int Player::turn() const { return position_ > 0 ? frameInfo_[position_ - 1].turn : 0; }

std::string Player::textSoFar(size_t atMost) const {
    // The text of the frames shown, and of an end record once it was read.
    size_t end = position_ > 0 ? frameInfo_[position_ - 1].textEnd : 0;
    if (stopped_ && reader_.stop() == rec::Reader::Stop::endRecord && position_ == frameCount()) end = log_.size();
    const size_t from = end > atMost ? end - atMost : 0;
    return log_.substr(from, end - from);
}

void Player::restartPacing() {
    base_ = 0;
    realBase_ = now();
    pacer_.start(playTime());
}

void Player::play() {
    reader_.rewind();
    view_.reset();
    stopped_ = false;
    paused_ = false;
    frames_ = 0;
    position_ = 0;
    started_ = now();
    restartPacing();
    timer_.start(0);
}

void Player::pause() {
    if (stopped_ || paused_) return;
    paused_ = true;
    timer_.stop();
}

void Player::resume() {
    if (stopped_) {
        // Ended or never started: from the start, or from where a seek left it.
        if (position_ >= frameCount()) {
            play();
            return;
        }
        stopped_ = false;
        started_ = now();
    }
    paused_ = false;
    restartPacing();
    timer_.start(0);
}

void Player::seek(int64_t position) {
    position = std::clamp<int64_t>(position, 0, frameCount());
    // The last key frame at or before the position, then forward from it.
    auto key = std::upper_bound(keys_.begin(), keys_.end(), position,
                                [](int64_t p, const KeyFrame& k) { return p < k.position; });
    if (key != keys_.begin()) --key;
    // Going on from where the view already is, when that is nearer.
    if (position < position_ || position_ < key->position) {
        reader_ = key->reader;
        view_ = key->view;
        position_ = key->position;
    }
    while (position_ < position && reader_.next(record_) && !record_.end) {
        view_.show(record_);
        ++position_;
    }
    if (position_ >= frameCount()) {
        timer_.stop();
        stopped_ = true;
    } else if (stopped_) {
        // A seek after the end: the next resume goes on from here.
        paused_ = false;
    }
    if (!stopped_ && !paused_) restartPacing();
    emit positionChanged();
    emit frameShown();
}

void Player::stepOne() {
    if (!stopped_) pause();
    seek(position_ + 1);
}

void Player::setSpeed(double speed) {
    speed = std::clamp(speed, minSpeed, maxSpeed);
    // The schedule so far stays: only time from now on runs at the new rate.
    base_ = playTime();
    realBase_ = now();
    speed_ = speed;
}

void Player::step() {
    if (stopped_ || paused_) return;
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
        ++position_;
        emit frameShown();
    }
    if (!record_.text.empty()) emit textAdded(QString::fromLatin1(record_.text.data(), record_.text.size()));
    if (record_.end) {
        stopped_ = true;
        emit finished();
        return;
    }
    const double wait = pacer_.afterFrame(playTime()) / speed_;
    timer_.start(static_cast<int>(std::ceil(wait * 1000)));
}

}  // namespace gorvik::view
