#include "remote/commands.h"

#include <algorithm>

#include <cmath>
#include <cstdlib>

#include "base/numeric.h"
#include "engine/match.h"
#include "engine/platform.h"
#include "engine/rules.h"
#include "engine/rule_table.h"
#include "engine/world.h"

namespace gorvik {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The number at the front of `s` in the simple decimal form: sign, digits,
// point, digits, exponent (E or D). Returns how many bytes it takes (0 when
// there is no digit in front of the exponent) and puts the text strtod reads
// into `out`.
size_t scanNumber(std::string_view s, std::string& out) {
    size_t i = 0;
    out.clear();
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) out += s[i++];
    size_t digits = 0;
    while (i < s.size() && digit(s[i])) out += s[i++], ++digits;
    if (i < s.size() && s[i] == '.') {
        out += s[i++];
        while (i < s.size() && digit(s[i])) out += s[i++], ++digits;
    }
    if (digits == 0) return 0;
    if (i < s.size() && (upper(s[i]) == 'E' || upper(s[i]) == 'D')) {
        size_t j = i + 1;
        std::string exp = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp += s[j++];
        const size_t start = j;
        while (j < s.size() && digit(s[j])) exp += s[j++];
        if (j > start) {
            out += exp;
            i = j;
        }
    }
    return i;
}

std::optional<double> toDouble(const std::string& s) {
    const double v = std::strtod(s.c_str(), nullptr);
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

bool in32(double v) { return v >= -2147483648.0 && v <= 2147483647.0; }

}  // namespace

bool takePrefix(std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (upper(text[i]) != upper(prefix[i])) return false;
    text.erase(0, prefix.size());
    return true;
}

std::string upperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upper(c);
    return out;
}

std::optional<double> leadingNumber(std::string_view text) {
    std::string packed;
    packed.reserve(text.size());
    for (char c : text)
        if (!blank(c)) packed += c;
    std::string number;
    if (scanNumber(packed, number) == 0) return 0.0;
    return toDouble(number);
}

std::optional<int32_t> wholeNumber(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
    const std::string_view core = text.substr(b, e - b);
    std::string number;
    if (core.empty() || scanNumber(core, number) != core.size()) return std::nullopt;
    const std::optional<double> v = toDouble(number);
    if (!v) return std::nullopt;
    const double r = roundHalfEven(*v);
    if (!in32(r)) return std::nullopt;
    return static_cast<int32_t>(r);
}

bool CommandHost::addRobot(const std::string& path) { return addRobotFromFile(w_, path); }

void CommandHost::setArena(int32_t size) {
    w_.arenaWidth = size;
    w_.arenaHeight = size;
    updateAspects(w_);
}

void CommandHost::endMatch() { gorvik::endMatch(w_); }

void CommandHost::beginMatch() { w_.beginMatchRequested = true; }

void CommandHost::exitProgram() {
    w_.quit = true;
    if (w_.platform) w_.platform->endProgram();
}

void CommandHost::step() { report("STEP: only the window steps a match"); }

void CommandHost::report(const std::string& text) {
    if (w_.platform) w_.platform->setStatus(text);
}

RemoteLink::RemoteLink(CommandHost& host) : host_(host) {}

int RemoteLink::addListener(Listener listener) {
    listeners_.emplace(nextListener_, std::move(listener));
    return nextListener_++;
}

void RemoteLink::removeListener(int id) { listeners_.erase(id); }

void RemoteLink::setText(const std::string& text) {
    if (text == text_) return;
    const std::string t = text;  // the listeners may set the link again
    text_ = t;
    // A listener may add or take off listeners: walk by id, not by iterator.
    for (auto it = listeners_.begin(); it != listeners_.end();) {
        const int id = it->first;
        Listener call = it->second;  // a copy survives its own removal
        call(t);
        it = listeners_.upper_bound(id);
    }
    runCommand(t);
}

void RemoteLink::runCommand(const std::string& original) {
    struct Running {
        int& depth;
        explicit Running(int& d) : depth(d) { ++depth; }
        ~Running() { --depth; }
    } running(running_);
    World& w = host_.world();
    std::string t = upperCase(original);

    if (takePrefix(t, "ADDROBOT ")) {
        // File names have case: the path comes from the text as it was sent.
        const std::string path = original.substr(9);
        if (path.size() > maxPath) {
            host_.report("ADDROBOT: the path is too long; no robot was added.");
            return;
        }
        if (w.robotCount >= tableSize) {
            host_.report("A match holds at most " + std::to_string(tableSize) + " robots; " + path +
                         " was not added.");
            return;
        }
        // A relative path names a file in the program's folder: the sender's
        // current folder means nothing here.
        // What cannot be read whole (a folder, a pipe, a device, a file of
        // the kernel's, one too big) is refused by the load itself.
        const std::string file = path.size() < 5 ? path : inFolder(w, path);
        w.teamOf[w.robotCount] = toInt32(pendingTeam_.value_or(0.0) - 1.0);
        host_.addRobot(file);
        return;
    }
    if (takePrefix(t, "SETTEAM ")) {
        const std::optional<double> n = leadingNumber(t);
        if (n && in32(*n)) pendingTeam_ = *n + 1.0;
        return;
    }
    if (takePrefix(t, "MINIMIZE")) {
        w.animDelay = -1;
        host_.minimise();
        return;
    }
    if (takePrefix(t, "ENDMATCH")) {
        host_.endMatch();
        return;
    }
    if (takePrefix(t, "STEP")) {
        host_.step();
        return;
    }
    if (takePrefix(t, "BEGINMATCH")) {
        host_.beginMatch();
        return;
    }
    if (takePrefix(t, "ARENA ")) {
        const std::optional<double> n = leadingNumber(t);
        if (!n || !in32(*n)) return;
        host_.setArena(std::clamp(toInt32(*n), minArenaSide, maxArenaSide));
        return;
    }
    if (takePrefix(t, "GAMECOUNT")) {
        if (const std::optional<int32_t> n = wholeNumber(t)) w.gameCount = *n;
        return;
    }
    if (takePrefix(t, "EXIT")) {
        host_.exitProgram();
        return;
    }
}

}  // namespace gorvik
