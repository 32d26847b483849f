// The command-line options of the web spectator server, shared by the window
// and the headless runner.
#pragma once

#include <string>
#include <vector>

#include "options/options.h"

namespace gorvik::web {

struct WebOptions {
    int port = 0;                     // 0: no web server
    std::string bind = "127.0.0.1";   // only this machine unless told otherwise
    int maxSpectators = 200;
    // Pages from these origins may watch too (besides the server's own page);
    // "*": any page.
    std::vector<std::string> origins;
};

// Takes one of --web PORT, --web-bind ADDR, --web-spectators N,
// --web-origin ORIGIN with its
// value. Returns false when `name` is not one of them; when it is but the
// value is wrong, returns true with a message in `error`.
bool webOption(const std::string& name, const std::string& value, WebOptions& o, std::string& error);

// The rows of --web, --web-bind and --web-spectators for a program's option
// table; addWebOptions puts them after its --port (the audience's), or last.
std::vector<options::Option> webOptionRows(WebOptions& o);
void addWebOptions(options::Spec& spec, WebOptions& o);

}  // namespace gorvik::web
