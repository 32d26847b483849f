// libFuzzer target: arbitrary bytes as what a peer sends the web server
// before any WebSocket, cut into pieces as the network might deliver them.
// Every request is answered or refused, never a crash; the connection's
// buffer stays within one head's limit; after an answer that closes or
// upgrades nothing more is answered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "web/http_request.h"

using namespace gorvik::web;

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte chooses the piece size and who else may watch.
    const size_t piece = 1 + (data[0] & 0x3F) * 7;
    OriginPolicy policy;
    if (data[0] & 0x40) policy.allowed = {"http://example.org:8080"};
    if (data[0] & 0x80) policy.allowed.push_back("*");
    HttpLimits limits;
    limits.maxHead = 1024;  // small, so that the limit is met often
    limits.maxHeaders = 16;
    RequestStream stream(limits, policy);
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    bool ended = false;
    while (!rest.empty()) {
        const std::string_view now = rest.substr(0, piece);
        rest.remove_prefix(now.size());
        const std::vector<HttpAnswer> answers = stream.feed(now);
        check(!ended || answers.empty());
        for (size_t i = 0; i < answers.size(); ++i) {
            const HttpAnswer& a = answers[i];
            check(a.bytes.startsWith("HTTP/1.1 " + QByteArray::number(a.status) + ' '));
            check(a.bytes.contains("\r\n\r\n"));
            check(!a.upgrade || a.status == 101);
            // Only the last answer may end the connection.
            check(!(a.close || a.upgrade) || i + 1 == answers.size());
        }
        if (stream.finished()) ended = true;
        // A head in the making never holds more than the limit and a piece.
        if (!stream.finished()) check(stream.held() <= limits.maxHead + piece);
    }
    // The head parser alone, on the whole input.
    const HeadResult head = readHead(std::string_view(reinterpret_cast<const char*>(data), size), limits);
    check(head.kind != HeadResult::complete || (head.used <= size && head.used >= 4));
    check(head.kind != HeadResult::bad || (head.status >= 400 && head.status < 600));
    return 0;
}
