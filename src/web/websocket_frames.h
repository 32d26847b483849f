// WebSocket frames (RFC 6455) as the spectators' server speaks them: frames
// from a browser taken apart from any bytes (masked, as a client must send
// them; small, as a spectator has nothing to say), and the server's own
// frames made once, to go to every spectator as they are.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace gorvik::web {

enum class Opcode : uint8_t { continuation = 0, text = 1, binary = 2, close = 8, ping = 9, pong = 10 };

// A whole server frame (unmasked) of `payload`.
QByteArray serverFrame(Opcode op, const QByteArray& payload);
// A close frame with `code` and a short reason.
QByteArray closeFrame(uint16_t code, const QByteArray& reason);

struct ClientEvent {
    enum Kind {
        message,  // a whole text or binary message
        ping,     // wants a pong with `payload`
        pong,
        close,    // the peer closes (`code`, 1005 when it gave none)
        error,    // the peer broke the protocol: close with `code`
    } kind = message;
    QByteArray payload;
    uint16_t code = 0;
};

// Takes apart what a client sends, in pieces of any size. After an error or
// a close it takes nothing more. It never holds more than one frame's head
// and `maxMessage` bytes of payload.
class FrameReader {
public:
    explicit FrameReader(size_t maxMessage) : maxMessage_(maxMessage) {}
    // Appends the events of the frames that `bytes` completes to `out`.
    void feed(std::string_view bytes, std::vector<ClientEvent>& out);
    bool finished() const { return finished_; }
    // Bytes held: an unfinished frame and an unfinished message.
    size_t held() const { return static_cast<size_t>(buffer_.size() + message_.size()); }

private:
    void frame(qsizetype head, std::vector<ClientEvent>& out);
    void fail(uint16_t code, std::vector<ClientEvent>& out);

    size_t maxMessage_;
    QByteArray buffer_;
    QByteArray message_;
    bool inMessage_ = false;
    bool finished_ = false;
};

}  // namespace gorvik::web
