// libFuzzer target: arbitrary bytes as what a spectator sends after its
// handshake, cut into pieces as the network might deliver them. The frames
// are taken apart or refused, never a crash; what is held stays within one
// frame's head and the message limit; the pieces give the events the whole
// input gives; nothing follows an error or a close.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "web/websocket_frames.h"

using namespace gorvik::web;

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
constexpr size_t limit = 1024;

void checkEvents(const std::vector<ClientEvent>& events) {
    for (size_t i = 0; i < events.size(); ++i) {
        const ClientEvent& e = events[i];
        const bool last = e.kind == ClientEvent::error || e.kind == ClientEvent::close;
        check(!last || i + 1 == events.size());
        if (e.kind == ClientEvent::message) check(static_cast<size_t>(e.payload.size()) <= limit);
        if (e.kind == ClientEvent::ping) check(e.payload.size() <= 125);
        if (e.kind == ClientEvent::error) check(e.code == 1002 || e.code == 1009);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t piece = 1 + (data[0] % 37);
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    FrameReader whole(limit);
    std::vector<ClientEvent> all;
    whole.feed(bytes, all);
    checkEvents(all);
    check(whole.held() <= limit + 14);

    FrameReader pieces(limit);
    std::vector<ClientEvent> got;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        pieces.feed(bytes.substr(at, piece), got);
        check(pieces.held() <= limit + 14);
    }
    checkEvents(got);
    check(got.size() == all.size());
    for (size_t i = 0; i < got.size(); ++i)
        check(got[i].kind == all[i].kind && got[i].payload == all[i].payload && got[i].code == all[i].code);
    // Frames made by the server are read back by the rules, but unmasked:
    // a server's frame is refused from a client.
    const QByteArray own = serverFrame(Opcode::text, QByteArray(bytes.data(), static_cast<qsizetype>(std::min<size_t>(bytes.size(), 2000))));
    FrameReader back(limit);
    std::vector<ClientEvent> refused;
    back.feed(std::string_view(own.constData(), static_cast<size_t>(own.size())), refused);
    check(refused.size() == 1 && refused[0].kind == ClientEvent::error);
    return 0;
}
