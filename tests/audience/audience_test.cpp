// The audience server over real sockets on 127.0.0.1: lines, chat, files,
// the command hand-over, the log broadcast, and clients that misbehave.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "audience/audience_server.h"
#include "engine/match.h"
#include "engine/match_log.h"
#include "robot/robot_text.h"
#include "support/arena.h"

using namespace gorvik;
using namespace gorvik::test;
namespace fs = std::filesystem;

namespace {

constexpr int timeoutMs = 20000;

// The window's yield: the event queue runs once.
struct EventPlatform : TestPlatform {
    AudienceServer* server = nullptr;
    void audienceSend(int slot, const std::string& text) override {
        TestPlatform::audienceSend(slot, text);
        if (server) server->send(slot, text);
    }
    void yield() override {
        TestPlatform::yield();
        QCoreApplication::processEvents();
    }
};

struct Client {
    QTcpSocket s;
    QByteArray got;
    explicit Client(quint16 port) { s.connectToHost(QHostAddress::LocalHost, port); }
    void send(const QByteArray& data) {
        s.write(data);
        s.flush();
    }
    // Waits until `n` bytes have arrived in all.
    bool receive(qsizetype n) {
        return QTest::qWaitFor(
            [&] {
                got += s.readAll();
                return got.size() >= n;
            },
            timeoutMs);
    }
    bool closed() {
        return QTest::qWaitFor(
            [&] {
                got += s.readAll();
                return s.state() == QAbstractSocket::UnconnectedState;
            },
            timeoutMs);
    }
};

struct Audience : ::testing::Test {
    World w;
    EventPlatform platform;
    TempFolder folder;
    AudienceServer server{w};
    std::vector<std::string> commands;  // lines handed to the command channel

    void SetUp() override {
        w.platform = &platform;
        platform.server = &server;
        w.folder = folder.str();
        server.setCommandSink([this](const std::string& line) { commands.push_back(line); });
        ASSERT_TRUE(server.listen(0, QHostAddress::LocalHost)) << server.errorString();
    }
    std::unique_ptr<Client> connect() {
        const int before = server.acceptedCount();
        auto c = std::make_unique<Client>(server.port());
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.acceptedCount() > before; }, timeoutMs));
        return c;
    }
    // Sends `data` and waits until the server has handed over `lines` more
    // commands in all.
    bool say(Client& c, const QByteArray& data, size_t lines = 1) {
        const size_t want = commands.size() + lines;
        c.send(data);
        return QTest::qWaitFor([&] { return commands.size() >= want; }, timeoutMs);
    }
    // Waits until the server has read everything sent on the connection: a
    // marker line comes back as a command. Lines wait in the buffer until
    // more data arrives, so empty lines follow it until it is through.
    bool settle(Client& c) {
        const std::string marker = "settle " + std::to_string(commands.size());
        c.send(QByteArray::fromStdString(marker + "\r\n"));
        return QTest::qWaitFor(
            [&] {
                if (std::find(commands.begin(), commands.end(), marker) != commands.end()) return true;
                c.send("\r\n");
                return false;
            },
            timeoutMs);
    }
    void file(const std::string& name, const std::string& content) {
        std::ofstream(folder.file(name), std::ios::binary) << content;
    }
};

}  // namespace

TEST_F(Audience, ChatNamesTheClientAndLogsItsLines) {
    auto c = connect();
    ASSERT_TRUE(say(*c, "CHAT Ann\r\n"));
    EXPECT_EQ(server.clientName(0), "Ann");
    EXPECT_TRUE(platform.log.empty());  // naming logs nothing
    ASSERT_TRUE(say(*c, "hello\r\n"));
    ASSERT_TRUE(say(*c, "chat still chatting\r\n"));  // a named client's CHAT is chat text
    EXPECT_EQ(platform.log, (std::vector<std::string>{"Ann: hello", "Ann: still chatting"}));
    EXPECT_EQ(commands, (std::vector<std::string>{"Ann", "hello", "still chatting"}));
    EXPECT_EQ(server.clientName(0), "Ann");  // a name, once set, stays

    auto unnamed = connect();
    ASSERT_TRUE(say(*unnamed, "hello\r\n"));
    EXPECT_EQ(platform.log.size(), 2u);  // not logged, still handed on
    EXPECT_EQ(commands.back(), "hello");
    auto bob = connect();
    ASSERT_TRUE(say(*bob, "chat Bob\r\n"));
    EXPECT_EQ(server.clientName(2), "Bob");
}

TEST_F(Audience, AChatNameIsAsLongAsARobotNameAtMost) {
    auto c = connect();
    const std::string name(60000, 'N');
    ASSERT_TRUE(say(*c, QByteArray::fromStdString("CHAT " + name + "\r\n")));
    EXPECT_EQ(server.clientName(0), std::string(RobotTextLimits::maxName, 'N'));
    ASSERT_TRUE(say(*c, "hi\r\n"));
    EXPECT_EQ(platform.log, (std::vector<std::string>{std::string(RobotTextLimits::maxName, 'N') + ": hi"}));
}

// One client must not fill the log and the recording: a long chat line is
// cut, and a client's lines are logged at a bounded rate; the others are
// not logged, and it is told so once. Other clients chat on.
TEST_F(Audience, ChatLinesAreCutAndTheirRateIsBounded) {
    AudienceServer::ChatLimits limits;
    limits.lines = 3;
    limits.windowMs = 60000;
    server.setChatLimits(limits);
    w.broadcastLog = true;
    auto c = connect();
    ASSERT_TRUE(say(*c, "CHAT Ann\r\n"));
    struct Case {
        std::string line, logged;  // logged: empty for none
    };
    const std::vector<Case> cases = {
        {std::string(64 * 1024 - 16, 'x'), "Ann: " + std::string(limits.maxLine, 'x') + "..."},
        {std::string(limits.maxLine, 'y'), "Ann: " + std::string(limits.maxLine, 'y')},
        {"short", "Ann: short"},
        {"one too many", ""},
        {"and another", ""},
    };
    for (const Case& k : cases) {
        const size_t before = platform.log.size();
        ASSERT_TRUE(say(*c, QByteArray::fromStdString(k.line + "\r\n")));
        if (k.logged.empty()) {
            EXPECT_EQ(platform.log.size(), before) << k.line;
        } else {
            ASSERT_EQ(platform.log.size(), before + 1);
            EXPECT_EQ(platform.log.back(), k.logged);
        }
        EXPECT_EQ(commands.back(), k.line) << "the command channel gets every line as before";
    }
    ASSERT_TRUE(c->receive(1));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            c->got += c->s.readAll();
            return c->got.contains("this line was not shown");
        },
        timeoutMs));
    EXPECT_EQ(c->got.count("this line was not shown"), 1) << "told once per window";
    auto bob = connect();
    ASSERT_TRUE(say(*bob, "CHAT Bob\r\n"));
    ASSERT_TRUE(say(*bob, "hi Ann\r\n"));
    EXPECT_EQ(platform.log.back(), "Bob: hi Ann");

    // A new window: the client is heard again.
    limits.windowMs = 1;
    server.setChatLimits(limits);
    QTest::qWait(5);
    ASSERT_TRUE(say(*c, "back\r\n"));
    EXPECT_EQ(platform.log.back(), "Ann: back");
}

TEST_F(Audience, LinesAreCrLfEndedOneAtATimeWithBackspaces) {
    auto c = connect();
    // Two lines in one piece of data: only the first now.
    ASSERT_TRUE(say(*c, "CHAT Ann\r\nhello\r\n"));
    EXPECT_EQ(commands, (std::vector<std::string>{"Ann"}));
    ASSERT_TRUE(say(*c, "x"));  // more data: the waiting line is taken
    EXPECT_EQ(commands.back(), "hello");
    ASSERT_TRUE(say(*c, "\r\n"));
    EXPECT_EQ(commands.back(), "x");
    // A line ended by LF alone is never taken.
    ASSERT_TRUE(say(*c, "lf only\nend\r\n"));
    EXPECT_EQ(commands.back(), "lf only\nend");
    // The backspace removes itself and the character before it.
    ASSERT_TRUE(say(*c, "ENDMATC\bH\r\n"));
    EXPECT_EQ(commands.back(), "ENDMATH");
    ASSERT_TRUE(say(*c, "\b\bab\b\bcd\r\n"));  // at the start of a line: just itself
    EXPECT_EQ(commands.back(), "cd");
}

TEST_F(Audience, GetFileSendsAFileOfTheFolder) {
    file("results.txt", "Ann -> 3\r\n");
    auto c = connect();
    ASSERT_TRUE(say(*c, "GETFILE results.txt\r\n"));
    ASSERT_TRUE(c->receive(10));
    EXPECT_EQ(c->got, "Ann -> 3\r\n");
    EXPECT_EQ(commands.back(), "results.txt");
    c->got.clear();
    ASSERT_TRUE(say(*c, "getfile C:\\any\\where\\results.txt\r\n"));
    ASSERT_TRUE(c->receive(10));
    EXPECT_EQ(c->got, "Ann -> 3\r\n");
    // A file larger than the pending-output bound arrives whole, unchanged.
    std::string big(3 * 1024 * 1024, '\0');
    std::mt19937 rng(7);
    for (char& ch : big) ch = static_cast<char>(rng());
    file("big.rec", big);
    c->got.clear();
    ASSERT_TRUE(say(*c, "GETFILE big.rec\r\n"));
    ASSERT_TRUE(c->receive(static_cast<qsizetype>(big.size())));
    EXPECT_TRUE(c->got == QByteArray::fromStdString(big));
    EXPECT_TRUE(w.socketInUse[0]);
}

TEST_F(Audience, GetFileRefusesEverythingButAPlainFileOfTheFolder) {
    file("good.txt", "good");
    const fs::path outside = folder.path.parent_path() / ("outside_" + folder.path.filename().string());
    std::ofstream(outside) << "secret";
    fs::create_directory(folder.path / "sub");
    std::ofstream(folder.path / "sub" / "inner.txt") << "inner";
    fs::create_symlink(outside, folder.path / "link.txt");
    fs::create_symlink("good.txt", folder.path / "samefolder.txt");  // no link is followed at all
    fs::create_hard_link(outside, folder.path / "hard.txt");  // a second name of a file from elsewhere
    fs::create_hard_link(folder.path / "good.txt", folder.path / "twin.txt");
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0600), 0);
    const char* refused[] = {
        "GETFILE ../" , "GETFILE ..", "GETFILE .", "GETFILE ", "GETFILE missing.txt", "GETFILE link.txt",
        "GETFILE samefolder.txt", "GETFILE sub", "GETFILE fifo", "GETFILE /etc/passwd",
        "GETFILE ..\\..\\..\\etc\\passwd", "GETFILE sub/../../x", "GETFILE hard.txt", "GETFILE twin.txt",
    };
    auto c = connect();
    for (const char* line : refused) ASSERT_TRUE(say(*c, QByteArray(line) + "\r\n")) << line;
    // GETFILE ../outside_... names outside_... in the folder, where it is not.
    ASSERT_TRUE(say(*c, QByteArray::fromStdString("GETFILE ../" + outside.filename().string() + "\r\n")));
    ASSERT_TRUE(say(*c, "GETFILE good.txt\r\n"));  // while it has a second name: refused too
    ASSERT_TRUE(settle(*c));
    EXPECT_EQ(c->got, "");
    fs::remove(folder.path / "twin.txt");
    ASSERT_TRUE(say(*c, "GETFILE good.txt\r\n"));
    ASSERT_TRUE(c->receive(4));
    ASSERT_TRUE(settle(*c));
    EXPECT_EQ(c->got, "good");  // nothing before it, nothing after
    fs::remove(outside);
}

TEST_F(Audience, BlockTelnetStopsFilesAndCommands) {
    file("results.txt", "data");
    w.blockTelnet = true;
    auto c = connect();
    c->send("CHAT Ann\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.clientName(0) == "Ann"; }, timeoutMs));
    c->send("GETFILE x\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !platform.log.empty(); }, timeoutMs));
    EXPECT_EQ(platform.log, (std::vector<std::string>{"Ann: x"}));
    c->send("GETFILE results.txt\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return platform.log.size() == 2; }, timeoutMs));
    EXPECT_TRUE(commands.empty());
    c->got += c->s.readAll();
    EXPECT_TRUE(c->got.isEmpty());
}

TEST_F(Audience, TheLogReachesEveryClientWithCrLf) {
    w.broadcastLog = true;
    auto a = connect();
    auto b = connect();
    auto gone = connect();
    gone->s.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.socketInUse[2]; }, timeoutMs));
    const int yields = platform.yields;
    writeLog(w, "Ann: hello");
    EXPECT_EQ(platform.yields - yields, 2);  // one yield per client served
    writeLog(w, std::string("Results thus far:") + crlf + "Ann -> 3" + crlf + "Bob -> 1" + crlf);
    const QByteArray expected = "Ann: hello\r\nResults thus far:\r\nAnn -> 3\r\nBob -> 1\r\n\r\n";
    for (Client* c : {a.get(), b.get()}) {
        ASSERT_TRUE(c->receive(expected.size()));
        EXPECT_EQ(c->got, expected);
    }
    w.broadcastLog = false;
    writeLog(w, "not sent");
    ASSERT_TRUE(settle(*a));
    a->got += a->s.readAll();
    EXPECT_EQ(a->got, expected);
}

TEST_F(Audience, SlotsAreNeverReusedAndThe102ndConnectionIsClosed) {
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < tableSize; ++i) clients.push_back(std::make_unique<Client>(server.port()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.acceptedCount() == tableSize; }, timeoutMs));
    for (int i = 0; i < tableSize; ++i) EXPECT_TRUE(w.socketInUse[i]) << i;
    clients[5]->s.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.socketInUse[5]; }, timeoutMs));
    Client late(server.port());
    EXPECT_TRUE(late.closed());
    EXPECT_EQ(server.acceptedCount(), tableSize);
    EXPECT_FALSE(w.socketInUse[5]);  // the freed slot is not taken again
    // The others are still served.
    ASSERT_TRUE(say(*clients[100], "last\r\n"));
    EXPECT_EQ(commands.back(), "last");
}

TEST_F(Audience, EndlessInputWithoutCrLfDisconnectsTheClient) {
    auto greedy = connect();
    auto polite = connect();
    const QByteArray mb(1024 * 1024, 'a');
    greedy->send(mb);
    EXPECT_TRUE(greedy->closed());
    EXPECT_FALSE(w.socketInUse[0]);
    EXPECT_TRUE(commands.empty());
    ASSERT_TRUE(say(*polite, "still here\r\n"));
    EXPECT_EQ(commands.back(), "still here");
}

TEST_F(Audience, AClientThatNeverReadsIsDropped) {
    const size_t limit = 256 * 1024;
    server.setLimits(AudienceServer::defaultMaxInput, limit);
    w.broadcastLog = true;
    // A raw client with a small receive window that never reads.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(server.port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.acceptedCount() == 1; }, timeoutMs));
    auto reader = connect();
    const std::string line(1000, 'x');
    size_t sent = 0;
    size_t worst = 0;
    // Up to 64 MB of log: far more than the system buffers between us.
    while (w.socketInUse[0] && sent < 64u * 1024 * 1024) {
        writeLog(w, line);
        sent += line.size() + 2;
        worst = std::max(worst, server.pendingOutput(0));
        reader->got += reader->s.readAll();
        reader->got.clear();
    }
    EXPECT_FALSE(w.socketInUse[0]);
    EXPECT_LE(worst, limit);
    EXPECT_TRUE(w.socketInUse[1]);  // the reader stays
    ::close(fd);
}

TEST_F(Audience, AClientThatNeverReadsDuringALongMatchIsDroppedAndTheMatchGoesOn) {
    const size_t limit = 256 * 1024;
    server.setLimits(AudienceServer::defaultMaxInput, limit);
    w.broadcastLog = true;
    w.animDelay = -1;
    w.gameCount = 2;
    FakeHostTable hosts;
    w.hosts = &hosts;
    // Two robots that never meet; one talks a kilobyte every turn.
    size_t worst = 0;
    for (int slot = 0; slot < 2; ++slot) {
        w.teamOf[slot] = -1;
        w.robots[slot] = std::make_unique<Robot>(w);
        w.robots[slot]->loadrobot("", "vbr");  // takes the slot: robotCount grows
    }
    hosts.at(0)->routines["core"] = [&](std::span<const Value>) {
        writeLog(w, std::string(1000, 'x'));
        worst = std::max(worst, server.pendingOutput(0));
        return Value();
    };
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(server.port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.acceptedCount() == 1; }, timeoutMs));
    auto reader = connect();
    QByteArray tail;
    platform.onYield = [&] {
        tail += reader->s.readAll();
        if (tail.size() > 100) tail = tail.right(100);
    };
    startMatch(w);
    EXPECT_EQ(w.gamesLeft, 0);  // both games played to their end
    EXPECT_FALSE(w.socketInUse[0]);
    EXPECT_LE(worst, limit);
    EXPECT_TRUE(w.socketInUse[1]);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            tail += reader->s.readAll();
            return tail.endsWith("That's all. Nothing left to see here.\r\n");
        },
        timeoutMs));
    ::close(fd);
}

TEST_F(Audience, ControlCharactersInChatNeverReachTheLogAsThemselves) {
    // A terminal escape or a lone CR in a name or a chat line could forge log
    // lines or drive the operator's terminal.
    auto c = connect();
    ASSERT_TRUE(say(*c, "CHAT Ann\x1b[2J\r\n"));
    ASSERT_TRUE(say(*c, "hi\rGame over. Ann won this game.\x07\r\n"));
    ASSERT_EQ(platform.log.size(), 1u);
    EXPECT_EQ(platform.log[0], "Ann?[2J: hi?Game over. Ann won this game.?");
}

TEST_F(Audience, GarbageBytesAreHarmless) {
    w.broadcastLog = true;
    auto c = connect();
    ASSERT_TRUE(say(*c, "CHAT \xff\x01\r\n"));
    std::mt19937 rng(12232);
    for (int round = 0; round < 50; ++round) {
        QByteArray junk(1 + static_cast<int>(rng() % 2000), '\0');
        for (char& ch : junk) ch = static_cast<char>(rng());
        c->send(junk);
    }
    c->send("\r\n");
    ASSERT_TRUE(settle(*c));
    ASSERT_TRUE(settle(*c));
    EXPECT_TRUE(w.socketInUse[0]);
    c->got.clear();
    writeLog(w, "still fine");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            c->got += c->s.readAll();
            return c->got.contains("still fine\r\n");
        },
        timeoutMs));
}

TEST(AudienceListen, ATakenPortFailsQuietly) {
    World w;
    AudienceServer first(w), second(w);
    ASSERT_TRUE(first.listen(0, QHostAddress::LocalHost));
    EXPECT_FALSE(second.listen(first.port(), QHostAddress::LocalHost));
    EXPECT_FALSE(second.isListening());
    second.send(0, "nobody\r\n");  // nothing connected: nothing happens
}
