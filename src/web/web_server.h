// Spectators in a browser: an HTTP server that serves the page and its assets
// (compiled into the program, never read from a folder) and a WebSocket
// endpoint, "/live", that streams the match as it is played.
//
// The match's thread makes the messages; the connections are served from a
// thread of their own, so a crowd costs the match little. The match never
// waits for a spectator: a spectator whose unsent data passes a limit gets
// nothing more until it has caught up, and then the whole current state at
// once (frames in between are dropped). Nothing a browser sends acts
// on the game; it may send a few small messages (they are ignored), more or
// bigger ones close its connection.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/match_watcher.h"
#include "robot/robot_interface_drawing.h"
#include "web/http_request.h"
#include "web/web_options.h"

class QThread;

namespace gorvik {

struct World;

namespace web {

struct Limits {
    int maxSpectators = 200;
    // Frames go out at most this often (0: every frame, as recorded).
    int frameIntervalMs = 16;
    // A spectator with more than this many bytes unsent is behind.
    qint64 highWater = 256 * 1024;
    // ... and catches up once it is down to this many.
    qint64 lowWater = 16 * 1024;
    // The system's send buffer of each connection.
    int sendBuffer = 64 * 1024;
    // Messages from a browser: at most this size, and this many in a window
    // of `messageWindowMs`.
    qint64 maxIncomingBytes = 1024;
    int maxIncomingMessages = 16;
    int messageWindowMs = 10000;
    // An HTTP connection (not a WebSocket) is closed after this long.
    int httpTimeoutMs = 10000;
    // Request heads, and pages that may watch besides the server's own.
    HttpLimits http;
    std::vector<std::string> allowedOrigins;
    // The log of the game so far that a late spectator is given.
    int keptLogLines = 500;
    qint64 keptLogBytes = 128 * 1024;
};

class WebServer : public QObject, public MatchWatcher {
    Q_OBJECT
public:
    WebServer(World& w, Limits limits = {}, QObject* parent = nullptr);
    ~WebServer() override;

    // Listens on `address`:`port` (port 0: any free one); false with the
    // reason in `error`.
    bool listen(const std::string& address, quint16 port, std::string& error);
    quint16 port() const { return port_; }
    int spectators() const { return spectatorCount_; }
    // Spectators that are sent nothing until they have caught up.
    int spectatorsBehind() const;
    // Bytes waiting to be sent to all spectators together, as the
    // connections' thread last counted them (it counts after every send and
    // every write).
    qint64 pendingBytes() const { return pendingBytes_; }
    // Frames recorded and frames sent (to anyone) so far; flushes so far.
    int64_t framesRecorded() const { return framesRecorded_; }
    int64_t framesSent() const { return framesSent_; }
    int64_t flushes() const { return flushes_; }
    // Lets what waits for the spectators go out (the match is over and the
    // program is about to end), for at most `ms` milliseconds.
    void drain(int ms);
    // The state message a spectator gets first.
    QByteArray stateMessage() const;

    // MatchWatcher
    void recorded(const std::vector<uint8_t>& record) override;
    void logged(const std::string& text) override;
    void blast(int32_t x, int32_t y) override;
    void gameStarted() override;
    void gameEnded() override;
    // The robots' debug drawing of the turn just played (empty: the arena
    // shows none now), as a "draw" message with the drawing file's lines.
    void drawn(const std::vector<RobotDrawing>& turn);

private:
    class Stream;

    // A spectator came or left.
    void spectatorsChanged();
    // Sends what waits, then the current state to the spectators waiting
    // for it.
    void makeState();
    // Queues a message for every spectator; it goes out with the next flush.
    void sendText(const QByteArray& json);
    // Sends what is queued, then the latest frame: now if the last flush is
    // older than the frame interval, else when it has passed.
    void schedule();
    // Sends the queued messages (several as one "batch" message) and the
    // latest frame to every spectator.
    void flush();
    void announceSpectators();
    QByteArray robotsMessage() const;
    QByteArray standingsMessage() const;
    QByteArray gameMessage() const;

    World& w_;
    Limits limits_;
    std::unique_ptr<QThread> thread_;
    Stream* stream_ = nullptr;  // lives in thread_
    std::atomic<quint16> port_{0};
    std::atomic<int> spectatorCount_{0};
    std::atomic<bool> stateAsked_{false};
    std::atomic<qint64> pendingBytes_{0};
    std::atomic<int> keepingUp_{0};  // spectators that are not behind  // a makeState() is on its way

    // The latest record and the live robots it shows (slot and colours, in
    // slot order: entry i of the frame is robot liveRobots_[i]).
    QByteArray lastFrame_;
    std::vector<int32_t> frameRobots_;  // slot, body, gun, radar colour per entry
    std::vector<int32_t> sentRobots_;
    bool frameDirty_ = false;
    std::vector<QByteArray> outbox_;  // messages for the next flush, in order
    bool ended_ = false;
    int64_t framesRecorded_ = 0, framesSent_ = 0, flushes_ = 0;
    QElapsedTimer sinceFrame_;
    QTimer frameTimer_;
    QTimer countTimer_;
    int announcedCount_ = -1;

    std::vector<QByteArray> log_;  // the game's log so far, as JSON strings
    qint64 logBytes_ = 0;
    QByteArray standings_;
};

// Starts the server of `o` (none when its port is 0) and makes it the match's
// watcher; reports on `err` where it serves, or why it cannot (the match
// then goes on without it).
std::unique_ptr<WebServer> startWebServer(World& w, const WebOptions& o, std::ostream& err);

}  // namespace web
}  // namespace gorvik
