// What a peer sends, taken apart from bytes alone: request heads and the
// answers to them, client frames fed whole and byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/http_request.h"
#include "web/raw_peer.h"
#include "web/websocket_frames.h"

using namespace gorvik::web;
using gorvik::webtest::clientFrame;

namespace {

// Flattens the events into one space-separated string so a whole sequence is checked with a single
// EXPECT_EQ; a pong followed by a close with code 1001 becomes "pong close:1001", and no events
// give an empty string.
std::string kinds(const std::vector<ClientEvent>& events) {
    std::string out;
    for (const ClientEvent& e : events) {
        if (!out.empty()) out += ' ';
        switch (e.kind) {
        case ClientEvent::message: out += "message:" + e.payload.toStdString(); break;
        case ClientEvent::ping: out += "ping:" + e.payload.toStdString(); break;
        case ClientEvent::pong: out += "pong"; break;
        case ClientEvent::close: out += "close:" + std::to_string(e.code); break;
        case ClientEvent::error: out += "error:" + std::to_string(e.code); break;
        }
    }
    return out;
}

}  // namespace

// Each case feeds raw bytes to readHead and gives the expected kind; the status is compared only
// for bad heads, so the 0 in other rows is never read.
TEST(WebWire, RequestHeads) {
    struct Case {
        const char* what;
        std::string bytes;
        HeadResult::Kind kind;
        int status;  // for bad
    };
    // Nine thousand bytes placed in a header value or in the path; the table expects 431 both with
    // and without the closing blank line, so readHead rejects an oversized head without waiting
    // for its end.
    const std::string big(9000, 'a');
    const std::vector<Case> cases = {
        {"a plain GET", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", HeadResult::complete, 0},
        {"HTTP/1.0 without a host", "GET / HTTP/1.0\r\n\r\n", HeadResult::complete, 0},
        {"half a head", "GET / HTTP/1.1\r\nHost: a\r\n", HeadResult::incomplete, 0},
        {"nothing yet", "", HeadResult::incomplete, 0},
        {"a length of zeros", "GET / HTTP/1.1\r\nContent-Length: 000\r\n\r\n", HeadResult::complete, 0},
        {"a body", "POST / HTTP/1.1\r\nContent-Length: 1\r\n\r\nx", HeadResult::bad, 413},
        {"a body of 2^64", "POST / HTTP/1.1\r\nContent-Length: 18446744073709551616\r\n\r\n", HeadResult::bad, 413},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 0\r\nContent-Length: 5\r\n\r\n", HeadResult::bad, 413},
        {"a length with a sign", "GET / HTTP/1.1\r\nContent-Length: +0\r\n\r\n", HeadResult::bad, 400},
        {"an empty length", "GET / HTTP/1.1\r\nContent-Length:\r\n\r\n", HeadResult::bad, 400},
        {"chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", HeadResult::bad, 413},
        {"any transfer coding", "GET / HTTP/1.1\r\ntransfer-encoding: identity\r\n\r\n", HeadResult::bad, 413},
        {"a long head, unfinished", "GET / HTTP/1.1\r\nX: " + big, HeadResult::bad, 431},
        {"a long head, finished", "GET / HTTP/1.1\r\nX: " + big + "\r\n\r\n", HeadResult::bad, 431},
        {"a long path", "GET /" + big + " HTTP/1.1\r\n\r\n", HeadResult::bad, 431},
        {"no path", "GET HTTP/1.1\r\n\r\n", HeadResult::bad, 400},
        {"a path not from the root", "GET http://a/ HTTP/1.1\r\n\r\n", HeadResult::bad, 400},
        {"two spaces", "GET  / HTTP/1.1\r\n\r\n", HeadResult::bad, 400},
        {"a method with a slash", "G/T / HTTP/1.1\r\n\r\n", HeadResult::bad, 400},
        {"an unknown version", "GET / HTTP/9.9\r\n\r\n", HeadResult::bad, 505},
        {"a bare LF", "GET / HTTP/1.1\nHost: a\r\n\r\n", HeadResult::bad, 400},
        {"a NUL", std::string("GET / HTTP/1.1\r\nHost: a\0\r\n\r\n", 29), HeadResult::bad, 400},
        {"a DEL", "GET / HTTP/1.1\r\nHost: a\x7f\r\n\r\n", HeadResult::bad, 400},
        {"a space before the colon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n", HeadResult::bad, 400},
        {"a line without a colon", "GET / HTTP/1.1\r\nHost\r\n\r\n", HeadResult::bad, 400},
        {"an empty name", "GET / HTTP/1.1\r\n: a\r\n\r\n", HeadResult::bad, 400},
        {"a folded line", "GET / HTTP/1.1\r\nX: a\r\n\tb\r\n\r\n", HeadResult::bad, 400},
        {"too many headers", "GET / HTTP/1.1\r\n" + [] {
             // Builds 65 identical "X: 1" lines and the closing blank line; each line is short, so
             // the expected 431 comes from the number of header lines rather than the size of the
             // head.
             std::string h;
             for (int i = 0; i < 65; ++i) h += "X: 1\r\n";
             return h + "\r\n";
         }(), HeadResult::bad, 431},
    };
    for (const Case& c : cases) {
        const HeadResult r = readHead(c.bytes);
        EXPECT_EQ(r.kind, c.kind) << c.what;
        if (c.kind == HeadResult::bad) {
            EXPECT_EQ(r.status, c.status) << c.what;
        }
    }
    const HeadResult two = readHead("GET /a?b HTTP/1.1\r\nX-One:  spaced \t\r\nx-one: again\r\n\r\nGET /");
    ASSERT_EQ(two.kind, HeadResult::complete);
    EXPECT_EQ(two.used, 53u);
    EXPECT_EQ(two.request.target, "/a?b");
    // Header lookup ignores case, trims the spaces and tab around each value, and joins repeated
    // headers with ", ".
    EXPECT_EQ(two.request.header("x-one"), "spaced, again");
}

TEST(WebWire, Answers) {
    // The key is the sample nonce whose accept value is checked at the end of this test.
    const std::string key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    // Connection lists keep-alive before Upgrade; the handshake rows expect 101, so Upgrade is
    // found as one token in a comma list. Host carries port 8080, which the Origin rows compare
    // against.
    const std::string ws = "GET /live HTTP/1.1\r\nHost: 10.0.0.5:8080\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n";
    struct Case {
        const char* what;
        std::string head;
        int status;
        bool upgrade, close;
    };
    const std::vector<Case> cases = {
        {"the page", "GET / HTTP/1.1\r\nHost: 10.0.0.5:8080\r\n\r\n", 200, false, false},
        {"the page with a query", "GET /?x=1 HTTP/1.1\r\nHost: 10.0.0.5\r\n\r\n", 200, false, false},
        {"the page, then close", "GET / HTTP/1.1\r\nHost: [::1]:80\r\nConnection: close\r\n\r\n", 200, false, true},
        {"HTTP/1.0", "GET / HTTP/1.0\r\n\r\n", 200, false, true},
        {"a HEAD", "HEAD /gorvik.js HTTP/1.1\r\nHost: localhost\r\n\r\n", 200, false, false},
        {"a PUT", "PUT / HTTP/1.1\r\nHost: localhost\r\n\r\n", 405, false, false},
        {"elsewhere", "GET /etc/passwd HTTP/1.1\r\nHost: localhost\r\n\r\n", 404, false, false},
        {"up a folder", "GET /../web/index.html HTTP/1.1\r\nHost: localhost\r\n\r\n", 404, false, false},
        {"the stream as a page", "GET /live HTTP/1.1\r\nHost: localhost\r\n\r\n", 404, false, false},
        {"no host", "GET / HTTP/1.1\r\n\r\n", 400, false, true},
        {"a host name", "GET / HTTP/1.1\r\nHost: example.org\r\n\r\n", 403, false, true},
        {"a host with a bad port", "GET / HTTP/1.1\r\nHost: 127.0.0.1:80a\r\n\r\n", 403, false, true},
        {"a host in open brackets", "GET / HTTP/1.1\r\nHost: [::1\r\n\r\n", 403, false, true},
        {"the handshake", ws + key + "\r\n", 101, true, false},
        {"the handshake from the page", ws + key + "Origin: http://10.0.0.5:8080\r\n\r\n", 101, true, false},
        {"the handshake from elsewhere", ws + key + "Origin: http://10.0.0.5:8081\r\n\r\n", 403, false, true},
        {"the handshake posted", "POST /live HTTP/1.1\r\nHost: a.b\r\n\r\n", 403, false, true},
        {"an old version", ws + "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 8\r\n\r\n", 426, false, true},
        {"a short key", ws + "Sec-WebSocket-Key: c2hvcnQ=\r\nSec-WebSocket-Version: 13\r\n\r\n", 400, false, true},
        {"no key", ws + "Sec-WebSocket-Version: 13\r\n\r\n", 400, false, true},
        {"a handshake elsewhere", "GET /x HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + key + "\r\n", 404, false, true},
    };
    // With a default OriginPolicy, an Origin matching the Host is accepted while the same address
    // on port 8081 gets 403.
    OriginPolicy none;
    for (const Case& c : cases) {
        const HeadResult head = readHead(c.head);
        ASSERT_EQ(head.kind, HeadResult::complete) << c.what;
        const HttpAnswer a = answer(head.request, none);
        EXPECT_EQ(a.status, c.status) << c.what;
        EXPECT_EQ(a.upgrade, c.upgrade) << c.what;
        EXPECT_EQ(a.close, c.close) << c.what;
        // Every answer, even to an HTTP/1.0 request, starts with an HTTP/1.1 status line holding
        // the expected code and a space.
        EXPECT_TRUE(a.bytes.startsWith("HTTP/1.1 " + QByteArray::number(c.status) + ' ')) << c.what;
        // A HEAD answer ends at the blank line after its headers, so no body follows.
        if (c.status == 200 && head.request.method == "HEAD") {
            EXPECT_TRUE(a.bytes.endsWith("\r\n\r\n")) << c.what;
        }
    }
    // The key of the protocol's own example.
    EXPECT_EQ(acceptKey("dGhlIHNhbXBsZSBub25jZQ=="), QByteArray("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
}

TEST(WebWire, ClientFramesWholeAndInPieces) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string events;
    };
    // First bytes follow WebSocket framing: 0x80 is FIN, and the low nibble is the opcode (1 text,
    // 2 binary, 0 continuation, 8 close, 9 ping, A pong). Close payload "\x03\xe9" is code 1001;
    // 1005 means no code, 1002 a protocol error and 1009 a message over the limit. 1000 plus 25
    // bytes in pieces is 1025, one over the 1024 limit. 0x91 sets a reserved bit, 0x0A is a pong
    // without FIN, and 200 bytes exceeds the 125 allowed in a control frame. The ten raw bytes
    // claim a masked frame with a 64-bit length whose top bit is set, and they end before any mask
    // key, so the error is raised from the length alone.
    const std::vector<Case> cases = {
        {"a text", clientFrame(0x81, "hi"), "message:hi"},
        {"an empty binary", clientFrame(0x82, ""), "message:"},
        {"a message in three pieces with a ping between",
         clientFrame(0x01, "ab") + clientFrame(0x89, "p") + clientFrame(0x00, "cd") + clientFrame(0x80, "e"), "ping:p message:abcde"},
        {"a pong and a close", clientFrame(0x8A, "") + clientFrame(0x88, "\x03\xe9 bye"), "pong close:1001"},
        {"a close without a code", clientFrame(0x88, ""), "close:1005"},
        {"nothing after a close", clientFrame(0x88, "") + clientFrame(0x81, "late"), "close:1005"},
        {"a close with half a code", clientFrame(0x88, "\x03"), "error:1002"},
        {"the longest message", clientFrame(0x81, std::string(1024, 'm')), "message:" + std::string(1024, 'm')},
        {"one byte too many", clientFrame(0x81, std::string(1025, 'm')), "error:1009"},
        {"too many in pieces", clientFrame(0x01, std::string(1000, 'm')) + clientFrame(0x80, std::string(25, 'm')), "error:1009"},
        {"a 64-bit length", clientFrame(0x82, std::string(70000, 'x')), "error:1009"},
        {"a length with its top bit", std::string("\x82\xff\x80\0\0\0\0\0\0\0", 10), "error:1009"},
        {"unmasked", clientFrame(0x81, "hi", false), "error:1002"},
        {"a reserved opcode", clientFrame(0x8B, ""), "error:1002"},
        {"a reserved bit", clientFrame(0x91, ""), "error:1002"},
        {"a control frame in pieces", clientFrame(0x0A, ""), "error:1002"},
        {"a control frame too long", clientFrame(0x89, std::string(200, 'x')), "error:1002"},
        {"a lone continuation", clientFrame(0x80, "x"), "error:1002"},
        {"a text inside a text", clientFrame(0x01, "x") + clientFrame(0x81, "y"), "error:1002"},
        {"nothing after an error", clientFrame(0x81, "hi", false) + clientFrame(0x81, "hi"), "error:1002"},
    };
    for (const Case& c : cases) {
        // The 1024 given here is the message limit that "the longest message" just fits and "one
        // byte too many" exceeds.
        FrameReader whole(1024);
        std::vector<ClientEvent> got;
        whole.feed(c.bytes, got);
        EXPECT_EQ(kinds(got), c.events) << c.what;
        // The same bytes one at a time give the same events, holding no more
        // than one frame's head and the message's limit.
        FrameReader bytewise(1024);
        std::vector<ClientEvent> one;
        // most records the largest amount the reader buffers at any point while bytes arrive
        // singly.
        size_t most = 0;
        for (const char b : c.bytes) {
            bytewise.feed(std::string_view(&b, 1), one);
            most = std::max(most, bytewise.held());
        }
        EXPECT_EQ(kinds(one), c.events) << c.what << " (byte by byte)";
        // Fourteen is the largest frame head (2 fixed bytes, an 8-byte extended length and a
        // 4-byte mask), so the reader may buffer at most one head plus a full message.
        EXPECT_LE(most, 1024u + 14u) << c.what;
    }
}

TEST(WebWire, ServerFramesCarryTheirLength) {
    // Sizes sit on the length-form boundaries: 125 is the last 7-bit length, 126 and 65535 use the
    // 16-bit form, and 65536 and above use the 64-bit form.
    for (const qsizetype n : {0, 125, 126, 65535, 65536, 200000}) {
        const QByteArray f = serverFrame(Opcode::binary, QByteArray(n, 'z'));
        // The head is 2 bytes, plus 2 or 8 for an extended length, and no mask key is added
        // because server frames are unmasked; for n = 126 the frame is 130 bytes.
        const int head = n < 126 ? 2 : n < 65536 ? 4 : 10;
        ASSERT_EQ(f.size(), n + head) << n;
        // 0x82 is FIN set with the binary opcode.
        EXPECT_EQ(static_cast<uint8_t>(f[0]), 0x82);
        EXPECT_EQ(static_cast<uint8_t>(f[1]) & 0x80, 0) << "a server never masks";
    }
    // A 300-byte reason is cut so that the 2-byte code plus reason fits in 125 bytes: 123 reason
    // bytes remain, and the frame is 127 bytes.
    const QByteArray c = closeFrame(1008, QByteArray(300, 'r'));
    EXPECT_EQ(c.size(), 2 + 125) << "a control frame's payload is at most 125 bytes";
    // The code is written big-endian after the 2-byte head: 1008 gives 3 in the first byte and 240
    // in the second.
    EXPECT_EQ(static_cast<uint8_t>(c[2]), 1008 >> 8);
    EXPECT_EQ(static_cast<uint8_t>(c[3]), 1008 & 0xFF);
}
