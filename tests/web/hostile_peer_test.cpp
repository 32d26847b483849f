// The web server against peers that do not play by the rules, over real
// sockets: request bodies, endless heads, pages from other sites, unmasked
// frames, floods of pings from a peer that never reads.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/world.h"
#include "web/live_match.h"
#include "web/raw_peer.h"
#include "web/web_server.h"

using namespace gorvik;
using namespace gorvik::webtest;

namespace {

// Runs `client` in a thread of its own while this one runs the event queue.
void asPeer(const std::function<void()>& client) {
    std::atomic<bool> done{false};
    std::thread t([&] {
        client();
        done = true;
    });
    pumpUntil([&] { return done.load(); }, 60000);
    t.join();
}

// Reads one HTTP response head and its body (by Content-Length) from `fd`.
std::string readResponse(int fd) {
    std::string got;
    char buf[4096];
    for (;;) {
        const size_t head = got.find("\r\n\r\n");
        if (head != std::string::npos) {
            const size_t len = got.find("Content-Length: ");
            const size_t body = len == std::string::npos || len > head ? 0 : std::stoul(got.substr(len + 16));
            if (got.size() >= head + 4 + body) return got;
        }
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return got;
        got.append(buf, static_cast<size_t>(n));
    }
}

int status(const std::string& reply) { return reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0; }

std::string handshake(quint16 port, const std::string& extra, const std::string& host = "") {
    return "GET /live HTTP/1.1\r\nHost: " + (host.empty() ? "127.0.0.1:" + std::to_string(port) : host) +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
           extra + "\r\n";
}

// The close code the server's close frame in `bytes` carries; 0: none.
int closeCode(const std::string& bytes) {
    const size_t head = bytes.find("\r\n\r\n");
    for (const auto& [op, payload] : serverFrames(bytes.substr(head == std::string::npos ? 0 : head + 4)))
        if (op == 8 && payload.size() >= 2) return (static_cast<uint8_t>(payload[0]) << 8) | static_cast<uint8_t>(payload[1]);
    return 0;
}

struct Server {
    World w;
    web::WebServer server;
    explicit Server(web::Limits limits = {}) : server(w, limits) {
        std::string error;
        listening = server.listen("127.0.0.1", 0, error);
    }
    bool listening = false;
    quint16 port() const { return server.port(); }
};

}  // namespace

// The server has nothing to receive: a request that announces a body is
// refused as soon as its head is read, on every path, and the body is never
// read; a head is read up to a limit, not without end.
TEST(WebHostilePeer, RequestBodiesAndEndlessHeadsAreRefusedUnread) {
    Server s;
    ASSERT_TRUE(s.listening);
    const std::string host = "Host: 127.0.0.1\r\n";
    struct Case {
        const char* what;
        std::string head;
        size_t streamed;  // bytes sent after the head, as far as the server takes them
        int status;
    };
    const size_t big = 64u << 20;
    const std::vector<Case> cases = {
        {"a huge POST to the page", "POST / HTTP/1.1\r\n" + host + "Content-Length: 67108864\r\n\r\n", big, 413},
        {"a huge POST elsewhere", "POST /upload HTTP/1.1\r\n" + host + "Content-Length: 67108864\r\n\r\n", big, 413},
        {"a chunked body to the stream", "POST /live HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n", big, 413},
        {"a GET with a body", "GET / HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\n", 5, 413},
        {"a head that never ends", "GET / HTTP/1.1\r\n" + host + "X-Long: " + std::string(16 * 1024, 'a'), big, 431},
        {"thousands of headers", "GET / HTTP/1.1\r\n" + host + [] {
             std::string h;
             for (int i = 0; i < 2000; ++i) h += "X-" + std::to_string(i) + ": 1\r\n";
             return h + "\r\n";
         }(), 0, 431},
        {"a negative length", "GET / HTTP/1.1\r\n" + host + "Content-Length: -1\r\n\r\n", 0, 400},
        {"no request line", "HELLO\r\n\r\n", 0, 400},
        {"a NUL in a header", "GET / HTTP/1.1\r\n" + host + std::string("X-A: a\0b\r\n\r\n", 12), 0, 400},
        {"a folded header", "GET / HTTP/1.1\r\n" + host + "X-A: a\r\n b\r\n\r\n", 0, 400},
        {"HTTP/2 spoken as text", "GET / HTTP/2.0\r\n" + host + "\r\n", 0, 505},
        {"no Host", "GET / HTTP/1.1\r\n\r\n", 0, 400},
        {"an empty body", "GET / HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n", 0, 200},
    };
    for (const Case& c : cases) {
        std::string reply;
        size_t sent = 0;
        asPeer([&] {
            const int fd = connectTo(s.port(), 3);
            ASSERT_GE(fd, 0);
            ::send(fd, c.head.data(), c.head.size(), MSG_NOSIGNAL);
            // A refusal comes before the body: the server does not wait for it.
            if (c.streamed < big) {
                const std::string body(c.streamed, 'x');
                ::send(fd, body.data(), body.size(), MSG_NOSIGNAL);
            }
            reply = readResponse(fd);
            const std::string chunk(64 * 1024, 'x');
            while (sent < c.streamed) {
                const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            ::close(fd);
        });
        EXPECT_EQ(status(reply), c.status) << c.what << "\n" << reply.substr(0, 300);
        // What the system buffers on both ends is all that went: the server
        // read none of it.
        if (c.streamed == big) {
            EXPECT_LT(sent, big / 4) << c.what;
        }
    }
    // Requests one after another on one connection are each answered.
    std::string replies;
    asPeer([&] {
        const int fd = connectTo(s.port(), 3);
        const std::string two = "GET /gorvik.css HTTP/1.1\r\n" + host + "\r\nHEAD / HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n";
        ::send(fd, two.data(), two.size(), MSG_NOSIGNAL);
        replies = readToEnd(fd);
        ::close(fd);
    });
    const size_t second = replies.find("HTTP/1.1 200 OK", 1);
    ASSERT_EQ(status(replies), 200);
    ASSERT_NE(second, std::string::npos) << replies;
    EXPECT_TRUE(replies.substr(second).find("Content-Type: text/html") != std::string::npos);
    EXPECT_TRUE(replies.substr(second).ends_with("\r\n\r\n")) << "a HEAD has no body";
}

// A page from another site must not watch through a visitor's browser,
// nor through a name made to point here; a client that names no origin
// (not a browser) and the server's own page may.
TEST(WebHostilePeer, OnlyTheServersOwnPageMayWatch) {
    Server s;
    ASSERT_TRUE(s.listening);
    const std::string self = "127.0.0.1:" + std::to_string(s.port());
    struct Case {
        const char* what;
        std::string extra, host;
        int status;
    };
    const std::vector<Case> cases = {
        {"the page's own origin", "Origin: http://" + self + "\r\n", "", 101},
        {"no origin", "", "", 101},
        {"localhost", "Origin: http://localhost:" + std::to_string(s.port()) + "\r\n", "localhost:" + std::to_string(s.port()), 101},
        {"another site", "Origin: http://evil.example\r\n", "", 403},
        {"another port of this host", "Origin: http://127.0.0.1:1\r\n", "", 403},
        {"a page with no origin", "Origin: null\r\n", "", 403},
        {"a name made to point here", "Origin: http://evil.example:" + std::to_string(s.port()) + "\r\n",
         "evil.example:" + std::to_string(s.port()), 403},
    };
    for (const Case& c : cases) {
        std::string reply;
        asPeer([&] {
            const int fd = connectTo(s.port(), 3);
            const std::string h = handshake(s.port(), c.extra, c.host);
            ::send(fd, h.data(), h.size(), MSG_NOSIGNAL);
            reply = readResponse(fd);
            ::close(fd);
        });
        EXPECT_EQ(status(reply), c.status) << c.what << "\n" << reply.substr(0, 300);
    }
    pumpUntil([&] { return s.server.spectators() == 0; }, 3000);
    // A page that fetches the stream's path as plain HTTP learns nothing.
    std::string plain;
    asPeer([&] {
        const int fd = connectTo(s.port(), 3);
        const std::string h = "GET / HTTP/1.1\r\nHost: evil.example:" + std::to_string(s.port()) + "\r\n\r\n";
        ::send(fd, h.data(), h.size(), MSG_NOSIGNAL);
        plain = readResponse(fd);
        ::close(fd);
    });
    EXPECT_EQ(status(plain), 403);
}

TEST(WebHostilePeer, OriginsTheOperatorAllowsMayWatch) {
    web::Limits allow;
    allow.allowedOrigins = {"http://example.org:8080", "HTTP://Watch.Example/"};
    Server s(allow);
    ASSERT_TRUE(s.listening);
    struct Case {
        std::string origin, host;
        int status;
    };
    const std::string port = std::to_string(s.port());
    const std::vector<Case> cases = {
        {"http://example.org:8080", "", 101},
        {"http://watch.example", "", 101},
        {"http://example.org", "", 403},
        {"http://example.org:8080", "example.org:8080", 101},  // behind a proxy of that name
        {"http://other.example", "", 403},
    };
    for (const Case& c : cases) {
        std::string reply;
        asPeer([&] {
            const int fd = connectTo(s.port(), 3);
            const std::string h = handshake(s.port(), "Origin: " + c.origin + "\r\n", c.host);
            ::send(fd, h.data(), h.size(), MSG_NOSIGNAL);
            reply = readResponse(fd);
            ::close(fd);
        });
        EXPECT_EQ(status(reply), c.status) << c.origin << " at " << c.host;
    }
    web::Limits any;
    any.allowedOrigins = {"*"};
    Server open(any);
    std::string reply;
    asPeer([&] {
        const int fd = connectTo(open.port(), 3);
        const std::string h = handshake(open.port(), "Origin: http://anywhere.example\r\n");
        ::send(fd, h.data(), h.size(), MSG_NOSIGNAL);
        reply = readResponse(fd);
        ::close(fd);
    });
    EXPECT_EQ(status(reply), 101);
}

// After the handshake a spectator's frames are taken apart by the rules:
// a browser masks every frame and keeps control frames small and whole.
TEST(WebHostilePeer, FramesThatBreakTheProtocolCloseTheConnection) {
    Server s;
    ASSERT_TRUE(s.listening);
    struct Case {
        const char* what;
        std::string frames;
        int code;  // the server's close code; 0: stays open
    };
    const std::vector<Case> cases = {
        {"a masked text", clientFrame(0x81, "hello"), 0},
        {"a masked ping", clientFrame(0x89, "are you there"), 0},
        {"an unmasked text", clientFrame(0x81, "hello", false), 1002},
        {"an unmasked ping", clientFrame(0x89, "x", false), 1002},
        {"a reserved opcode", clientFrame(0x83, "x"), 1002},
        {"a reserved bit", clientFrame(0xC1, "x"), 1002},
        {"a ping in pieces", clientFrame(0x09, "x"), 1002},
        {"a long ping", clientFrame(0x89, std::string(126, 'p')), 1002},
        {"a continuation out of the blue", clientFrame(0x80, "x"), 1002},
        {"a new message inside another", clientFrame(0x01, "a") + clientFrame(0x81, "b"), 1002},
        {"a message too big in pieces", clientFrame(0x02, std::string(600, 'a')) + clientFrame(0x80, std::string(600, 'b')), 1009},
        {"a close", clientFrame(0x88, std::string("\x03\xe8", 2)), 1000},
    };
    for (const Case& c : cases) {
        std::string got;
        asPeer([&] {
            const int fd = connectTo(s.port(), 3);
            const std::string h = handshake(s.port(), "");
            ::send(fd, h.data(), h.size(), MSG_NOSIGNAL);
            ::send(fd, c.frames.data(), c.frames.size(), MSG_NOSIGNAL);
            if (c.code) {
                got = readToEnd(fd);
            } else {
                timeval tv{0, 500000};
                ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
                got = readToEnd(fd);
            }
            ::close(fd);
        });
        EXPECT_EQ(closeCode(got), c.code) << c.what;
    }
    // A ping within the limits is answered with its payload.
    std::string got;
    asPeer([&] {
        const int fd = connectTo(s.port(), 3);
        const std::string h = handshake(s.port(), "") + clientFrame(0x89, "marco");
        ::send(fd, h.data(), h.size(), MSG_NOSIGNAL);
        timeval tv{0, 500000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        got = readToEnd(fd);
        ::close(fd);
    });
    bool pong = false;
    for (const auto& [op, payload] : serverFrames(got.substr(got.find("\r\n\r\n") + 4))) pong = pong || (op == 10 && payload == "marco");
    EXPECT_TRUE(pong);
}

// A peer that sends pings and never reads: the pings count as messages
// (a flood closes the connection), and pongs wait in the same queue as
// everything else, under the same limit.
TEST(WebHostilePeer, PingsFromAPeerThatNeverReadsQueueNothing) {
    struct Case {
        const char* what;
        int allowedMessages;
        bool closed;
    };
    const std::vector<Case> cases = {
        {"the usual limits", 16, true},
        {"pings allowed without end", 1 << 30, false},
    };
    for (const Case& c : cases) {
        web::Limits limits;
        limits.maxIncomingMessages = c.allowedMessages;
        limits.highWater = 64 * 1024;
        Server s(limits);
        ASSERT_TRUE(s.listening);
        int fd = -1;
        qint64 mostPending = 0;
        asPeer([&] {
            fd = connectTo(s.port(), 3, 4096);
            const std::string h = handshake(s.port(), "");
            ::send(fd, h.data(), h.size(), MSG_NOSIGNAL);
            const std::string ping = clientFrame(0x89, std::string(125, 'p'));
            std::string burst;
            for (int i = 0; i < 100; ++i) burst += ping;
            for (int i = 0; i < 400; ++i) {
                if (::send(fd, burst.data(), burst.size(), MSG_NOSIGNAL) <= 0) break;
                mostPending = std::max(mostPending, s.server.pendingBytes());
            }
        });
        pumpUntil([] { return false; }, 300);
        mostPending = std::max(mostPending, s.server.pendingBytes());
        // 40,000 pongs would be 5 MB.
        EXPECT_LE(mostPending, limits.highWater + 16 * 1024) << c.what;
        if (c.closed) {
            EXPECT_TRUE(pumpUntil([&] { return s.server.spectators() == 0; }, 5000)) << c.what;
        } else {
            EXPECT_EQ(s.server.spectators(), 1) << c.what;
        }
        ::close(fd);
    }
}
