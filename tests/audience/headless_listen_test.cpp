// The headless runner as a served match: the audience follows it over TCP
// and the local channel steers it, from other threads, as other programs
// would.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTcpServer>
#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "app/headless.h"
#include "remote/link_protocol.h"
#include "support/temp_folder.h"

using namespace gorvik;
using namespace std::chrono_literals;

namespace {

// Robot files for every run are read from this folder, found through GORVIK_SOURCE_DIR, so the
// tests do not depend on the working directory.
const std::string fixtures = std::string(GORVIK_SOURCE_DIR) + "/tests/audience/fixtures/";

// Listening on port 0 lets the system pick an unused port, which is read back. The probe is
// destroyed on return, which releases the port for the runner to bind.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

// Connects again and again until the runner serves, or gives up.
int connectTcp(quint16 port, int rcvbuf = 0) {
    // The runner may not be listening yet when a client thread starts, so connecting is retried
    // every 2 ms until a 30-second deadline.
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // A nonzero rcvbuf shrinks this socket's receive buffer, so data the client never reads
        // fills it quickly. Zero keeps the system default.
        if (rcvbuf) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
        // With a 30-second receive timeout, recv in readUntil fails instead of blocking forever
        // when the runner stops sending.
        timeval tv{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // On success the caller owns the descriptor. A refused connect closes this socket, and the
        // next round makes a fresh one.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
        ::close(fd);
        std::this_thread::sleep_for(2ms);
    }
    // After the deadline callers get -1; each of them checks for fd < 0.
    return -1;
}

// Each round asks linkSocketPath for the local channel's path under the folder; until it succeeds,
// no connect is tried and the loop only waits.
int connectLink(const std::string& folder) {
    std::string path, error;
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
        if (linkSocketPath(folder, false, path, error)) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            timeval tv{30, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            // snprintf copies the path into the fixed sun_path array, cutting it to fit and always
            // ending it with a NUL.
            std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
            ::close(fd);
        }
        std::this_thread::sleep_for(2ms);
    }
    return -1;
}

// Reads until `until` has been seen or the connection ends.
std::string readUntil(int fd, const std::string& until) {
    // The whole accumulated text is searched each round, so a marker split across two reads is
    // still found. On close or timeout (recv <= 0) the text read so far is returned, perhaps
    // without the marker.
    std::string got;
    char buf[65536];
    while (got.find(until) == std::string::npos) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

// status stays -1 only if the runner never ran; a parse failure sets it to 2.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// The arguments are parsed as a command line would be; a parse error returns status 2 and the
// message without running anything. Otherwise the runner's standard output and error go into
// string streams kept in the Outcome.
Outcome runWith(std::vector<std::string> args) {
    HeadlessOptions o;
    std::string error;
    Outcome r;
    if (!parseHeadlessOptions(args, o, error)) {
        r.status = 2;
        r.err = error;
        return r;
    }
    std::ostringstream out, err;
    r.status = runHeadless(o, out, err, false);
    r.out = out.str();
    r.err = err.str();
    return r;
}

}  // namespace

// The runner plays on this thread while two clients join over TCP. One connects with a 4096-byte
// receive buffer and never reads. The other reads until the first robot speaks, waits for the
// silent client to be in, reads to the end of a results block, sends ENDMATCH, then reads to the
// closing line.
TEST(HeadlessListen, TheAudienceFollowsTheMatchAndASilentClientCannotStallIt) {
    gorvik::test::TempFolder folder;
    const quint16 port = freePort();
    std::string heard;
    // silentIn holds the reader back until both clients are connected; done keeps the silent
    // client connected until the runner has returned.
    std::atomic<bool> silentIn{false}, done{false};
    std::thread silent([&] {
        // silentIn is set even if connecting gave up with -1, so the reader never waits on it
        // forever.
        const int fd = connectTcp(port, 4096);  // connects and never reads
        silentIn = true;
        while (!done) std::this_thread::sleep_for(5ms);
        if (fd >= 0) ::close(fd);
    });
    std::thread reader([&] {
        const int fd = connectTcp(port);
        if (fd < 0) return;
        // Once both clients are in and a robot has spoken, the match is
        // ended from here: a match of 1000 games would take minutes.
        heard = readUntil(fd, "Chatter.0 says, \"");
        while (!silentIn) std::this_thread::sleep_for(1ms);
        heard += readUntil(fd, "games remaining\r\n");
        // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of SIGPIPE
        // ending the test process.
        const std::string line = "ENDMATCH\r\n";
        if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) > 0)
            heard += readUntil(fd, "That's all. Nothing left to see here.\r\n");
        ::close(fd);
    });
    const Outcome r = runWith({"--folder", folder.str(), "--listen", "--port", std::to_string(port), "--games", "1000",
                               "--quiet", "--seed", "1", fixtures + "chatter.vbr", fixtures + "sitter.vbr"});
    // done is set only after runWith returns, so the silent client stays connected for the whole
    // run.
    done = true;
    reader.join();
    silent.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("serving the audience on port " + std::to_string(port)), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Chatter.0 -> "), std::string::npos);
    EXPECT_NE(heard.find("That's all. Nothing left to see here.\r\n"), std::string::npos);
    EXPECT_NE(heard.find("Chatter.0 says, \"xxxxxxxx"), std::string::npos);
    // The last results block: its lines and one more CR LF.
    const size_t block = heard.rfind("Results thus far:\r\n");
    ASSERT_NE(block, std::string::npos);
    EXPECT_NE(heard.find("\r\n\r\nThat's all", block), std::string::npos);
}

// Each command goes through the local channel, and no audience is served. The lowercase exit is
// still taken as EXIT and gives status 3 with its message, while ENDMATCH ends the match with
// status 0.
TEST(HeadlessListen, RemoteCommandsSteerTheRun) {
    struct Case {
        std::string poke;
        int status;
        std::string err;
    } cases[] = {
        {"ENDMATCH", 0, ""},
        {"exit", 3, "gorvik: ended by a remote EXIT command"},
    };
    // A fresh folder for each case gives each run its own link socket.
    for (const Case& c : cases) {
        gorvik::test::TempFolder folder;
        std::string answer;
        std::thread steer([&] {
            const int fd = connectLink(folder.str());
            if (fd < 0) return;
            readUntil(fd, "\n");  // greeting
            const std::string request = "POKE " + c.poke + "\n";
            // answer is set only when the request was sent, so a failed send shows up as a
            // mismatch with "OK\n".
            if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) > 0) answer = readUntil(fd, "\n");
            ::close(fd);
        });
        // Two sitters play until the turn limit: 1000 such games would take
        // minutes; the command ends the run long before.
        const Outcome r = runWith({"--folder", folder.str(), "--games", "1000", "--seed", "2",
                                   fixtures + "sitter.vbr", fixtures + "sitter.vbr"});
        steer.join();
        EXPECT_EQ(answer, "OK\n") << c.poke;
        EXPECT_EQ(r.status, c.status) << c.poke << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // Each " games remaining" line in standard output marks one report. Searching from p + 1
        // moves past the last hit, and a count under 1000 shows the run ended early.
        size_t games = 0;
        for (size_t p = r.out.find(" games remaining"); p != std::string::npos; p = r.out.find(" games remaining", p + 1))
            ++games;
        EXPECT_LT(games, 1000u) << c.poke;
        // Results naming Sitter.1 are expected only when the match was ended (status 0), not after
        // an exit.
        if (c.status == 0) {
            EXPECT_NE(r.out.find("Sitter.1 -> "), std::string::npos);
        }
    }
}

// A line typed by an audience client, in lowercase and ended with CR LF, ends the match just as a
// remote command does.
TEST(HeadlessListen, AnAudienceLineIsARemoteCommand) {
    gorvik::test::TempFolder folder;
    const quint16 port = freePort();
    std::string heard;
    std::thread client([&] {
        const int fd = connectTcp(port);
        if (fd < 0) return;
        const std::string line = "endmatch\r\n";
        if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) > 0)
            heard = readUntil(fd, "That's all. Nothing left to see here.\r\n");
        ::close(fd);
    });
    const Outcome r = runWith({"--folder", folder.str(), "--listen", "--port", std::to_string(port), "--games", "1000",
                               "--seed", "3", fixtures + "sitter.vbr", fixtures + "sitter.vbr"});
    client.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(heard.find("That's all. Nothing left to see here.\r\n"), std::string::npos);
    size_t games = 0;
    for (size_t p = r.out.find(" games remaining"); p != std::string::npos; p = r.out.find(" games remaining", p + 1))
        ++games;
    EXPECT_LT(games, 1000u);
}

// Without --port the port is 12232 and listening is off. Port 0 parses, while a value too big, a
// negative one, a non-number or an empty one is refused with an error naming --port.
TEST(HeadlessListen, PortOptions) {
    HeadlessOptions o;
    std::string error;
    ASSERT_TRUE(parseHeadlessOptions({"--listen", "--port", "0", "a.vbr"}, o, error)) << error;
    EXPECT_TRUE(o.listen);
    EXPECT_EQ(o.port, 0);
    HeadlessOptions d;
    ASSERT_TRUE(parseHeadlessOptions({"a.vbr"}, d, error));
    EXPECT_FALSE(d.listen);
    EXPECT_EQ(d.port, 12232);
    for (const char* bad : {"65536", "-1", "x", ""}) {
        HeadlessOptions b;
        EXPECT_FALSE(parseHeadlessOptions({"--port", bad, "a.vbr"}, b, error)) << bad;
        EXPECT_NE(error.find("--port"), std::string::npos);
    }
}

// holder keeps its port bound for the whole run. The runner reports that it cannot serve there,
// yet still plays the one game and returns 0.
TEST(HeadlessListen, ATakenPortIsReportedAndTheMatchIsPlayed) {
    gorvik::test::TempFolder folder;
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    const Outcome r = runWith({"--folder", folder.str(), "--listen", "--port", std::to_string(holder.serverPort()),
                               "--games", "1", "--quiet", fixtures + "sitter.vbr", fixtures + "sitter.vbr"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("cannot serve the audience on port"), std::string::npos) << r.err;
}
