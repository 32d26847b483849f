// The local channel: the line protocol over a real local socket, the
// commands through it, one program per folder, and the gorvik-link client.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sys/stat.h>
#include <QProcess>
#include <QTest>

#include "engine/match.h"
#include "remote/link_protocol.h"
#include "remote/link_server.h"
#include "remote/remote_fixture.h"
#include "support/link_client.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

// The upper bound, in milliseconds, for every wait on a socket or on the helper process.
constexpr int timeoutMs = 20000;

// Each test gets a LinkServer listening in the arena's temp folder; a failed listen stops the test
// and shows its error text.
struct Channel : ::testing::Test {
    LinkArena a;
    LinkServer server{a.link};
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.listen(a.folder.str(), &error)) << error;
    }
};

}  // namespace

TEST(LinkText, EscapesRoundTrip) {
    const std::string texts[] = {"", "plain", "a\\b", "Exit -> 3\r\nOther -> 1\r\n", "\\n is not a newline",
                                 std::string("nul\0byte", 8), "\xff\xfe latin-1", "trailing\\"};
    for (const std::string& t : texts) {
        // The escaped form must hold no CR or LF, because each request and answer is one line, and
        // unescaping must give back each text exactly, including NUL, 8-bit bytes and a trailing
        // backslash.
        const std::string e = escapeLinkText(t);
        EXPECT_EQ(e.find('\n'), std::string::npos);
        EXPECT_EQ(e.find('\r'), std::string::npos);
        EXPECT_EQ(unescapeLinkText(e), t);
    }
    EXPECT_EQ(unescapeLinkText("c:\\bots\\x"), "c:\\bots\\x");  // unknown escapes stand for themselves
}

TEST_F(Channel, PokeReadAndAdvise) {
    LinkClient poker, watcher;
    ASSERT_TRUE(poker.open(server.socketPath()));
    ASSERT_TRUE(watcher.open(server.socketPath()));
    // After ADVISE, each change of the text is pushed to the watcher as a TEXT line.
    EXPECT_EQ(watcher.ask("ADVISE"), "OK");
    EXPECT_EQ(poker.ask("POKE SETTEAM 2.5"), "OK");
    EXPECT_EQ(watcher.line(), "TEXT SETTEAM 2.5");
    EXPECT_DOUBLE_EQ(*a.link.pendingTeam(), 3.5);
    EXPECT_EQ(poker.ask("READ"), "TEXT SETTEAM 2.5");
    // The same text again changes nothing and is not announced.
    EXPECT_EQ(poker.ask("POKE SETTEAM 2.5"), "OK");
    EXPECT_EQ(poker.ask("POKE two\\r\\nlines \\\\ here"), "OK");
    EXPECT_EQ(a.link.text(), "two\r\nlines \\ here");
    EXPECT_EQ(watcher.line(), "TEXT two\\r\\nlines \\\\ here");
    // Request words are matched exactly, so a lowercase poke is unknown.
    EXPECT_EQ(poker.ask("poke x"), "ERR unknown request");
    EXPECT_EQ(poker.ask("POKE"), "OK");  // the empty text
    EXPECT_EQ(a.link.text(), "");
}

TEST_F(Channel, CommandsThroughTheChannel) {
    LinkClient c;
    ASSERT_TRUE(c.open(server.socketPath()));
    const struct {
        const char* poke;
        std::function<bool(World&)> check;
    } cases[] = {
        {"ARENA 640 480", [](World& w) { return w.arenaWidth == 30000 && w.arenaHeight == 30000; }},
        {"ARENA 640", [](World& w) { return w.arenaWidth == 640 && w.arenaHeight == 640; }},
        {"GAMECOUNT5", [](World& w) { return w.gameCount == 5; }},
        {"gamecount 2.5", [](World& w) { return w.gameCount == 2; }},
        {"GAMECOUNT lots", [](World& w) { return w.gameCount == 2; }},
        {"BeginMatch", [](World& w) { return w.beginMatchRequested; }},
        {"MINIMIZE", [](World& w) { return w.animDelay == -1; }},
    };
    // Each check runs right after the OK, so a command has finished before its answer; the cases
    // share one world in order, so the rejected "GAMECOUNT lots" leaves the 2 from the case
    // before.
    for (const auto& k : cases) {
        EXPECT_EQ(c.ask(QByteArray("POKE ") + k.poke), "OK") << k.poke;
        EXPECT_TRUE(k.check(a.w)) << k.poke;
    }
    std::ofstream(a.folder.file("Bot.vbr")) << "Sub Core()\nEnd Sub\n";
    EXPECT_EQ(c.ask("POKE SETTEAM 2.5"), "OK");
    // The relative name resolves in the folder, and "SETTEAM 2.5" gives team 2.
    EXPECT_EQ(c.ask("POKE addrobot Bot.vbr"), "OK");
    ASSERT_EQ(a.w.robotCount, 1);
    EXPECT_EQ(a.w.teamOf[0], 2);
    EXPECT_EQ(c.ask("POKE EXIT"), "OK");  // answered before the program ends
    EXPECT_TRUE(a.w.quit);
}

TEST_F(Channel, ResultsReadBackAfterAMatchAndARobotNamedExit) {
    LinkClient watcher;
    ASSERT_TRUE(watcher.open(server.socketPath()));
    EXPECT_EQ(watcher.ask("ADVISE"), "OK");
    a.w.gameCount = 1;
    a.add("Exit");
    a.add("Other");
    startMatch(a.w);
    // The watcher gets the result text as one escaped line that ends in the escaped CR LF of the
    // last robot's line.
    const QByteArray advised = watcher.line();
    EXPECT_TRUE(advised.startsWith("TEXT Exit.0 -> ")) << advised.toStdString();
    EXPECT_TRUE(advised.endsWith("\\r\\n")) << advised.toStdString();
    EXPECT_TRUE(advised.contains("\\r\\nOther.1 -> "));
    LinkClient reader;
    ASSERT_TRUE(reader.open(server.socketPath()));
    // A client that connects later reads back the same line.
    EXPECT_EQ(reader.ask("READ"), advised);
    // The results are read as a command: the first robot's name is EXIT...
    EXPECT_EQ(a.host.calls, (std::vector<std::string>{"exit"}));
}

TEST_F(Channel, AnEndlessRequestIsRefusedAndTheClientDropped) {
    LinkClient c;
    ASSERT_TRUE(c.open(server.socketPath()));
    // The request is ten bytes past linkMaxRequest and has no newline; the server answers with an
    // error and closes the connection rather than buffer more.
    const QByteArray big(static_cast<qsizetype>(linkMaxRequest) + 10, 'x');
    c.s.write("POKE " + big);
    c.s.flush();
    EXPECT_EQ(c.line(), "ERR request too long");
    EXPECT_TRUE(c.closed());
    // The oversized POKE is not applied.
    EXPECT_TRUE(a.link.text().empty());
    LinkClient next;  // the channel still serves
    ASSERT_TRUE(next.open(server.socketPath()));
    // A READ of the empty text answers "TEXT " with nothing after the blank.
    EXPECT_EQ(next.ask("READ"), "TEXT ");
}

TEST_F(Channel, OneProgramPerFolder) {
    // A second program with the same folder runs without the channel...
    RecordingHost host2{a.w};
    RemoteLink link2{host2};
    LinkServer second{link2};
    std::string error;
    // The second server's listen fails for the taken folder and says that another arena program is
    // running.
    EXPECT_FALSE(second.listen(a.folder.str(), &error));
    EXPECT_NE(error.find("another arena program"), std::string::npos) << error;
    // ...one with another folder has its own, under another name.
    TempFolder other;
    LinkServer third{link2};
    ASSERT_TRUE(third.listen(other.str(), &error)) << error;
    // The socket path depends on the folder.
    EXPECT_NE(third.socketPath(), server.socketPath());
    // The same folder through another spelling meets the same program.
    std::string path;
    // The same folder written with a trailing "/./" maps to the same socket path, so both
    // spellings reach one program.
    ASSERT_TRUE(linkSocketPath(a.folder.str() + "/./", false, path, error)) << error;
    EXPECT_EQ(path, server.socketPath());
}

TEST(LinkServerStart, TakesOverASocketLeftByAnEndedProgram) {
    LinkArena a;
    std::string path, error;
    ASSERT_TRUE(linkSocketPath(a.folder.str(), true, path, error)) << error;
    // A socket file nobody listens on any more.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ::unlink(path.c_str());
    // Binding creates the socket file, and closing it without listening leaves a file that no one
    // serves.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    LinkServer server{a.link};
    // listen still succeeds and a client can connect, so the stale file is replaced.
    ASSERT_TRUE(server.listen(a.folder.str(), &error)) << error;
    LinkClient c;
    ASSERT_TRUE(c.open(server.socketPath()));
}

TEST(LinkServerStart, TheSocketIsPrivate) {
    LinkArena a;
    LinkServer server{a.link};
    ASSERT_TRUE(server.listen(a.folder.str()));
    std::string dir, error;
    ASSERT_TRUE(linkFolder(false, dir, error)) << error;
    struct stat st {};
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
    // Group and other permission bits must be clear on the folder holding the sockets and on the
    // socket itself, which must be a real socket inside that folder.
    EXPECT_EQ(st.st_mode & 077, 0u);
    ASSERT_EQ(::lstat(server.socketPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(server.socketPath().rfind(dir + "/", 0), 0u);
}

// gorvik-link as a user runs it, against a channel in this process.
#ifdef GORVIK_LINK_EXE
namespace {
// A status of -1 means the process did not finish in time; -2 means it did not exit normally.
struct LinkRun {
    int status = -1;
    QByteArray out, err;
};
LinkRun gorvikLink(const QStringList& args) {
    QProcess p;
    p.start(GORVIK_LINK_EXE, args);
    LinkRun r;
    // qWaitFor keeps this process's event loop running, so the server in this process can answer
    // the helper while the test waits.
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}
}  // namespace

TEST_F(Channel, GorvikLinkPokesReadsAndWatches) {
    const QString folder = QString::fromStdString(a.folder.str());
    LinkRun poke = gorvikLink({"--folder", folder, "poke", "GAMECOUNT 7"});
    EXPECT_EQ(poke.status, 0) << poke.err.toStdString();
    EXPECT_EQ(a.w.gameCount, 7);
    a.link.setText("Exit -> 3\r\nOther -> 1\r\n");
    LinkRun read = gorvikLink({"--folder", folder, "read"});
    EXPECT_EQ(read.status, 0);
    // read turns CR LF into LF and adds a final newline; with --raw the escaped line is printed as
    // received.
    EXPECT_EQ(read.out, "Exit -> 3\nOther -> 1\n");
    LinkRun raw = gorvikLink({"--folder", folder, "--raw", "read"});
    EXPECT_EQ(raw.out, "Exit -> 3\\r\\nOther -> 1\\r\\n\n");
    // The arena's 8-bit names reach the terminal as UTF-8; UTF-8 stays as it is.
    a.link.setText("J\xf6rg -> 1\r\n");
    // The single byte 0xF6 is taken as an 8-bit character and printed as its two-byte UTF-8 form,
    // while text that is already UTF-8 passes unchanged.
    EXPECT_EQ(gorvikLink({"--folder", folder, "read"}).out, "J\xc3\xb6rg -> 1\n");
    a.link.setText("ADDROBOT /home/j\xc3\xb6rg/a.vbr");
    EXPECT_EQ(gorvikLink({"--folder", folder, "read"}).out, "ADDROBOT /home/j\xc3\xb6rg/a.vbr\n");

    QProcess watch;
    watch.start(GORVIK_LINK_EXE, {"--folder", folder, "watch"});
    // The server sees the watcher connect, but it may not have read its advise request yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.clientCount() == 1; }, timeoutMs));
    // The watcher has asked for changes once its request has been read.
    QByteArray seen;
    int n = 0;
    // The text changes on every try, with n making each one new, until the watcher has printed
    // one, which shows that the advise is in place.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            a.link.setText("first " + std::to_string(n++));
            seen += watch.readAllStandardOutput();
            return seen.contains("first");
        },
        timeoutMs));
    // After that, one change must reach the watcher.
    a.link.setText("second");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            seen += watch.readAllStandardOutput();
            return seen.contains("second\n");
        },
        timeoutMs));
    // watch runs until it is killed.
    watch.kill();
    watch.waitForFinished();
}

TEST(GorvikLink, ClearErrors) {
    TempFolder empty;
    LinkRun none = gorvikLink({"--folder", QString::fromStdString(empty.str()), "read"});
    // With no server for the folder, the status is 1 and a message explains why, as it is for a
    // folder that does not exist.
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.err.contains("no arena program is running for the folder")) << none.err.toStdString();
    LinkRun missing = gorvikLink({"--folder", QString::fromStdString(empty.file("nowhere")), "poke", "EXIT"});
    EXPECT_EQ(missing.status, 1);
    for (const QStringList& bad : {QStringList{}, QStringList{"poke"}, QStringList{"shout", "x"},
                                   QStringList{"read", "extra"}, QStringList{"--folder"}}) {
        LinkRun r = gorvikLink(bad);
        // Malformed command lines give status 2 and a message prefixed with the program's name.
        EXPECT_EQ(r.status, 2) << bad.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("gorvik-link: ")) << r.err.toStdString();
    }
    LinkRun help = gorvikLink({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains("Usage: gorvik-link"));
}
#endif

namespace {

// A host whose ENDMATCH runs the event queue (as a message box or a match
// would) and lets the test act meanwhile.
struct BusyHost : RecordingHost {
    using RecordingHost::RecordingHost;
    // Runs inside endMatch, after the call has been recorded, while the command is still in
    // progress.
    std::function<void()> during;
    void endMatch() override {
        RecordingHost::endMatch();
        if (during) during();
    }
};

// Like Channel, except that the link's host is a BusyHost, so a test can act in the middle of
// ENDMATCH.
struct BusyChannel : ::testing::Test {
    Arena a;
    TempFolder folder;
    BusyHost host{a.w};
    RemoteLink link{host};
    LinkServer server{link};
    void SetUp() override {
        a.w.folder = folder.str();
        std::string error;
        ASSERT_TRUE(server.listen(folder.str(), &error)) << error;
    }
    // The server's end of the one client connected.
    QLocalSocket* serverSide() {
        // Waits until the server owns exactly one QLocalSocket child and returns it, or returns
        // null after the timeout.
        QLocalSocket* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                const auto all = server.findChildren<QLocalSocket*>();
                if (all.size() == 1) found = all.front();
                return found != nullptr;
            },
            timeoutMs);
        return found;
    }
};

}  // namespace

TEST_F(BusyChannel, ACommandRunsAfterTheSocketsSignalHasReturned) {
    LinkClient c;
    ASSERT_TRUE(c.open(server.socketPath()));
    QLocalSocket* peer = serverSide();
    ASSERT_NE(peer, nullptr);
    // Connected after the server's own handler: it runs once that has returned.
    int signalsDone = 0;
    // Connected after the server's own readyRead slot, this counter only rises once the server's
    // handler has returned.
    QObject::connect(peer, &QLocalSocket::readyRead, peer, [&] { ++signalsDone; });
    int doneWhenRun = -1;
    host.during = [&] { doneWhenRun = signalsDone; };
    EXPECT_EQ(c.ask("POKE ENDMATCH"), "OK");
    // A count of at least 1 shows that the command ran after the signal, not inside the handler;
    // run inside it, the count would still be 0.
    EXPECT_GE(doneWhenRun, 1);
}

TEST_F(BusyChannel, AClientThatLeavesWhileItsCommandRunsTheEventQueueIsDroppedSafely) {
    LinkClient c;
    ASSERT_TRUE(c.open(server.socketPath()));
    // The QPointer turns null once the socket is deleted.
    QPointer<QLocalSocket> peer = serverSide();
    ASSERT_TRUE(peer);
    bool gone = false;
    host.during = [&] {
        // What a message box's own event loop did: the client hangs up and
        // its socket is deleted before the command returns.
        c.s.abort();
        gone = QTest::qWaitFor([&] { return peer.isNull(); }, timeoutMs);
    };
    // Both requests are sent without waiting, so READ is already on its way when the client hangs
    // up.
    c.post("POKE ENDMATCH");
    c.post("READ");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.calls.empty(); }, timeoutMs));
    EXPECT_TRUE(gone);
    // Only ENDMATCH ran; the gone client's READ is dropped, and the server counts no clients.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"endmatch"}));
    EXPECT_EQ(server.clientCount(), 0);
    // The channel goes on serving.
    host.during = nullptr;
    LinkClient next;
    ASSERT_TRUE(next.open(server.socketPath()));
    EXPECT_EQ(next.ask("POKE GAMECOUNT 4"), "OK");
    EXPECT_EQ(a.w.gameCount, 4);
}

TEST_F(BusyChannel, ACommandThatRunsTheEventQueueKeepsTheOrderOfLaterRequests) {
    LinkClient c, d;
    ASSERT_TRUE(c.open(server.socketPath()));
    ASSERT_TRUE(d.open(server.socketPath()));
    host.during = [&] {
        // Requests that arrive while the command runs wait for it.
        d.post("POKE GAMECOUNT 9");
        // Running the event loop for 50 ms gives the server the chance to handle d's request too
        // early.
        QTest::qWait(50);
        EXPECT_NE(a.w.gameCount, 9);
        host.calls.push_back("end of endmatch");
    };
    EXPECT_EQ(c.ask("POKE ENDMATCH"), "OK");
    EXPECT_EQ(d.line(), "OK");
    // d's poke ran only after c's command had finished.
    EXPECT_EQ(a.w.gameCount, 9);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"endmatch", "end of endmatch"}));
}

TEST_F(BusyChannel, AddrobotOfWhatCannotBeReadIsReportedAndTheProgramGoesOn) {
    LinkClient c;
    ASSERT_TRUE(c.open(server.socketPath()));
    const std::string sparse = folder.file("huge.vbr");
    {
        std::ofstream(sparse).close();
        // Resizing an empty file makes a 3 GiB file with no data written.
        std::filesystem::resize_file(sparse, std::uintmax_t(3) << 30);
    }
    // A link in the folder that points at process memory, added by its relative name.
    std::filesystem::create_symlink("/proc/self/mem", folder.file("mem.vbr"));
    for (const std::string& path : {std::string("/proc/self/pagemap"), std::string("/proc/self/mem"), sparse,
                                   std::string("mem.vbr")}) {
        a.platform.boxes.clear();
        EXPECT_EQ(c.ask(QByteArray::fromStdString("POKE ADDROBOT " + path)), "OK");
        EXPECT_EQ(a.w.robotCount, 0);
        // Each path is refused with exactly one box and no robot, while the answer is still OK.
        ASSERT_EQ(a.platform.boxes.size(), 1u) << path;
        EXPECT_NE(a.platform.boxes[0].text.find("it was not added"), std::string::npos) << a.platform.boxes[0].text;
    }
    // The link text keeps the last poked command as given, relative name included.
    EXPECT_EQ(c.ask("READ"), "TEXT ADDROBOT mem.vbr");
}
