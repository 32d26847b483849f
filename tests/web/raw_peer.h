// A peer of the web server made of plain sockets and bytes: it sends what a
// browser would not (or would), and reads the server's frames itself.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtGlobal>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gorvik::webtest {

// A connection to 127.0.0.1:`port` with a receive (and send) time-out of
// `timeoutS` seconds and, if given, a small receive buffer; -1 on failure.
inline int connectTo(quint16 port, int timeoutS = 10, int receiveBuffer = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    timeval tv{timeoutS, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A client frame with `first` as its first byte (FIN, RSV, opcode): masked
// unless told otherwise.
inline std::string clientFrame(uint8_t first, const std::string& payload, bool masked = true) {
    std::string f(1, static_cast<char>(first));
    const uint64_t n = payload.size();
    const char m = masked ? static_cast<char>(0x80) : 0;
    if (n < 126) {
        f += static_cast<char>(m | static_cast<char>(n));
    } else if (n < 65536) {
        f += static_cast<char>(m | 126);
        f += static_cast<char>(n >> 8);
        f += static_cast<char>(n & 0xFF);
    } else {
        f += static_cast<char>(m | 127);
        for (int s = 56; s >= 0; s -= 8) f += static_cast<char>((n >> s) & 0xFF);
    }
    const char key[4] = {0x0A, 0x5B, 0x7C, 0x1D};
    if (masked) f.append(key, 4);
    for (size_t i = 0; i < n; ++i) f += masked ? static_cast<char>(payload[i] ^ key[i % 4]) : payload[i];
    return f;
}

// The server's frames in `bytes` (unmasked): opcode and payload.
inline std::vector<std::pair<int, std::string>> serverFrames(const std::string& bytes) {
    std::vector<std::pair<int, std::string>> out;
    size_t at = 0;
    while (at + 2 <= bytes.size()) {
        size_t len = static_cast<uint8_t>(bytes[at + 1]) & 127, head = 2;
        if (len == 126) {
            if (at + 4 > bytes.size()) break;
            len = (size_t(uint8_t(bytes[at + 2])) << 8) | uint8_t(bytes[at + 3]);
            head = 4;
        } else if (len == 127) {
            if (at + 10 > bytes.size()) break;
            len = 0;
            for (size_t k = 2; k < 10; ++k) len = (len << 8) | uint8_t(bytes[at + k]);
            head = 10;
        }
        if (at + head + len > bytes.size()) break;
        out.emplace_back(static_cast<uint8_t>(bytes[at]) & 15, bytes.substr(at + head, len));
        at += head + len;
    }
    return out;
}

// Everything the server sends until it closes (or the time-out).
inline std::string readToEnd(int fd) {
    std::string got;
    char buf[65536];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<size_t>(n));
    return got;
}

}  // namespace gorvik::webtest
