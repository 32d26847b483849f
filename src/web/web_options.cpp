/*
 * Checks the web server's command-line values and stores them in a WebOptions, and offers them as
 * rows of the program's option table. Each value is validated before it is stored, so a bad value
 * leaves the option as it was and yields a message. The table rows call webOption through a
 * closure that keeps a reference to the WebOptions, so that object must outlive the table.
 */
#include "web/web_options.h"

#include <arpa/inet.h>

#include <cctype>
#include <charconv>
#include <string_view>
#include <iterator>

namespace gorvik::web {

namespace {
// Only a string that is entirely a decimal int passes: "80" does, while "", "80x", " 80" and
// values that overflow int fail.
bool whole(const std::string& s, int& out) {
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return !s.empty() && ec == std::errc() && p == end;
}
bool ipAddress(const std::string& s) {
    unsigned char buf[16];
    return inet_pton(AF_INET, s.c_str(), buf) == 1 || inet_pton(AF_INET6, s.c_str(), buf) == 1;
}
// "*", or http(s)://HOST[:PORT] with nothing after it.
bool origin(const std::string& s) {
    if (s == "*") return true;
    std::string rest;
    if (s.rfind("http://", 0) == 0) rest = s.substr(7);
    else if (s.rfind("https://", 0) == 0) rest = s.substr(8);
    else return false;
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    // The rest must be 1 to 255 characters, each a letter, a digit or one of -.:[]_ .
    if (rest.empty() || rest.size() > 255) return false;
    for (const char c : rest)
        if (!std::isalnum(static_cast<unsigned char>(c)) && std::string_view("-.:[]_").find(c) == std::string_view::npos)
            return false;
    return true;
}
}  // namespace

// Each branch writes either `error` or the option, never both. --web-origin appends its value, so
// it can be given more than once.
bool webOption(const std::string& name, const std::string& value, WebOptions& o, std::string& error) {
    int n = 0;
    if (name == "--web") {
        if (!whole(value, n) || n < 0 || n > 65535) error = "--web wants a port 0..65535 (0: off), not '" + value + "'";
        else o.port = n;
    } else if (name == "--web-bind") {
        if (!ipAddress(value)) error = "--web-bind wants an IP address (127.0.0.1, 0.0.0.0, ::), not '" + value + "'";
        else o.bind = value;
    } else if (name == "--web-spectators") {
        if (!whole(value, n) || n < 1 || n > 10000) error = "--web-spectators wants a number 1..10000, not '" + value + "'";
        else o.maxSpectators = n;
    } else if (name == "--web-origin") {
        if (!origin(value))
            error = "--web-origin wants an origin such as http://example.org:8080 (or *), not '" + value + "'";
        else o.origins.push_back(value);
    } else {
        return false;
    }
    return true;
}

std::vector<options::Option> webOptionRows(WebOptions& o) {
    // The Take closure copies the option's name but refers to `o`, so `o` must outlive the rows.
    // The closure returns the error message, which is empty on success.
    auto row = [&o](std::string name, std::string value, std::string help) {
        options::Take take = [name, &o](const std::string& v) {
            std::string error;
            webOption(name, v, o, error);
            return error;
        };
        return options::Option{std::move(name), std::move(value), std::move(help), std::move(take)};
    };
    return {
        row("--web", "PORT",
            "watch in a browser at http://127.0.0.1:PORT/ (0: off, the\n"
            "default): the arena, the log and the standings"),
        row("--web-bind", "ADDR",
            "the address the web server listens on (default 127.0.0.1,\n"
            "this machine only; 0.0.0.0 for every network)"),
        row("--web-spectators", "N", "at most N browsers watch at once (default 200)"),
        row("--web-origin", "ORIGIN",
            "pages from ORIGIN (http://NAME:PORT; * for any) may watch too;\n"
            "by default only the server's own page, at an address or\n"
            "localhost (give this to watch at http://NAME:PORT/); repeatable"),
    };
}

void addWebOptions(options::Spec& spec, WebOptions& o) {
    std::vector<options::Option> rows = webOptionRows(o);
    // The rows go right after --port when the table has one, and at the end otherwise; the move
    // iterators hand over each row's strings and closure.
    auto at = spec.options.begin();
    while (at != spec.options.end() && at->name != "--port") ++at;
    if (at != spec.options.end()) ++at;
    spec.options.insert(at, std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

}  // namespace gorvik::web
