// The spectators' HTTP side, as plain functions of the bytes a peer sent:
// the head of one request (the server has nothing to receive, so a request
// with a body is refused whatever its path), and the answer to it: one of
// the page's assets, the upgrade of "/live" to a WebSocket, or an error.
// No sockets here: the server feeds what it read, a test or a fuzzer feeds
// any bytes.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gorvik::web {

struct HttpLimits {
    // The request line and every header together.
    size_t maxHead = 8 * 1024;
    size_t maxHeaders = 64;
};

struct HttpRequest {
    std::string method, target, version;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    // The value of header `name` (lower case); empty when absent. A header
    // given twice gives its values joined by ", ".
    std::string header(std::string_view name) const;
    bool has(std::string_view name) const;
};

struct HeadResult {
    enum Kind {
        incomplete,  // wants more bytes
        complete,    // `request` is whole; it took `used` bytes
        bad,         // answer `status` and close
    } kind = incomplete;
    HttpRequest request;
    size_t used = 0;
    int status = 0;
    std::string reason;
};

// Reads the head of one request at the start of `bytes`. A head longer than
// the limit is refused (431) once that many bytes came without its end, not
// when it ends; so is one with too many headers. A request that announces a
// body (Content-Length other than 0, any Transfer-Encoding) is refused (413)
// before a byte of the body is read.
HeadResult readHead(std::string_view bytes, const HttpLimits& limits = {});

// Who may watch: the page's own origin (the address the browser asked for,
// as its Host header names it) and the origins the operator allows besides.
struct OriginPolicy {
    // Origins as a browser writes them ("http://example.org:8080"); "*" lets
    // every page in.
    std::vector<std::string> allowed;
    // Host header values (case-insensitive) beyond the addresses: a name
    // only the operator can vouch for (a name that resolves here may be
    // made to by any page, then serve that page's script on this origin).
    bool hostAllowed(std::string_view host) const;
    bool originAllowed(std::string_view origin, std::string_view host) const;
};

struct HttpAnswer {
    int status = 0;
    QByteArray bytes;          // the whole response, head and body
    bool upgrade = false;      // the connection becomes a spectator's WebSocket
    bool close = false;        // close once written
};

// The answer to a whole request.
HttpAnswer answer(const HttpRequest& request, const OriginPolicy& policy);
// The response to a refused head (HeadResult::bad).
HttpAnswer refusal(int status, const std::string& reason);

// The requests of one connection, answered in turn as their bytes arrive.
// It holds at most one head's limit of what was sent; after an answer that
// closes the connection or makes it a WebSocket it takes nothing more.
class RequestStream {
public:
    RequestStream(HttpLimits limits, OriginPolicy policy) : limits_(limits), policy_(std::move(policy)) {}
    // The answers to the requests that `bytes` completes, in order.
    std::vector<HttpAnswer> feed(std::string_view bytes);
    bool finished() const { return finished_; }
    // Bytes held: a request not yet whole.
    size_t held() const { return static_cast<size_t>(input_.size()); }
    // After an upgrade: what the client sent after its handshake (its first
    // frames), handed over once.
    QByteArray takeRest() { return std::exchange(input_, {}); }

private:
    HttpLimits limits_;
    OriginPolicy policy_;
    QByteArray input_;
    bool finished_ = false;
};

// The Sec-WebSocket-Accept value for a client's Sec-WebSocket-Key.
QByteArray acceptKey(std::string_view key);

}  // namespace gorvik::web
