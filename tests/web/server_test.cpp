// The web spectator server over real sockets: the page and its assets, the
// live stream against the recording of the same match, late spectators, the
// limits, slow and hostile peers.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/match_log.h"
#include "recording/writer.h"
#include "support/temp_folder.h"
#include "web/live_match.h"
#include "web/raw_peer.h"
#include "web/page.h"
#include "support/slurp.h"

using namespace gorvik;
using namespace gorvik::webtest;

namespace {

using gorvik::test::slurp;

// Sends `request` from another thread while this one serves, and returns
// everything the server answered until it closed or went quiet.
std::string httpExchange(quint16 port, const std::string& request) {
    std::string reply;
    std::atomic<bool> done{false};
    std::thread client([&] {
        const int fd = connectTo(port);
        if (fd >= 0) {
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            timeval tv{2, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            char buf[65536];
            for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) {
                reply.append(buf, static_cast<size_t>(n));
                // One whole answer is enough (the server keeps connections open).
                const size_t head = reply.find("\r\n\r\n");
                const size_t len = reply.find("Content-Length: ");
                if (head != std::string::npos && len != std::string::npos &&
                    reply.size() >= head + 4 + std::stoul(reply.substr(len + 16)))
                    break;
            }
            ::close(fd);
        }
        done = true;
    });
    pumpUntil([&] { return done.load(); });
    client.join();
    return reply;
}

std::string get(quint16 port, const std::string& path, const std::string& method = "GET") {
    return httpExchange(port, method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

int status(const std::string& reply) { return reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0; }

std::string body(const std::string& reply) {
    const size_t at = reply.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : reply.substr(at + 4);
}

// A spectator in this thread: every message it got, in order.
struct Spectator {
    struct Message {
        bool binary;
        QByteArray data;
        QJsonObject json() const { return QJsonDocument::fromJson(data).object(); }
    };
    QWebSocket ws;
    std::vector<Message> got;
    int batches = 0;
    bool closed = false;
    QWebSocketProtocol::CloseCode closeCode{};

    explicit Spectator(quint16 port, const QString& path = "/live") {
        // A batch is taken apart into its messages, as the page does.
        QObject::connect(&ws, &QWebSocket::textMessageReceived, [this](const QString& m) {
            const QJsonObject o = QJsonDocument::fromJson(m.toUtf8()).object();
            if (o["type"].toString() != "batch") {
                got.push_back({false, m.toUtf8()});
                return;
            }
            ++batches;
            for (const QJsonValue& one : o["messages"].toArray())
                got.push_back({false, QJsonDocument(one.toObject()).toJson(QJsonDocument::Compact)});
        });
        QObject::connect(&ws, &QWebSocket::binaryMessageReceived, [this](const QByteArray& m) { got.push_back({true, m}); });
        QObject::connect(&ws, &QWebSocket::disconnected, [this] {
            closed = true;
            closeCode = ws.closeCode();
        });
        ws.open(QUrl(QString("ws://127.0.0.1:%1%2").arg(port).arg(path)));
    }
    std::vector<QByteArray> frames() const {
        std::vector<QByteArray> out;
        for (const auto& m : got)
            if (m.binary) out.push_back(m.data);
        return out;
    }
    std::vector<QJsonObject> ofType(const char* type) const {
        std::vector<QJsonObject> out;
        for (const auto& m : got)
            if (!m.binary && m.json()["type"].toString() == type) out.push_back(m.json());
        return out;
    }
    bool endSeen() const {
        for (const auto& m : got)
            if (m.binary && !m.data.isEmpty() && static_cast<uint8_t>(m.data[0]) == 255) return true;
        return false;
    }
};

// Splits a recording into its records (frames and the end record without
// its fill), as the format lays them out.
std::vector<QByteArray> records(const std::string& file) {
    std::vector<QByteArray> out;
    size_t at = 0;
    auto text = [&] {
        while (at < file.size() && file[at] != 0) ++at;
        ++at;
    };
    while (at < file.size()) {
        const size_t start = at;
        if (static_cast<uint8_t>(file[at]) == 255) {
            ++at;
            text();
            out.emplace_back(file.data() + start, static_cast<qsizetype>(at - start));
            break;
        }
        const auto n = static_cast<uint8_t>(file[at + 1]);
        at += 2 + 5 * n;
        const auto m = static_cast<uint8_t>(file[at]);
        at += 1 + 2 * m;
        text();
        out.emplace_back(file.data() + start, static_cast<qsizetype>(at - start));
    }
    return out;
}

struct WebServerTest : ::testing::Test {
    test::TempFolder dir;
};

}  // namespace

TEST_F(WebServerTest, ServesThePageAndItsAssetsAndNothingElse) {
    LiveMatch m(dir.str(), 2, 1);
    ASSERT_TRUE(m.listen());
    const quint16 port = m.server->port();
    // Files that exist in the folder the program runs in are never served.
    std::ofstream(dir.file("secret.txt")) << "secret";
    struct Case {
        std::string path;
        int status;
        std::string type;
        QString asset;
    };
    const std::vector<Case> cases = {
        {"/", 200, "text/html", "index.html"},
        {"/index.html", 200, "text/html", "index.html"},
        {"/gorvik.js", 200, "text/javascript", "gorvik.js"},
        {"/gorvik.css", 200, "text/css", "gorvik.css"},
        {"/nothing-here", 404, "", ""},
        {"/secret.txt", 404, "", ""},
        {"/../CMakeLists.txt", 404, "", ""},
        {"/%2e%2e/%2e%2e/etc/passwd", 404, "", ""},
        {"/web/index.html", 404, "", ""},
        {"/live", 404, "", ""},  // the stream wants a WebSocket
    };
    for (const Case& c : cases) {
        const std::string reply = get(port, c.path);
        EXPECT_EQ(status(reply), c.status) << c.path << "\n" << reply.substr(0, 200);
        if (c.status != 200) {
            EXPECT_EQ(body(reply).find("secret"), std::string::npos) << c.path;
            continue;
        }
        EXPECT_NE(reply.find("Content-Type: " + c.type), std::string::npos) << c.path;
        EXPECT_EQ(QByteArray::fromStdString(body(reply)), web::asset(c.asset)) << c.path;
    }
    EXPECT_NE(body(get(port, "/")).find("<canvas id=\"arena\""), std::string::npos);
    // Read-only: nothing is posted.
    EXPECT_EQ(status(get(port, "/", "POST")), 405);
    EXPECT_EQ(status(get(port, "/secret.txt", "PUT")), 404);
}

// A peer that opens a connection and says nothing does not keep it; a
// spectator does.
TEST_F(WebServerTest, IdleHttpConnectionsAreClosedSpectatorsAreNot) {
    World w;
    web::Limits quick;
    quick.httpTimeoutMs = 300;
    web::WebServer server(w, quick);
    std::string error;
    ASSERT_TRUE(server.listen("127.0.0.1", 0, error));
    Spectator s(server.port());
    std::atomic<bool> done{false};
    bool closed = false;
    std::thread idle([&] {
        const int fd = connectTo(server.port());
        char c;
        closed = fd >= 0 && ::recv(fd, &c, 1, 0) == 0;  // 10 s receive time-out
        ::close(fd);
        done = true;
    });
    EXPECT_TRUE(pumpUntil([&] { return done.load(); }, 5000));
    idle.join();
    EXPECT_TRUE(closed);
    pumpUntil([] { return false; }, 500);
    EXPECT_FALSE(s.closed);
    EXPECT_EQ(server.spectators(), 1);
}

TEST_F(WebServerTest, ListensOnlyWhereItIsTold) {
    World w;
    web::WebServer server(w);
    std::string error;
    EXPECT_FALSE(server.listen("not-an-address", 0, error));
    EXPECT_NE(error.find("not an IP address"), std::string::npos);
    ASSERT_TRUE(server.listen("127.0.0.1", 0, error)) << error;
    // The same port again is taken: said, not crashed.
    web::WebServer second(w);
    EXPECT_FALSE(second.listen("127.0.0.1", server.port(), error));
    EXPECT_FALSE(error.empty());
}

TEST_F(WebServerTest, TheStreamIsTheRecordingByteForByte) {
    web::Limits every;
    every.frameIntervalMs = 0;  // every frame, as recorded
    LiveMatch m(dir.str(), 4, 2, every);
    m.record(dir.file("match.rec"));
    ASSERT_TRUE(m.listen());
    Spectator s(m.server->port());
    ASSERT_TRUE(pumpUntil([&] { return !s.got.empty(); }));
    m.play();
    ASSERT_TRUE(pumpUntil([&] { return s.endSeen(); }));

    const std::vector<QByteArray> recorded = records(slurp(dir.file("match.rec")));
    const std::vector<QByteArray> streamed = s.frames();
    ASSERT_GT(recorded.size(), 10u);
    ASSERT_EQ(streamed.size(), recorded.size());
    for (size_t i = 0; i < recorded.size(); ++i) ASSERT_EQ(streamed[i], recorded[i]) << "record " << i;

    // The log came too, line by line, and the standings after each game.
    const auto log = s.ofType("log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front()["text"].toString(), "2 games remaining");
    EXPECT_EQ(log.back()["text"].toString(), "That's all. Nothing left to see here.");
    const auto standings = s.ofType("standings");
    ASSERT_EQ(standings.size(), 2u);
    EXPECT_EQ(standings.back()["gamesLeft"].toInt(), 0);
    ASSERT_EQ(standings.back()["robots"].toArray().size(), 4);
    // The robots' colours come before the first frame that shows them.
    size_t firstFrame = 0, firstRobots = 0;
    for (size_t i = 0; i < s.got.size(); ++i) {
        if (s.got[i].binary && !firstFrame) firstFrame = i;
        if (!s.got[i].binary && s.got[i].json()["type"] == "robots" && !firstRobots) firstRobots = i;
    }
    EXPECT_LT(firstRobots, firstFrame);
}

TEST_F(WebServerTest, FramesAreSkippedToKeepUpButTheLogIsNot) {
    LiveMatch m(dir.str(), 4, 1);  // at most one frame each 16 ms
    m.record(dir.file("match.rec"));
    ASSERT_TRUE(m.listen());
    Spectator s(m.server->port());
    ASSERT_TRUE(pumpUntil([&] { return !s.got.empty(); }));
    m.play();
    ASSERT_TRUE(pumpUntil([&] { return s.endSeen(); }));
    const std::vector<QByteArray> recorded = records(slurp(dir.file("match.rec")));
    const std::vector<QByteArray> streamed = s.frames();
    ASSERT_FALSE(streamed.empty());
    // Every streamed frame is a recorded one, in order, and the last is the end.
    size_t at = 0;
    for (const QByteArray& f : streamed) {
        while (at < recorded.size() && recorded[at] != f) ++at;
        ASSERT_LT(at, recorded.size()) << "a streamed frame that was not recorded";
        ++at;
    }
    EXPECT_EQ(streamed.back(), recorded.back());
    // Log texts are never dropped.
    std::string logged, inRecording;
    for (const auto& l : s.ofType("log")) logged += l["text"].toString().toStdString() + "\r\n";
    for (const QByteArray& r : recorded) {
        const int zero = r.lastIndexOf('\0');
        const int start = static_cast<uint8_t>(r[0]) == 255 ? 1 : [&] {
            const int n = static_cast<uint8_t>(r[1]);
            const int mm = static_cast<uint8_t>(r[2 + 5 * n]);
            return 3 + 5 * n + 2 * mm;
        }();
        inRecording += r.mid(start, zero - start).toStdString();
    }
    EXPECT_EQ(logged, inRecording);
}

TEST_F(WebServerTest, WhatComesBetweenTwoFlushesGoesOutAsOneMessageInOrder) {
    // With 200 spectators, a message each per log line cost the match nine
    // tenths of its turns: the lines wait for the next flush and go together.
    web::Limits slow;
    slow.frameIntervalMs = 60000;
    LiveMatch m(dir.str(), 2, 1, slow);
    ASSERT_TRUE(m.listen());
    Spectator s(m.server->port());
    ASSERT_TRUE(pumpUntil([&] { return !s.got.empty(); }));
    const int64_t before = m.server->flushes();
    for (int i = 0; i < 30; ++i) m.server->logged("line " + std::to_string(i));
    m.server->blast(10, 20);
    pumpUntil([&] { return s.got.size() > 1; }, 300);
    EXPECT_EQ(s.got.size(), 1u) << "nothing goes out before the next flush";
    m.server->gameEnded();  // the standings go out at once, and what waited with them
    ASSERT_TRUE(pumpUntil([&] { return s.got.size() >= 33; }));
    EXPECT_EQ(m.server->flushes(), before + 1);
    EXPECT_EQ(s.batches, 1);
    ASSERT_EQ(s.got.size(), 33u);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(s.got[static_cast<size_t>(i) + 1].json()["text"].toString(), QString("line %1").arg(i));
    EXPECT_EQ(s.got[31].json()["type"].toString(), "blast");
    EXPECT_EQ(s.got[32].json()["type"].toString(), "standings");
}

TEST_F(WebServerTest, ALateSpectatorFirstGetsTheCurrentState) {
    web::Limits every;
    every.frameIntervalMs = 0;
    LiveMatch m(dir.str(), 4, 1, every);
    m.record(dir.file("match.rec"));
    ASSERT_TRUE(m.listen());
    Spectator early(m.server->port());
    ASSERT_TRUE(pumpUntil([&] { return !early.got.empty(); }));
    std::unique_ptr<Spectator> late;
    size_t earlyFramesWhenLateJoined = 0;
    m.platform.onYield = [&] {
        if (!late && m.w.turnCounter == 200) late = std::make_unique<Spectator>(m.server->port());
        if (late && late->got.size() == 1 && !earlyFramesWhenLateJoined) earlyFramesWhenLateJoined = early.frames().size();
    };
    m.play();
    ASSERT_TRUE(late);
    ASSERT_TRUE(pumpUntil([&] { return late->endSeen(); }));

    ASSERT_FALSE(late->got.empty());
    ASSERT_FALSE(late->got[0].binary);
    const QJsonObject state = late->got[0].json();
    EXPECT_EQ(state["type"].toString(), "state");
    EXPECT_EQ(state["arenaWidth"].toInt(), m.w.arenaWidth);
    EXPECT_TRUE(state["frames"].toBool());
    // The frame in the state is the latest one recorded, and the next frame
    // the spectator gets is the one after it.
    const QByteArray frame = QByteArray::fromBase64(state["frame"].toString().toLatin1());
    const std::vector<QByteArray> recorded = records(slurp(dir.file("match.rec")));
    const auto it = std::find(recorded.begin(), recorded.end(), frame);
    ASSERT_NE(it, recorded.end());
    const std::vector<QByteArray> lateFrames = late->frames();
    ASSERT_FALSE(lateFrames.empty());
    ASSERT_NE(it + 1, recorded.end());
    EXPECT_EQ(lateFrames.front(), *(it + 1));
    EXPECT_GE(it - recorded.begin(), 199);
    // The game's log so far: what the early spectator had been sent by then.
    const auto earlyLog = early.ofType("log");
    const QJsonArray lateLog = state["log"].toArray();
    ASSERT_FALSE(lateLog.isEmpty());
    EXPECT_EQ(lateLog.first().toString(), "1 games remaining");
    for (int i = 0; i < lateLog.size(); ++i) EXPECT_EQ(lateLog[i].toString(), earlyLog[static_cast<size_t>(i)]["text"].toString());
    // The robots drawn by that frame, with their colours.
    EXPECT_EQ(state["robots"].toArray().size(), static_cast<uint8_t>(frame[1]));
}

TEST_F(WebServerTest, WithoutBroadcastRecordingOnlyTheLogGoesOut) {
    LiveMatch m(dir.str(), 3, 1);
    m.record(dir.file("match.rec"));  // recorded to disk all the same
    m.w.broadcastRecording = false;
    ASSERT_TRUE(m.listen());
    Spectator s(m.server->port());
    ASSERT_TRUE(pumpUntil([&] { return !s.got.empty(); }));
    EXPECT_FALSE(s.got[0].json()["frames"].toBool());
    m.play();
    ASSERT_TRUE(pumpUntil([&] { return !s.ofType("log").empty() && s.ofType("log").back()["text"] == "That's all. Nothing left to see here."; }));
    EXPECT_TRUE(s.frames().empty());
    EXPECT_TRUE(s.ofType("blast").empty());
    ASSERT_EQ(s.ofType("standings").size(), 1u);
    EXPECT_LE(s.ofType("standings")[0]["gamesLeft"].toInt(), 0);
    EXPECT_GT(records(slurp(dir.file("match.rec"))).size(), 10u);
    // Without the end record, a late spectator still learns the match is over.
    Spectator late(m.server->port());
    ASSERT_TRUE(pumpUntil([&] { return !late.got.empty(); }));
    EXPECT_TRUE(late.got[0].json()["ended"].toBool());
}

TEST_F(WebServerTest, TwoHundredSpectatorsThenTheNextIsRefused) {
    World w;
    web::WebServer server(w);
    std::string error;
    ASSERT_TRUE(server.listen("127.0.0.1", 0, error));
    std::vector<std::unique_ptr<Spectator>> crowd;
    for (int i = 0; i < 200; ++i) crowd.push_back(std::make_unique<Spectator>(server.port()));
    ASSERT_TRUE(pumpUntil([&] {
        return std::all_of(crowd.begin(), crowd.end(), [](const auto& s) { return !s->got.empty(); });
    }));
    EXPECT_EQ(server.spectators(), 200);
    for (const auto& s : crowd) EXPECT_EQ(s->got[0].json()["type"].toString(), "state");

    Spectator extra(server.port());
    ASSERT_TRUE(pumpUntil([&] { return extra.closed; }));
    ASSERT_FALSE(extra.got.empty());
    EXPECT_EQ(extra.got[0].json()["type"].toString(), "refused");
    EXPECT_EQ(extra.closeCode, QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_EQ(server.spectators(), 200);
    // The spectators hear how many they are.
    EXPECT_TRUE(pumpUntil([&] {
        const auto told = crowd[0]->ofType("spectators");
        return !told.empty() && told.back()["count"].toInt() == 200;
    }));

    // One leaves: there is room again.
    crowd.front()->ws.close();
    ASSERT_TRUE(pumpUntil([&] { return server.spectators() == 199; }));
    Spectator next(server.port());
    ASSERT_TRUE(pumpUntil([&] { return !next.got.empty(); }));
    EXPECT_EQ(next.got[0].json()["type"].toString(), "state");
}

TEST_F(WebServerTest, OnlyTheLiveEndpointIsAWebSocket) {
    World w;
    web::WebServer server(w);
    std::string error;
    ASSERT_TRUE(server.listen("127.0.0.1", 0, error));
    Spectator wrong(server.port(), "/elsewhere");
    ASSERT_TRUE(pumpUntil([&] { return wrong.closed; }));
    EXPECT_TRUE(wrong.got.empty());
    EXPECT_EQ(server.spectators(), 0);
}

// Browsers only watch: a few small messages are ignored, too many or too
// big ones close the connection, and nothing they say reaches the game.
TEST_F(WebServerTest, TalkativeOrHostileBrowsersAreClosed) {
    World w;
    web::WebServer server(w);
    std::string error;
    ASSERT_TRUE(server.listen("127.0.0.1", 0, error));
    struct Case {
        const char* what;
        std::function<void(QWebSocket&)> send;
        bool closed;
    };
    const std::vector<Case> cases = {
        {"one small message", [](QWebSocket& ws) { ws.sendTextMessage("CHAT hello"); }, false},
        {"a command", [](QWebSocket& ws) { ws.sendTextMessage("EXIT"); }, false},
        {"a big message", [](QWebSocket& ws) { ws.sendBinaryMessage(QByteArray(64 * 1024, 'x')); }, true},
        {"a flood",
         [](QWebSocket& ws) {
             for (int i = 0; i < 100; ++i) ws.sendTextMessage("hi");
         },
         true},
    };
    for (const Case& c : cases) {
        Spectator s(server.port());
        ASSERT_TRUE(pumpUntil([&] { return !s.got.empty(); })) << c.what;
        c.send(s.ws);
        pumpUntil([&] { return s.closed; }, c.closed ? 10000 : 500);
        EXPECT_EQ(s.closed, c.closed) << c.what;
    }
    EXPECT_FALSE(w.quit);
    EXPECT_EQ(w.robotCount, 0);
}

TEST_F(WebServerTest, GarbageAfterTheHandshakeClosesTheConnection) {
    World w;
    web::WebServer server(w);
    std::string error;
    ASSERT_TRUE(server.listen("127.0.0.1", 0, error));
    std::atomic<bool> done{false};
    std::string reply;
    bool closedByServer = false;
    std::thread peer([&] {
        const int fd = connectTo(server.port());
        const std::string hello =
            "GET /live HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
        ::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) reply.append(buf, static_cast<size_t>(n));
        // An unmasked frame with reserved bits and opcode set: no browser sends that.
        const unsigned char junk[] = {0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3};
        ::send(fd, junk, sizeof junk, MSG_NOSIGNAL);
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) {
        }
        closedByServer = n == 0;
        ::close(fd);
        done = true;
    });
    pumpUntil([&] { return done.load(); });
    peer.join();
    EXPECT_NE(reply.find("101"), std::string::npos) << reply;
    EXPECT_TRUE(closedByServer);
    pumpUntil([&] { return server.spectators() == 0; }, 2000);
    EXPECT_EQ(server.spectators(), 0);
}

// A spectator that never reads must neither hold up the match nor make the
// server keep an ever longer queue for it: once it is behind it is sent
// nothing more, and when it reads again it gets the whole state at once.
TEST_F(WebServerTest, ASpectatorThatNeverReadsIsLeftBehindNotQueuedFor) {
    web::Limits every;
    every.frameIntervalMs = 0;
    every.highWater = 64 * 1024;
    LiveMatch m(dir.str(), 20, 3, every);
    ASSERT_TRUE(m.listen());
    // A small receive window: the kernel holds little for it either.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m.server->port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string hello =
        "GET /live HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    ::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
    ASSERT_TRUE(pumpUntil([&] { return m.server->spectators() == 1; }));
    qint64 mostPending = 0;
    m.platform.onYield = [&] { mostPending = std::max(mostPending, m.server->pendingBytes()); };
    m.play();
    ASSERT_EQ(m.w.gamesLeft, 0);
    // It fell behind (more than the limit waited), and what waits for it
    // never grew past the limit and one message.
    EXPECT_EQ(m.server->spectatorsBehind(), 1);
    EXPECT_GT(mostPending, 0);
    EXPECT_LE(mostPending, every.highWater + 16 * 1024);

    // It reads again: it catches up with one state message.
    std::atomic<bool> stop{false};
    std::string tail;
    std::thread reader([&] {
        char buf[65536];
        timeval tv{0, 200000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        while (!stop) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n > 0) tail.append(buf, static_cast<size_t>(n));
        }
    });
    EXPECT_TRUE(pumpUntil([&] { return m.server->spectatorsBehind() == 0; }, 10000));
    pumpUntil([] { return false; }, 300);
    stop = true;
    reader.join();
    ::close(fd);
    EXPECT_NE(tail.find("\"type\":\"state\""), std::string::npos);
}

TEST_F(WebServerTest, TheRobotsDrawingGoesOutAsADrawMessageWithTheFilesLines) {
    LiveMatch m(dir.str(), 2, 1);
    ASSERT_TRUE(m.listen());
    Spectator s(m.server->port());
    ASSERT_TRUE(pumpUntil([&] { return !s.got.empty(); }));
    RobotDrawing d;
    d.game = 1;
    d.turn = 7;
    d.slot = 1;
    d.arenaWidth = d.arenaHeight = 800;
    d.shapes = {{DrawShape::Kind::Line, 1, 2, 3, 4, 255, ""}, {DrawShape::Kind::Text, 5, 6, 0, 0, 0, "caf\xE9"}};
    m.server->drawn({d});
    m.server->drawn({});  // the next turn has none
    ASSERT_TRUE(pumpUntil([&] { return s.ofType("draw").size() == 2; }));
    const QJsonArray first = s.ofType("draw")[0]["drawings"].toArray();
    ASSERT_EQ(first.size(), 1);
    const QJsonObject o = first[0].toObject();
    EXPECT_EQ(o["robot"].toInt(), 1);
    EXPECT_EQ(o["turn"].toInt(), 7);
    EXPECT_EQ(o["aw"].toInt(), 800);
    const QJsonArray shapes = o["shapes"].toArray();
    ASSERT_EQ(shapes.size(), 2);
    EXPECT_EQ(shapes[0].toArray()[0].toString(), "line");
    EXPECT_EQ(shapes[1].toArray()[3].toString(), QString::fromUtf8("caf\xC3\xA9"));
    EXPECT_TRUE(s.ofType("draw")[1]["drawings"].toArray().isEmpty());
    // Without "Broadcast recording" the arena is not shown, nor its drawing.
    m.w.broadcastRecording = false;
    m.server->drawn({d});
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(s.ofType("draw").size(), 2u);
}
