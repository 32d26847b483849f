#include "web/web_server.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <functional>

#include "engine/world.h"
#include "recording/console_sidecar.h"
#include "robot/robot.h"
#include "robot/robot_interface.h"
#include "web/http_request.h"
#include "web/page.h"
#include "web/websocket_frames.h"

namespace gorvik::web {

namespace {

QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// Game text is Latin-1; the page wants Unicode.
QString text(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

constexpr uint16_t closeGoingAway = 1001;
constexpr uint16_t closePolicy = 1008;

// Accepts connections itself so that it can count them and bound what the
// system buffers for each.
class Listener : public QTcpServer {
public:
    std::function<void(QTcpSocket*)> arrived;
    int maxOpen = 0, sendBuffer = 0;
    int open = 0;

protected:
    void incomingConnection(qintptr handle) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            ::close(static_cast<int>(handle));
            return;
        }
        if (open >= maxOpen) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        ++open;
        // The system's buffer for a connection that does not read is
        // bounded too (it would otherwise grow to megabytes per spectator).
        if (sendBuffer > 0) socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, sendBuffer);
        QObject::connect(socket, &QObject::destroyed, this, [this] { --open; });
        arrived(socket);
    }
};

}  // namespace

// The connections: HTTP requests, the spectators' WebSockets and everything
// sent to them live in a thread of their own, so that polling and writing to
// a crowd of sockets never takes the match's time. The match's thread makes
// the messages (WebServer) and hands them over here, at most once a frame
// interval; this side never waits for the match's thread. Each message is
// made into a WebSocket frame once and the same bytes go to every spectator.
class WebServer::Stream : public QObject {
public:
    Stream(WebServer& owner, Limits limits) : owner_(owner), limits_(std::move(limits)) {
        policy_.allowed = limits_.allowedOrigins;
    }
    ~Stream() override {
        for (auto& p : peers_) p->socket->disconnect(this);
    }

    // In the stream's thread.
    bool listen(const QHostAddress& host, quint16 port, std::string& error) {
        auto* tcp = new Listener;
        tcp->setParent(this);
        // Room for every spectator and a few page loads besides.
        tcp->maxOpen = limits_.maxSpectators + 64;
        tcp->sendBuffer = limits_.sendBuffer;
        tcp->arrived = [this](QTcpSocket* s) { arrived(s); };
        if (!tcp->listen(host, port)) {
            error = tcp->errorString().toStdString();
            delete tcp;
            return false;
        }
        owner_.port_ = tcp->serverPort();
        return true;
    }

    // Sends `text` (if any) and then `frame` (if any) to every spectator that
    // is up to date; one still waiting for its state skips them (the state it
    // gets holds them).
    void deliver(const QByteArray& text, const QByteArray& frame) {
        QByteArray wire;
        if (!text.isEmpty()) wire += serverFrame(Opcode::text, text);
        if (!frame.isEmpty()) wire += serverFrame(Opcode::binary, frame);
        // Straight to the system while it takes it: no round through the
        // event loop per spectator to find its socket writable.
        for (Peer* s : spectators_)
            if (canSend(*s)) {
                s->socket->write(wire);
                s->socket->flush();
            }
        countPending();
    }

    // The state, for the spectators waiting for it.
    void giveState(const QByteArray& state) {
        const QByteArray wire = serverFrame(Opcode::text, state);
        for (Peer* s : spectators_) {
            if (!s->waiting) continue;
            s->waiting = false;
            s->behind = false;
            if (!s->closing) s->socket->write(wire);
        }
        countPending();
    }

    // Tells the match's thread how many bytes wait to be sent and how many
    // spectators are not behind, after anything that changes them.
    void countPending() {
        qint64 sum = 0;
        int keeping = 0;
        for (const Peer* s : spectators_) {
            sum += s->socket->bytesToWrite();
            if (!s->behind) ++keeping;
        }
        owner_.pendingBytes_ = sum;
        owner_.keepingUp_ = keeping;
    }
    // Counts once the sockets' reports of what they wrote are all in: one
    // count per pass of the event loop, not one per spectator's report.
    void countSoon() {
        if (countQueued_) return;
        countQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                countQueued_ = false;
                countPending();
            },
            Qt::QueuedConnection);
    }
    int behind() const {
        return static_cast<int>(std::count_if(spectators_.begin(), spectators_.end(), [](const Peer* s) { return s->behind; }));
    }
    void closeAll() {
        for (Peer* s : spectators_) closeWith(*s, closeGoingAway, "the match is over");
    }

private:
    // One connection: HTTP requests until it becomes a spectator's WebSocket.
    struct Peer {
        QTcpSocket* socket = nullptr;
        std::unique_ptr<RequestStream> http;
        QByteArray input;  // the first frames, sent with the handshake
        bool spectator = false;
        bool closing = false;  // a close frame went out, or the last answer
        bool behind = false;   // unsent data passed the high water mark
        bool waiting = false;  // its state is being made
        std::unique_ptr<FrameReader> frames;
        QElapsedTimer window;
        int messages = 0;
    };

    void arrived(QTcpSocket* socket) {
        auto peer = std::make_unique<Peer>();
        peer->socket = socket;
        peer->http = std::make_unique<RequestStream>(limits_.http, policy_);
        Peer* p = peer.get();
        peers_.push_back(std::move(peer));
        // Qt reads no more from the system than this ahead of us.
        socket->setReadBufferSize(static_cast<qint64>(limits_.http.maxHead));
        connect(socket, &QTcpSocket::readyRead, this, [this, p] { readable(*p); });
        // Queued: a peer leaves between sends, never in the middle of a loop
        // over the spectators.
        connect(socket, &QTcpSocket::disconnected, this, [this, p] { drop(p); }, Qt::QueuedConnection);
        connect(socket, &QTcpSocket::bytesWritten, this, [this, p] {
            if (!p->spectator) return;
            countSoon();
            if (p->behind && !p->waiting && p->socket->bytesToWrite() <= limits_.lowWater) wantState(*p);
        });
        // A peer that opens a connection and sends nothing, or keeps it
        // open, does not hold it for ever; a spectator does.
        QTimer::singleShot(limits_.httpTimeoutMs, socket, [socket] {
            if (!socket->property(spectatorMark).toBool()) socket->abort();
        });
    }

    void readable(Peer& p) {
        if (p.spectator) return frames(p);
        const QByteArray bytes = p.socket->readAll();
        if (p.closing) return;
        // Requests one after another on the connection, each answered in turn.
        for (HttpAnswer& a : p.http->feed(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())))) {
            if (a.upgrade) {
                // What came after the handshake is the spectator's first frames.
                p.input = p.http->takeRest();
                becomeSpectator(p, a.bytes);
                if (!p.input.isEmpty()) frames(p);
                return;
            }
            p.socket->write(a.bytes);
            if (a.close) {
                p.closing = true;
                p.socket->disconnectFromHost();
            }
        }
    }

    void becomeSpectator(Peer& p, const QByteArray& handshake) {
        p.socket->write(handshake);
        p.spectator = true;
        p.socket->setProperty(spectatorMark, true);
        p.frames = std::make_unique<FrameReader>(static_cast<size_t>(limits_.maxIncomingBytes));
        p.window.start();
        p.socket->setReadBufferSize(static_cast<qint64>(limits_.maxIncomingBytes) + 64);
        if (static_cast<int>(spectators_.size()) >= limits_.maxSpectators) {
            p.socket->write(serverFrame(Opcode::text, json({{"type", "refused"}, {"reason", "too many spectators"}})));
            closeWith(p, closePolicy, "too many spectators");
            return;
        }
        spectators_.push_back(&p);
        owner_.spectatorCount_ = static_cast<int>(spectators_.size());
        // The first message is the whole current state.
        wantState(p);
        QMetaObject::invokeMethod(&owner_, [o = &owner_] { o->spectatorsChanged(); }, Qt::QueuedConnection);
    }

    // Nothing a browser sends acts on the game: a few small messages are
    // ignored, a flood closes the connection. Pings and pongs are messages
    // like any other here, and a pong goes out only to a spectator that
    // keeps up with what it is sent.
    void frames(Peer& p) {
        const QByteArray bytes = p.input.isEmpty() ? p.socket->readAll() : p.input + p.socket->readAll();
        p.input.clear();
        if (p.closing || p.frames->finished()) return;
        events_.clear();
        p.frames->feed(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), events_);
        for (const ClientEvent& e : events_) {
            if (e.kind == ClientEvent::error) return closeWith(p, e.code, "spectators only watch");
            if (e.kind == ClientEvent::close) return closeWith(p, e.code == 1005 ? uint16_t{1000} : e.code, "");
            if (p.window.elapsed() > limits_.messageWindowMs) {
                p.window.restart();
                p.messages = 0;
            }
            if (++p.messages > limits_.maxIncomingMessages) return closeWith(p, closePolicy, "spectators only watch");
            // A pong waits under the same limit as the match's messages.
            if (e.kind == ClientEvent::ping && !p.behind && p.socket->bytesToWrite() <= limits_.highWater)
                p.socket->write(serverFrame(Opcode::pong, e.payload));
        }
        countPending();
    }

    // Sends a close frame (once) and ends the connection once it is out.
    void closeWith(Peer& p, uint16_t code, const char* reason) {
        if (p.closing) return;
        p.closing = true;
        if (code < 1000 || code == 1005 || code == 1006 || code == 1015 || code >= 5000) code = 1000;
        p.socket->write(closeFrame(code, reason));
        p.socket->disconnectFromHost();
    }

    // Asks the match's thread for the current state; until it comes the
    // spectator is sent nothing.
    void wantState(Peer& s) {
        s.waiting = true;
        s.behind = false;  // nothing more is dropped for it: its state holds it
        countPending();
        // One state serves every spectator waiting when it is made (a crowd
        // arriving at once is not given a state each).
        if (!owner_.stateAsked_.exchange(true))
            QMetaObject::invokeMethod(&owner_, [o = &owner_] { o->makeState(); }, Qt::QueuedConnection);
    }

    void drop(Peer* p) {
        const auto it = std::find_if(peers_.begin(), peers_.end(), [p](const auto& q) { return q.get() == p; });
        if (it == peers_.end()) return;
        p->socket->disconnect(this);
        p->socket->deleteLater();
        const auto s = std::find(spectators_.begin(), spectators_.end(), p);
        const bool wasSpectator = s != spectators_.end();
        if (wasSpectator) spectators_.erase(s);
        peers_.erase(it);
        if (!wasSpectator) return;
        owner_.spectatorCount_ = static_cast<int>(spectators_.size());
        countPending();
        QMetaObject::invokeMethod(&owner_, [o = &owner_] { o->spectatorsChanged(); }, Qt::QueuedConnection);
    }

    // False for a spectator that is closing, waiting for its state or behind
    // (and marks it behind when its unsent bytes pass the high water mark).
    bool canSend(Peer& s) {
        if (s.behind || s.waiting || s.closing || s.socket->state() != QAbstractSocket::ConnectedState) return false;
        if (s.socket->bytesToWrite() > limits_.highWater) {
            // Drop everything until it has caught up; then it gets the state.
            s.behind = true;
            return false;
        }
        return true;
    }

    WebServer& owner_;
    Limits limits_;
    OriginPolicy policy_;
    std::vector<std::unique_ptr<Peer>> peers_;
    std::vector<Peer*> spectators_;
    std::vector<ClientEvent> events_;
    bool countQueued_ = false;
    static constexpr const char* spectatorMark = "gorvikSpectator";
};

WebServer::WebServer(World& w, Limits limits, QObject* parent) : QObject(parent), w_(w), limits_(limits) {
    frameTimer_.setSingleShot(true);
    connect(&frameTimer_, &QTimer::timeout, this, &WebServer::flush);
    // The number of spectators is told twice a second at most, not at every
    // arrival (200 arrivals would send 200 * 200 messages).
    countTimer_.setInterval(500);
    connect(&countTimer_, &QTimer::timeout, this, &WebServer::announceSpectators);
    sinceFrame_.start();
}

WebServer::~WebServer() {
    if (!thread_) return;
    // The connections end in their own thread, then the thread.
    QMetaObject::invokeMethod(stream_, [s = stream_] { delete s; }, Qt::BlockingQueuedConnection);
    stream_ = nullptr;
    thread_->quit();
    thread_->wait();
}

bool WebServer::listen(const std::string& address, quint16 port, std::string& error) {
    QHostAddress host;
    if (!host.setAddress(QString::fromStdString(address))) {
        error = "'" + address + "' is not an IP address";
        return false;
    }
    if (thread_) {
        error = "the server is already listening";
        return false;
    }
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("gorvik-web"));
    stream_ = new Stream(*this, limits_);
    stream_->moveToThread(thread_.get());
    thread_->start();
    bool ok = false;
    QMetaObject::invokeMethod(stream_, [&] { ok = stream_->listen(host, port, error); }, Qt::BlockingQueuedConnection);
    return ok;
}

int WebServer::spectatorsBehind() const {
    int n = 0;
    if (stream_) QMetaObject::invokeMethod(stream_, [&] { n = stream_->behind(); }, Qt::BlockingQueuedConnection);
    return n;
}

void WebServer::drain(int ms) {
    if (!stream_) return;
    flush();
    // Once what was handed over has been sent on, the count is fresh.
    QMetaObject::invokeMethod(stream_, [] {}, Qt::BlockingQueuedConnection);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && pendingBytes() > 0) QThread::msleep(5);
    QMetaObject::invokeMethod(stream_, [s = stream_] { s->closeAll(); }, Qt::BlockingQueuedConnection);
    // The closing handshakes go out from the stream's thread meanwhile.
    QThread::msleep(20);
}

void WebServer::makeState() {
    stateAsked_ = false;
    // What waited for the spectators already watching goes to them first:
    // the state holds it, and the new ones would otherwise get it twice.
    flush();
    if (!stream_) return;
    const QByteArray state = stateMessage();
    QMetaObject::invokeMethod(stream_, [s = stream_, state] { s->giveState(state); }, Qt::QueuedConnection);
}

void WebServer::spectatorsChanged() {
    if (!countTimer_.isActive()) countTimer_.start();
}

void WebServer::sendText(const QByteArray& message) {
    if (spectators() == 0) return;
    outbox_.push_back(message);
    schedule();
}

QByteArray WebServer::robotsMessage() const {
    QJsonArray list;
    for (size_t i = 0; i + 3 < frameRobots_.size(); i += 4) {
        const int slot = frameRobots_[i];
        const Robot* r = slot < tableSize ? w_.robots[slot].get() : nullptr;
        list.append(QJsonObject{{"slot", slot},
                                {"name", r ? text(r->name()) : QString()},
                                {"team", w_.teamOf[slot]},
                                {"body", frameRobots_[i + 1]},
                                {"gun", frameRobots_[i + 2]},
                                {"radar", frameRobots_[i + 3]}});
    }
    return json({{"type", "robots"}, {"robots", list}});
}

QByteArray WebServer::standingsMessage() const {
    QJsonArray list;
    for (int i = 0; i < w_.players(); ++i) {
        const Robot* r = w_.robots[i].get();
        if (!r) continue;
        list.append(QJsonObject{{"slot", i}, {"name", text(r->name())}, {"team", w_.teamOf[i]}, {"score", r->score}});
    }
    return json({{"type", "standings"}, {"gamesLeft", w_.gamesLeft}, {"games", w_.gameCount}, {"robots", list}});
}

QByteArray WebServer::gameMessage() const {
    return json({{"type", "game"},
                 {"arenaWidth", w_.arenaWidth},
                 {"arenaHeight", w_.arenaHeight},
                 {"lineWidth", w_.lineWidth},
                 {"frames", w_.broadcastRecording},
                 {"gamesLeft", w_.gamesLeft},
                 {"games", w_.gameCount}});
}

QByteArray WebServer::stateMessage() const {
    QJsonObject o = QJsonDocument::fromJson(gameMessage()).object();
    o["type"] = "state";
    o["spectators"] = spectators();
    o["robots"] = QJsonDocument::fromJson(robotsMessage()).object()["robots"];
    if (!standings_.isEmpty()) o["standings"] = QJsonDocument::fromJson(standings_).object();
    QJsonArray log;
    for (const QByteArray& line : log_) log.append(QString::fromUtf8(line));
    o["log"] = log;
    // The frame in the recording's bytes, as a binary message would carry it.
    o["frame"] = lastFrame_.isEmpty() || !w_.broadcastRecording ? QJsonValue() : QString::fromLatin1(lastFrame_.toBase64());
    o["ended"] = ended_;
    return json(o);
}

void WebServer::recorded(const std::vector<uint8_t>& record) {
    // Without "Broadcast recording" only the log goes out.
    if (!w_.broadcastRecording) return;
    ++framesRecorded_;
    lastFrame_ = QByteArray(reinterpret_cast<const char*>(record.data()), static_cast<qsizetype>(record.size()));
    ended_ = !record.empty() && record[0] == 255;
    frameRobots_.clear();
    if (!ended_) {
        for (int i = 0; i < w_.players(); ++i) {
            const Robot& r = *w_.robots[i];
            if (r.dead) continue;
            const RobotInterface* ri = r.interface.get();
            frameRobots_.insert(frameRobots_.end(),
                                {i, ri ? ri->bodycolor : 0, ri ? ri->guncolor : 0, ri ? ri->radarcolor : 0});
        }
    } else {
        frameRobots_ = sentRobots_;
    }
    frameDirty_ = true;
    if (spectators() == 0) return;
    if (ended_) flush();
    else schedule();
}

void WebServer::schedule() {
    const qint64 since = sinceFrame_.elapsed();
    if (limits_.frameIntervalMs <= 0 || since >= limits_.frameIntervalMs) flush();
    else if (!frameTimer_.isActive()) frameTimer_.start(static_cast<int>(limits_.frameIntervalMs - since));
}

void WebServer::flush() {
    frameTimer_.stop();
    sinceFrame_.restart();
    if (spectators() == 0 || !stream_) {
        outbox_.clear();
        frameDirty_ = false;
        return;
    }
    // The robots' colours go before the frame that shows them.
    if (frameDirty_ && frameRobots_ != sentRobots_) {
        sentRobots_ = frameRobots_;
        outbox_.push_back(robotsMessage());
    }
    if (outbox_.empty() && !frameDirty_) return;
    ++flushes_;
    // Everything since the last flush in one message: one write per spectator
    // and flush, however much the match logged meanwhile.
    QByteArray text;
    if (outbox_.size() == 1) {
        text = outbox_.front();
    } else if (!outbox_.empty()) {
        QByteArray batch = R"({"type":"batch","messages":[)";
        for (size_t i = 0; i < outbox_.size(); ++i) {
            if (i) batch += ',';
            batch += outbox_[i];
        }
        batch += "]}";
        text = std::move(batch);
    }
    outbox_.clear();
    QByteArray frame;
    if (frameDirty_) {
        frame = lastFrame_;
        ++framesSent_;
    }
    frameDirty_ = false;
    // Every spectator is behind: they get the state when they catch up, so
    // nothing needs handing over.
    if (keepingUp_ == 0) return;
    QMetaObject::invokeMethod(stream_, [s = stream_, text, frame] { s->deliver(text, frame); }, Qt::QueuedConnection);
}

void WebServer::logged(const std::string& line) {
    const QByteArray entry = text(line).toUtf8();
    // The game's log so far, for spectators who come late; bounded.
    log_.push_back(entry);
    logBytes_ += entry.size();
    while (!log_.empty() && (static_cast<int>(log_.size()) > limits_.keptLogLines || logBytes_ > limits_.keptLogBytes)) {
        logBytes_ -= log_.front().size();
        log_.erase(log_.begin());
    }
    sendText(json({{"type", "log"}, {"text", text(line)}}));
}

void WebServer::blast(int32_t x, int32_t y) {
    if (!w_.broadcastRecording || spectators() == 0) return;
    sendText(json({{"type", "blast"}, {"x", x}, {"y", y}}));
}

void WebServer::drawn(const std::vector<RobotDrawing>& turn) {
    if (!limits_.shareDrawing || !w_.broadcastRecording || spectators() == 0) return;
    QByteArray m = R"({"type":"draw","drawings":[)";
    for (size_t i = 0; i < turn.size(); ++i) {
        if (i) m += ',';
        m += QByteArray::fromStdString(drawJson(turn[i]));
    }
    m += "]}";
    sendText(m);
}

void WebServer::gameStarted() {
    ended_ = false;
    sendText(gameMessage());
}

void WebServer::gameEnded() {
    // The last game (or a match ended early): the match is over, also for
    // spectators who see only the log and so never get the end record.
    if (w_.gamesLeft <= 0) ended_ = true;
    standings_ = standingsMessage();
    sendText(standings_);
    // The standings are shown at once, with the game's last frame.
    flush();
    log_.clear();
    logBytes_ = 0;
}

void WebServer::announceSpectators() {
    countTimer_.stop();
    if (announcedCount_ == spectators()) return;
    announcedCount_ = spectators();
    sendText(json({{"type", "spectators"}, {"count", announcedCount_}}));
}

std::unique_ptr<WebServer> startWebServer(World& w, const WebOptions& o, std::ostream& err) {
    if (o.port == 0) return nullptr;
    Limits limits;
    limits.maxSpectators = o.maxSpectators;
    limits.allowedOrigins = o.origins;
    limits.shareDrawing = o.shareDrawing;
    auto server = std::make_unique<WebServer>(w, limits);
    std::string error;
    if (!server->listen(o.bind, static_cast<quint16>(o.port), error)) {
        err << "gorvik: cannot serve the web page on " << o.bind << " port " << o.port << ": " << error
            << "; playing without web spectators\n";
        return nullptr;
    }
    const bool v6 = o.bind.find(':') != std::string::npos;
    err << "gorvik: watch in a browser at http://" << (v6 ? "[" + o.bind + "]" : o.bind) << ":" << server->port() << "/\n";
    w.watchers.add(server.get());
    return server;
}

}  // namespace gorvik::web
