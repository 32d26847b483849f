/*
 * Turns the raw bytes of one connection into HTTP answers without touching a socket. readHead
 * parses and checks one request head at the front of a buffer, refusing bodies, control characters
 * and heads that are too long. answer then checks the Host and, for a WebSocket handshake, the
 * Origin against an OriginPolicy, and picks an asset, a 101 handshake or an error, all built by
 * response. RequestStream::feed joins the two: it buffers input, answers each complete head in
 * order, and stops after an answer that closes or upgrades, leaving any bytes after a handshake
 * for takeRest.
 */
#include "web/http_request.h"

#include <arpa/inet.h>

#include <QCryptographicHash>

#include <algorithm>
#include <cctype>

#include "web/page.h"

namespace gorvik::web {

namespace {

// Lower-cases byte by byte; the cast to unsigned char keeps bytes above 127 from reaching tolower
// as negative values.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The size check comes first, so texts of different lengths are never copied.
bool sameText(std::string_view a, std::string_view b) { return a.size() == b.size() && lower(a) == lower(b); }

// The characters HTTP allows in a method or a header name. A space or colon is not one of them,
// which is how blanks before a header's colon get caught.
bool tokenChar(char c) {
    if (std::isalnum(static_cast<unsigned char>(c))) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Only spaces and tabs count as blanks, which is the optional whitespace allowed around header
// values and list items.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Whether the comma-separated list `list` holds `token` (case-insensitive).
bool listHas(std::string_view list, std::string_view token) {
    size_t at = 0;
    // The loop runs one step past the last comma so that the final item is checked too. For the
    // list "keep-alive, Upgrade" and the token "upgrade", the second item trims to "Upgrade" and
    // matches. An empty list gives one empty item.
    while (at <= list.size()) {
        size_t end = list.find(',', at);
        if (end == std::string_view::npos) end = list.size();
        if (sameText(trim(list.substr(at, end - at)), token)) return true;
        at = end + 1;
    }
    return false;
}

// A refusal leaves `used` at 0; the stream closes after it, so nothing needs to be consumed.
HeadResult refuse(int status, std::string reason) {
    HeadResult r;
    r.kind = HeadResult::bad;
    r.status = status;
    r.reason = std::move(reason);
    return r;
}

struct Asset {
    const char* path;
    const char* file;
    const char* type;
};
// The paths served besides /live; "/" and "/index.html" give the same file.
constexpr Asset assets[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/index.html", "index.html", "text/html; charset=utf-8"},
    {"/gorvik.js", "gorvik.js", "text/javascript; charset=utf-8"},
    {"/gorvik.css", "gorvik.css", "text/css; charset=utf-8"},
};

// Names for the statuses this file sends; any other status gets the generic text.
const char* statusText(int status) {
    switch (status) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 426: return "Upgrade Required";
    case 431: return "Request Header Fields Too Large";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
    }
}

// Content-Length is always the body's size, so a HEAD answer (withBody false) announces the body
// it leaves out. Extra headers follow the fixed ones.
HttpAnswer response(int status, const QByteArray& type, const QByteArray& body, bool close,
                    const std::vector<std::pair<QByteArray, QByteArray>>& extra = {}, bool withBody = true) {
    HttpAnswer a;
    a.status = status;
    a.close = close;
    QByteArray& out = a.bytes;
    out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + statusText(status) + "\r\n";
    if (!type.isEmpty()) out += "Content-Type: " + type + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Cache-Control: no-cache\r\nX-Content-Type-Options: nosniff\r\nX-Frame-Options: DENY\r\n";
    for (const auto& [name, value] : extra) out += name + ": " + value + "\r\n";
    if (close) out += "Connection: close\r\n";
    out += "\r\n";
    if (withBody) out += body;
    return a;
}

// The host part of a Host header or of an origin's authority, without its
// port and brackets; empty when it is not well formed.
std::string hostName(std::string_view authority) {
    if (authority.empty()) return {};
    std::string_view name = authority, port;
    // A bracketed IPv6 literal: "[::1]:8080" gives the name "::1" and the port "8080". Anything
    // after the bracket other than a colon spoils the authority.
    if (authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return {};
        name = authority.substr(1, close - 1);
        std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return {};
            port = rest.substr(1);
        }
    } else if (const size_t colon = authority.find(':'); colon != std::string_view::npos) {
        name = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    // An empty port ("host:") passes. A port longer than five characters, or with any non-digit,
    // makes the whole result empty.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    return lower(name);
}

// Accepts IPv4 and IPv6 literals; the 16-byte buffer fits either kind.
bool isAddress(const std::string& name) {
    unsigned char buf[16];
    return inet_pton(AF_INET, name.c_str(), buf) == 1 || inet_pton(AF_INET6, name.c_str(), buf) == 1;
}

// "http://host:port" of an origin as given by the operator, without a
// trailing slash, in lower case.
std::string normalOrigin(std::string_view o) {
    while (!o.empty() && o.back() == '/') o.remove_suffix(1);
    return lower(o);
}

}  // namespace

// Names are compared exactly and are stored in lower case, so callers must pass lower case.
std::string HttpRequest::header(std::string_view name) const {
    std::string out;
    for (const auto& [n, v] : headers) {
        if (n != name) continue;
        if (!out.empty()) out += ", ";
        out += v;
    }
    return out;
}

bool HttpRequest::has(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return h.first == name; });
}

HeadResult readHead(std::string_view bytes, const HttpLimits& limits) {
    // Only the first maxHead bytes are searched, so a terminator beyond the limit is never found.
    const size_t end = bytes.substr(0, limits.maxHead).find("\r\n\r\n");
    if (end == std::string_view::npos) {
        // Without a terminator, a full limit's worth of bytes is refused. Fewer bytes just wait
        // for more, because the default kind is incomplete.
        if (bytes.size() >= limits.maxHead) return refuse(431, "the request's head is too long");
        return {};
    }
    // Keeping the CR LF of the last header means the search below finds an end for every line, the
    // last one included.
    const std::string_view head = bytes.substr(0, end + 2);  // every line with its CR LF
    HeadResult r;
    HttpRequest& req = r.request;
    size_t at = 0;
    bool first = true;
    while (at < head.size()) {
        const size_t eol = head.find("\r\n", at);
        const std::string_view line = head.substr(at, eol - at);
        at = eol + 2;
        // Bytes below 32 other than tab, and byte 127, are refused anywhere in the head; bytes
        // above 127 pass.
        for (const char c : line)
            if ((static_cast<unsigned char>(c) < 32 && c != '\t') || c == 127) return refuse(400, "a control character");
        if (first) {
            first = false;
            // The request line must hold exactly two spaces. "GET /a?b HTTP/1.1" splits at 3 and 8
            // into method, target and version. A third space, or fewer than two, is refused.
            const size_t sp1 = line.find(' ');
            const size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
            if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
                return refuse(400, "not a request line");
            req.method = std::string(line.substr(0, sp1));
            req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
            req.version = std::string(line.substr(sp2 + 1));
            if (req.method.empty() || !std::all_of(req.method.begin(), req.method.end(), tokenChar))
                return refuse(400, "not a method");
            // Only targets that start with "/" are taken.
            if (req.target.empty() || req.target.front() != '/') return refuse(400, "not a path");
            if (req.version != "HTTP/1.1" && req.version != "HTTP/1.0") return refuse(505, "only HTTP/1.x");
            continue;
        }
        const size_t colon = line.find(':');
        // A colon in first place means an empty name.
        if (colon == 0 || colon == std::string_view::npos) return refuse(400, "not a header");
        const std::string_view name = line.substr(0, colon);
        // A folded line, or blanks before the colon, are refused (RFC 9112).
        if (!std::all_of(name.begin(), name.end(), tokenChar)) return refuse(400, "not a header name");
        // The count is checked before adding, so exactly maxHeaders headers are taken and one more
        // is refused.
        if (req.headers.size() >= limits.maxHeaders) return refuse(431, "too many headers");
        req.headers.emplace_back(lower(name), std::string(trim(line.substr(colon + 1))));
    }
    // Nothing is ever received: a body is refused before it is read, and
    // with it every doubt about where the request ends.
    if (req.has("transfer-encoding")) return refuse(413, "the server takes no request body");
    // Each Content-Length is checked on its own: it must be digits only, and zero. "000" is still
    // zero and passes; "5" or "+0" does not.
    for (const auto& [n, v] : req.headers) {
        if (n != "content-length") continue;
        if (v.empty() || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return refuse(400, "a bad Content-Length");
        if (v.find_first_not_of('0') != std::string::npos) return refuse(413, "the server takes no request body");
    }
    r.kind = HeadResult::complete;
    // The head's length plus its closing CR LF CR LF.
    r.used = end + 4;
    return r;
}

bool OriginPolicy::hostAllowed(std::string_view host) const {
    const std::string name = hostName(host);
    if (name.empty()) return false;
    if (isAddress(name) || name == "localhost") return true;
    for (const std::string& o : allowed) {
        if (o == "*") return true;
        const std::string n = normalOrigin(o);
        const size_t scheme = n.find("://");
        if (scheme != std::string::npos && hostName(std::string_view(n).substr(scheme + 3)) == name) return true;
    }
    return false;
}

bool OriginPolicy::originAllowed(std::string_view origin, std::string_view host) const {
    const std::string o = normalOrigin(origin);
    if (o == "http://" + lower(host)) return true;
    for (const std::string& a : allowed)
        if (a == "*" || normalOrigin(a) == o) return true;
    return false;
}

// Refusals always close the connection.
HttpAnswer refusal(int status, const std::string& reason) {
    return response(status, "text/plain; charset=utf-8", QByteArray::fromStdString(reason + "\n"), true);
}

// The client's key is joined to the WebSocket protocol's fixed GUID, hashed with SHA-1 and
// base64-encoded; browsers check this value in the 101 reply.
QByteArray acceptKey(std::string_view key) {
    const QByteArray k = QByteArray(key.data(), static_cast<qsizetype>(key.size())) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    return QCryptographicHash::hash(k, QCryptographicHash::Sha1).toBase64();
}

HttpAnswer answer(const HttpRequest& req, const OriginPolicy& policy) {
    // The Connection header is read once and decides whether to close: on an explicit close, on an
    // upgrade attempt, or by HTTP/1.0's default unless keep-alive is listed.
    const std::string connection = req.header("connection");
    // A handshake that is not taken up ends its connection too: its client
    // waits for nothing more.
    const bool close = listHas(connection, "close") || req.has("upgrade") ||
                       (req.version == "HTTP/1.0" && !listHas(connection, "keep-alive"));
    const std::string host = req.header("host");
    // HTTP/1.0 may leave out Host, and then no host check is made.
    if (req.version == "HTTP/1.1" && !req.has("host")) return refusal(400, "no Host");
    if (req.has("host") && !policy.hostAllowed(host))
        return refusal(403, "this server answers to its address; a name must be allowed with --web-origin http://NAME:PORT");
    // The query string plays no part in choosing what to serve.
    const std::string path = req.target.substr(0, req.target.find('?'));
    // Only a request that names websocket in Upgrade is taken as a handshake; a plain GET /live
    // falls through to the 404 below.
    if (path == "/live" && listHas(req.header("upgrade"), "websocket")) {
        if (req.method != "GET" || !listHas(connection, "upgrade")) return refusal(400, "not a WebSocket handshake");
        if (req.header("sec-websocket-version") != "13")
            return response(426, "text/plain; charset=utf-8", "WebSocket version 13 only\n", true,
                            {{"Sec-WebSocket-Version", "13"}});
        const std::string key = req.header("sec-websocket-key");
        // A valid key is 24 base64 characters that decode to 16 bytes; both lengths are checked.
        if (QByteArray::fromBase64(QByteArray::fromStdString(key)).size() != 16 || key.size() != 24)
            return refusal(400, "a bad Sec-WebSocket-Key");
        // A page from elsewhere must not watch through a visitor's browser.
        if (req.has("origin") && !policy.originAllowed(req.header("origin"), host))
            return refusal(403, "watching from another site's page is not allowed (see --web-origin)");
        // The 101 answer leaves close false and sets upgrade, which stops RequestStream from
        // reading any more HTTP.
        HttpAnswer a;
        a.status = 101;
        a.upgrade = true;
        a.bytes = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
                  acceptKey(key) + "\r\n\r\n";
        return a;
    }
    for (const Asset& asset : assets) {
        if (path != asset.path) continue;
        // Other methods on an asset's path get 405 with an Allow header. A HEAD gets the GET
        // headers without the body.
        if (req.method != "GET" && req.method != "HEAD")
            return response(405, "text/plain; charset=utf-8", "Method not allowed\n", close, {{"Allow", "GET, HEAD"}});
        return response(200, asset.type, web::asset(QLatin1String(asset.file)), close, {}, req.method == "GET");
    }
    return response(404, "text/plain; charset=utf-8", "Not found\n", close);
}

std::vector<HttpAnswer> RequestStream::feed(std::string_view bytes) {
    std::vector<HttpAnswer> out;
    // Once finished, the stream ignores any further bytes.
    if (finished_) return out;
    input_.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
    while (!finished_) {
        const HeadResult head = readHead(std::string_view(input_.constData(), static_cast<size_t>(input_.size())), limits_);
        // An incomplete head stays buffered. readHead refuses it at maxHead, so the buffer holds
        // about one head's limit at most.
        if (head.kind == HeadResult::incomplete) break;
        // A bad head has `used` 0. Its refusal closes the connection, so the loop ends with that
        // head still buffered, and the buffer is cleared below.
        HttpAnswer a = head.kind == HeadResult::bad ? refusal(head.status, head.reason) : answer(head.request, policy_);
        input_.remove(0, static_cast<qsizetype>(head.used));
        // Pipelined requests are answered one by one until an answer closes or upgrades. After an
        // upgrade, the remaining bytes stay in the buffer for takeRest.
        finished_ = a.close || a.upgrade;
        out.push_back(std::move(a));
    }
    // What follows a closing answer is never read.
    if (finished_ && !out.empty() && !out.back().upgrade) input_.clear();
    return out;
}

}  // namespace gorvik::web
