/*
 * Builds the server's unmasked frames and takes apart a client's masked frames as their bytes
 * arrive in pieces of any size. feed() grows buffer_ only as far as the frame at hand needs: first
 * the two fixed bytes, then the extended length, then the mask key and payload. It hands each
 * whole frame to frame(), which unmasks it and turns it into a ClientEvent. Data frames are joined
 * in message_ until one has FIN set, and fail() or a close frame sets finished_, after which
 * feed() takes nothing.
 */
#include "web/websocket_frames.h"

#include <algorithm>

namespace gorvik::web {

namespace {
// Codes sent back with an error event: 1002 for a malformed frame, 1009 for a message longer than
// maxMessage_.
constexpr uint16_t protocolError = 1002;
constexpr uint16_t tooBig = 1009;

// Reads the byte unsigned so that shifts and masks on it are not sign-extended.
uint8_t byte(const QByteArray& b, qsizetype i) { return static_cast<uint8_t>(b[i]); }
}  // namespace

QByteArray serverFrame(Opcode op, const QByteArray& payload) {
    QByteArray f;
    const auto n = static_cast<uint64_t>(payload.size());
    // At most ten head bytes: the FIN and opcode byte, the length byte and up to eight length
    // bytes; server frames carry no mask key.
    f.reserve(payload.size() + 10);
    f += static_cast<char>(0x80 | static_cast<uint8_t>(op));
    // For example, a 300-byte text payload gets the head 0x81, 126, 0x01, 0x2C: a length of 126 or
    // more moves into two, or past 65535 into eight, big-endian bytes.
    if (n < 126) {
        f += static_cast<char>(n);
    } else if (n <= 0xFFFF) {
        f += static_cast<char>(126);
        f += static_cast<char>(n >> 8);
        f += static_cast<char>(n & 0xFF);
    } else {
        f += static_cast<char>(127);
        for (int shift = 56; shift >= 0; shift -= 8) f += static_cast<char>((n >> shift) & 0xFF);
    }
    f += payload;
    return f;
}

QByteArray closeFrame(uint16_t code, const QByteArray& reason) {
    QByteArray p;
    p += static_cast<char>(code >> 8);
    p += static_cast<char>(code & 0xFF);
    // A control payload may hold at most 125 bytes, so after the two code bytes the reason is cut
    // to 123.
    p += reason.left(123);
    return serverFrame(Opcode::close, p);
}

void FrameReader::fail(uint16_t code, std::vector<ClientEvent>& out) {
    finished_ = true;
    buffer_.clear();
    message_.clear();
    ClientEvent e;
    e.kind = ClientEvent::error;
    e.code = code;
    out.push_back(std::move(e));
}

void FrameReader::feed(std::string_view bytes, std::vector<ClientEvent>& out) {
    // Only as much is copied as the frame at hand needs: a long run of small
    // frames never piles up here.
    while (!finished_) {
        // need is what buffer_ must hold before the next step: 2 bytes, then 2 plus the extended
        // length, and once the length is read (whole) the head with its 4-byte key plus the
        // payload.
        qsizetype need = 2;
        bool whole = false;  // need counts the payload too
        qsizetype head = 0;
        uint64_t len = 0;
        if (buffer_.size() >= 2) {
            const uint8_t b0 = byte(buffer_, 0), b1 = byte(buffer_, 1);
            const auto op = static_cast<uint8_t>(b0 & 0x0F);
            const bool control = op >= 8;
            if (b0 & 0x70) return fail(protocolError, out);  // no extension was agreed
            if (op != 0 && op != 1 && op != 2 && op != 8 && op != 9 && op != 10) return fail(protocolError, out);
            if (!(b1 & 0x80)) return fail(protocolError, out);  // a client masks every frame
            const uint8_t len7 = b1 & 0x7F;
            // Control frames may not be split and carry at most 125 bytes, so the lengths 126 and
            // 127 are refused for them.
            if (control && (!(b0 & 0x80) || len7 > 125)) return fail(protocolError, out);
            const qsizetype extended = len7 == 126 ? 2 : len7 == 127 ? 8 : 0;
            head = 2 + extended + 4;
            need = 2 + extended;
            // The length is judged as soon as it is known.
            if (buffer_.size() >= 2 + extended) {
                len = len7;
                if (len7 == 126) len = (uint64_t{byte(buffer_, 2)} << 8) | byte(buffer_, 3);
                if (len7 == 127) {
                    len = 0;
                    for (int i = 2; i < 10; ++i) len = (len << 8) | byte(buffer_, i);
                }
                // Counting message_ refuses a message split over many small frames once its total
                // passes the limit; the first test keeps a huge 64-bit length from overflowing the
                // sum.
                if (len > maxMessage_ || static_cast<uint64_t>(message_.size()) + len > maxMessage_)
                    return fail(tooBig, out);
                need = head + static_cast<qsizetype>(len);
                whole = true;
            }
        }
        // Takes only the missing bytes; if bytes runs out, the partial frame waits in buffer_ for
        // the next feed().
        if (buffer_.size() < need) {
            if (bytes.empty()) return;
            const auto take = std::min<size_t>(static_cast<size_t>(need - buffer_.size()), bytes.size());
            buffer_.append(bytes.data(), static_cast<qsizetype>(take));
            bytes.remove_prefix(take);
            continue;
        }
        // frame() clears buffer_, so the next pass starts on a new frame.
        if (whole) frame(head, out);
    }
}

// The whole frame in buffer_, its payload after `head` bytes.
void FrameReader::frame(qsizetype head, std::vector<ClientEvent>& out) {
    const uint8_t b0 = byte(buffer_, 0);
    QByteArray payload = buffer_.mid(head);
    // The 4-byte key sits just before the payload; payload byte i is XORed with key byte i mod 4.
    const char* mask = buffer_.constData() + head - 4;
    for (qsizetype i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
    buffer_.clear();
    const bool fin = b0 & 0x80;
    const auto op = static_cast<Opcode>(b0 & 0x0F);
    ClientEvent e;
    switch (op) {
    // Control frames may come between the pieces of a message; they leave message_ and inMessage_
    // as they are.
    case Opcode::ping:
        e.kind = ClientEvent::ping;
        e.payload = std::move(payload);
        break;
    case Opcode::pong:
        e.kind = ClientEvent::pong;
        break;
    case Opcode::close:
        // A close payload is empty or starts with a two-byte code, so a single byte is a protocol
        // error.
        if (payload.size() == 1) return fail(protocolError, out);
        finished_ = true;
        e.kind = ClientEvent::close;
        e.code = payload.size() >= 2 ? static_cast<uint16_t>((byte(payload, 0) << 8) | byte(payload, 1)) : 1005;
        break;
    case Opcode::continuation:
    case Opcode::text:
    case Opcode::binary:
        // A continuation must follow an unfinished message, and a new text or binary frame must
        // not.
        if ((op == Opcode::continuation) != inMessage_) return fail(protocolError, out);
        message_ += payload;
        inMessage_ = !fin;
        if (!fin) return;
        e.kind = ClientEvent::message;
        e.payload = std::move(message_);
        message_.clear();
        break;
    }
    out.push_back(std::move(e));
}

}  // namespace gorvik::web
