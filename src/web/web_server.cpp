#include "web/web_server.h"

#include <QAbstractHttpServer>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QWebSocket>

#include <unistd.h>

#include <algorithm>

#include "engine/world.h"
#include "recording/console_sidecar.h"
#include "robot/robot.h"
#include "robot/robot_interface.h"
#include "web/page.h"

namespace gorvik::web {

namespace {

struct Asset {
    const char* path;  // as requested
    const char* file;  // in the resources
    const char* type;
};
constexpr Asset assets[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/index.html", "index.html", "text/html; charset=utf-8"},
    {"/gorvik.js", "gorvik.js", "text/javascript; charset=utf-8"},
    {"/gorvik.css", "gorvik.css", "text/css; charset=utf-8"},
};

const Asset* findAsset(const QString& path) {
    for (const Asset& a : assets)
        if (path == QLatin1String(a.path)) return &a;
    return nullptr;
}

QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// Game text is Latin-1; the page wants Unicode.
QString text(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

// Accepts connections itself so that it can count them and give an HTTP
// connection a deadline (a peer that opens a connection and sends nothing,
// or keeps it open, must not hold it for ever).
class GuardedTcpServer : public QTcpServer {
public:
    GuardedTcpServer(int maxOpen, int timeoutMs, int sendBuffer)
        : maxOpen_(maxOpen), timeoutMs_(timeoutMs), sendBuffer_(sendBuffer) {}

protected:
    void incomingConnection(qintptr handle) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            ::close(static_cast<int>(handle));
            return;
        }
        if (++open_ > maxOpen_) {
            --open_;
            socket->abort();
            socket->deleteLater();
            return;
        }
        // The system's buffer for a connection that does not read is
        // bounded too (it would otherwise grow to megabytes per spectator).
        if (sendBuffer_ > 0) socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, sendBuffer_);
        QObject::connect(socket, &QObject::destroyed, this, [this] { --open_; });
        // Once upgraded to a WebSocket the socket belongs to it; only an
        // HTTP connection meets the deadline.
        QTimer::singleShot(timeoutMs_, socket, [socket] {
            if (!socket->property(spectatorMark).toBool()) socket->abort();
        });
        addPendingConnection(socket);
    }

public:
    static constexpr const char* spectatorMark = "gorvikSpectator";
    // The connection from `peer` became a spectator: no deadline for it.
    void markSpectator(const QHostAddress& peer, quint16 port) {
        for (QTcpSocket* s : findChildren<QTcpSocket*>())
            if (s->peerPort() == port && s->peerAddress() == peer) s->setProperty(spectatorMark, true);
    }

private:
    int maxOpen_, timeoutMs_, sendBuffer_;
    int open_ = 0;
};

}  // namespace


// Serves the assets and nothing else; every request is answered on its own
// connection with the whole body.
class WebServer::Http : public QAbstractHttpServer {
protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        // A WebSocket handshake on the stream's path is taken up by the
        // server itself once it is claimed here (nothing is answered yet).
        if (request.url().path() == QLatin1String("/live"))
            return request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
        const Asset* a = findAsset(request.url().path());
        if (!a) return false;
        QHttpServerResponder responder = makeResponder(request, socket);
        if (request.method() != QHttpServerRequest::Method::Get) {
            responder.write(QHttpServerResponder::StatusCode::MethodNotAllowed);
            return true;
        }
        responder.write(asset(QLatin1String(a->file)),
                        {{"Content-Type", a->type},
                         {"Cache-Control", "no-cache"},
                         {"X-Content-Type-Options", "nosniff"},
                         {"X-Frame-Options", "DENY"}},
                        QHttpServerResponder::StatusCode::Ok);
        return true;
    }
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
        makeResponder(request, socket).write("Not found\n", "text/plain", QHttpServerResponder::StatusCode::NotFound);
    }
};

// The connections: the HTTP server, the spectators' WebSockets and everything
// sent to them live in a thread of their own, so that polling and writing to
// a crowd of sockets never takes the match's time. The match's thread makes
// the messages (WebServer) and hands them over here, at most once a frame
// interval; this side never waits for the match's thread.
class WebServer::Stream : public QObject {
public:
    Stream(WebServer& owner, Limits limits) : owner_(owner), limits_(limits) {}
    ~Stream() override {
        for (auto& s : spectators_) s->ws->disconnect(this);
    }

    // In the stream's thread.
    bool listen(const QHostAddress& host, quint16 port, std::string& error) {
        http_ = std::make_unique<Http>();
        connect(http_.get(), &QAbstractHttpServer::newWebSocketConnection, this, &Stream::acceptSpectator);
        // Room for every spectator and a few page loads besides.
        auto* tcp = new GuardedTcpServer(limits_.maxSpectators + 64, limits_.httpTimeoutMs, limits_.sendBuffer);
        if (!tcp->listen(host, port)) {
            error = tcp->errorString().toStdString();
            delete tcp;
            return false;
        }
        http_->bind(tcp);
        owner_.port_ = tcp->serverPort();
        return true;
    }

    // Sends `text` (if any) and then `frame` (if any) to every spectator that
    // is up to date; one still waiting for its state skips them (the state it
    // gets holds them).
    void deliver(const QString& text, const QByteArray& frame) {
        for (auto& s : spectators_) {
            if (!canSend(*s)) continue;
            if (!text.isEmpty()) s->ws->sendTextMessage(text);
            if (!frame.isEmpty()) s->ws->sendBinaryMessage(frame);
        }
        countPending();
    }

    // The state, for the spectators waiting for it.
    void giveState(const QString& state) {
        for (auto& s : spectators_) {
            if (!s->waiting) continue;
            s->waiting = false;
            s->behind = false;
            if (s->ws->state() == QAbstractSocket::ConnectedState) s->ws->sendTextMessage(state);
        }
        countPending();
    }

    // Tells the match's thread how many bytes wait to be sent and how many
    // spectators are not behind, after anything that changes them.
    void countPending() {
        qint64 sum = 0;
        int keeping = 0;
        for (const auto& s : spectators_) {
            sum += s->ws->bytesToWrite();
            if (!s->behind) ++keeping;
        }
        owner_.pendingBytes_ = sum;
        owner_.keepingUp_ = keeping;
    }
    int behind() const {
        return static_cast<int>(std::count_if(spectators_.begin(), spectators_.end(), [](const auto& s) { return s->behind; }));
    }
    void closeAll() {
        for (auto& s : spectators_) s->ws->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("the match is over"));
    }

private:
    struct Spectator {
        std::unique_ptr<QWebSocket> ws;
        bool behind = false;   // unsent data passed the high water mark
        bool waiting = false;  // its state is being made
        QElapsedTimer window;
        int messages = 0;
    };

    void acceptSpectator() {
        while (http_->hasPendingWebSocketConnections()) {
            std::unique_ptr<QWebSocket> ws = http_->nextPendingWebSocketConnection();
            if (!ws) continue;
            QWebSocket* raw = ws.get();
            if (ws->requestUrl().path() != QLatin1String("/live")) {
                ws->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("no such endpoint"));
                ws.release()->deleteLater();
                continue;
            }
            if (static_cast<int>(spectators_.size()) >= limits_.maxSpectators) {
                ws->sendTextMessage(QString::fromUtf8(json({{"type", "refused"}, {"reason", "too many spectators"}})));
                ws->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("too many spectators"));
                ws.release()->deleteLater();
                continue;
            }
            for (QTcpServer* tcp : http_->servers())
                if (auto* guard = dynamic_cast<GuardedTcpServer*>(tcp)) guard->markSpectator(ws->peerAddress(), ws->peerPort());
            ws->setMaxAllowedIncomingFrameSize(static_cast<quint64>(limits_.maxIncomingBytes));
            ws->setMaxAllowedIncomingMessageSize(static_cast<quint64>(limits_.maxIncomingBytes));
            auto s = std::make_unique<Spectator>();
            s->ws = std::move(ws);
            s->window.start();
            Spectator* sp = s.get();
            // Queued: a spectator leaves between sends, never in the middle of
            // a loop over the spectators.
            connect(raw, &QWebSocket::disconnected, this, [this, raw] { dropSpectator(raw); }, Qt::QueuedConnection);
            connect(raw, &QWebSocket::textMessageReceived, this, [this, sp](const QString& m) { incoming(*sp, m.size()); });
            connect(raw, &QWebSocket::binaryMessageReceived, this,
                    [this, sp](const QByteArray& m) { incoming(*sp, m.size()); });
            connect(raw, &QWebSocket::bytesWritten, this, [this, sp] {
                countPending();
                if (sp->behind && !sp->waiting && sp->ws->bytesToWrite() <= limits_.lowWater) wantState(*sp);
            });
            spectators_.push_back(std::move(s));
            owner_.spectatorCount_ = static_cast<int>(spectators_.size());
            // The first message is the whole current state.
            wantState(*sp);
            QMetaObject::invokeMethod(&owner_, [o = &owner_] { o->spectatorsChanged(); }, Qt::QueuedConnection);
        }
    }

    // Asks the match's thread for the current state; until it comes the
    // spectator is sent nothing.
    void wantState(Spectator& s) {
        s.waiting = true;
        s.behind = false;  // nothing more is dropped for it: its state holds it
        countPending();
        // One state serves every spectator waiting when it is made (a crowd
        // arriving at once is not given a state each).
        if (!owner_.stateAsked_.exchange(true))
            QMetaObject::invokeMethod(&owner_, [o = &owner_] { o->makeState(); }, Qt::QueuedConnection);
    }

    void dropSpectator(QWebSocket* ws) {
        const auto it = std::find_if(spectators_.begin(), spectators_.end(), [ws](const auto& s) { return s->ws.get() == ws; });
        if (it == spectators_.end()) return;
        (*it)->ws->disconnect(this);
        (*it)->ws.release()->deleteLater();
        spectators_.erase(it);
        owner_.spectatorCount_ = static_cast<int>(spectators_.size());
        countPending();
        QMetaObject::invokeMethod(&owner_, [o = &owner_] { o->spectatorsChanged(); }, Qt::QueuedConnection);
    }

    void incoming(Spectator& s, qint64 size) {
        // Nothing a browser sends acts on the game: a few small messages are
        // ignored, a flood closes the connection.
        if (s.window.elapsed() > limits_.messageWindowMs) {
            s.window.restart();
            s.messages = 0;
        }
        if (++s.messages > limits_.maxIncomingMessages || size > limits_.maxIncomingBytes)
            s.ws->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("spectators only watch"));
    }

    // False for a spectator that is closing, waiting for its state or behind
    // (and marks it behind when its unsent bytes pass the high water mark).
    bool canSend(Spectator& s) {
        if (s.behind || s.waiting || s.ws->state() != QAbstractSocket::ConnectedState) return false;
        if (s.ws->bytesToWrite() > limits_.highWater) {
            // Drop everything until it has caught up; then it gets the state.
            s.behind = true;
            return false;
        }
        return true;
    }

    WebServer& owner_;
    Limits limits_;
    std::unique_ptr<Http> http_;
    std::vector<std::unique_ptr<Spectator>> spectators_;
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
    const QString state = QString::fromUtf8(stateMessage());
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
    QString text;
    if (outbox_.size() == 1) {
        text = QString::fromUtf8(outbox_.front());
    } else if (!outbox_.empty()) {
        QByteArray batch = R"({"type":"batch","messages":[)";
        for (size_t i = 0; i < outbox_.size(); ++i) {
            if (i) batch += ',';
            batch += outbox_[i];
        }
        batch += "]}";
        text = QString::fromUtf8(batch);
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
    if (!w_.broadcastRecording || spectators() == 0) return;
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
