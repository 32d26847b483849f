#include "recording/console_sidecar.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/world.h"
#include "robot/robot.h"
#include "robot/robot_interface.h"

#include "base/json_text.h"

namespace gorvik {

namespace {

constexpr const char* crlf = "\r\n";

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The slot number at the start of `s` (digits), -1 when there is none.
int leadingSlot(const std::string& s, size_t& end) {
    int slot = 0;
    size_t i = 0;
    while (i < s.size() && i < 4 && s[i] >= '0' && s[i] <= '9') slot = slot * 10 + (s[i++] - '0');
    end = i;
    return i == 0 || slot >= tableSize ? -1 : slot;
}

int slotNamed(const World& w, const std::string& name) {
    for (int i = 0; i < tableSize; ++i)
        if (w.robots[i] && w.robots[i]->interface && w.robots[i]->name() == name) return i;
    return -1;
}

}  // namespace

ConsoleLine debugprintLine(const std::string& line) {
    ConsoleLine l;
    l.kind = "debug";
    l.text = line;
    const std::string prefix = "Robot #";
    if (startsWith(line, prefix)) {
        size_t end = 0;
        const std::string rest = line.substr(prefix.size());
        l.slot = leadingSlot(rest, end);
        std::string text = rest.substr(end);
        if (startsWith(text, ": ")) text.erase(0, 2);
        if (startsWith(text, crlf)) text.erase(0, 2);
        if (l.slot >= 0) l.text = text;
    }
    return l;
}

bool robotLogLine(const World& w, const std::string& text, ConsoleLine& l) {
    l = ConsoleLine{};
    const std::string error = "Error in robot #";
    const std::string says = " says, \"";
    const std::string sitsOut = " sits out the rest of this game: ";
    size_t at = 0;
    if (startsWith(text, error)) {
        size_t end = 0;
        const std::string rest = text.substr(error.size());
        l.slot = leadingSlot(rest, end);
        l.kind = "error";
        l.text = rest.substr(end);
        if (startsWith(l.text, crlf)) l.text.erase(0, 2);
    } else if ((at = text.find(says)) != std::string::npos && text.size() > at + says.size() &&
               text.back() == '"' && (l.slot = slotNamed(w, text.substr(0, at))) >= 0) {
        l.kind = "audience";
        l.text = text.substr(at + says.size(), text.size() - at - says.size() - 1);
    } else if ((at = text.find(sitsOut)) != std::string::npos && (l.slot = slotNamed(w, text.substr(0, at))) >= 0) {
        l.kind = "timeout";
        l.text = text.substr(at + 1);
        if (!l.text.empty() && l.text.back() == '.') l.text.pop_back();
    } else {
        return false;  // not a robot's line
    }
    return true;
}

void stampConsoleLine(const World& w, ConsoleLine& line) {
    // gamesLeft counts the game being played.
    line.game = std::max<int32_t>(1, w.gameCount - w.gamesLeft + 1);
    line.turn = w.turnCounter;
    if (line.slot >= 0 && line.slot < tableSize && w.robots[line.slot] && w.robots[line.slot]->interface)
        line.name = w.robots[line.slot]->name();
    else if (line.slot >= tableSize)
        line.slot = -1;
    else if (line.slot >= 0)
        line.name = "Robot." + std::to_string(line.slot);
}

std::string consoleSidecarPath(const std::string& recordingPath) { return recordingPath + ".console.jsonl.gz"; }

std::string drawSidecarPath(const std::string& recordingPath) { return recordingPath + ".draw.jsonl.gz"; }

void appendJsonText(std::string& out, const std::string& text) { appendJsonChars(out, text, TextFrom::latin1); }

std::string consoleJson(const ConsoleLine& l) {
    std::string out = "[" + std::to_string(l.game) + "," + std::to_string(l.turn) + "," + std::to_string(l.slot) + ",\"";
    appendJsonText(out, l.name);
    out += "\",\"";
    appendJsonText(out, l.kind);
    out += "\",\"";
    appendJsonText(out, l.text);
    out += "\"]";
    return out;
}

void appendNumber(std::string& out, double v) {
    v = std::isfinite(v) ? std::nearbyint(v * 100) / 100 : 0;  // JSON has no inf or nan
    if (v == 0) v = 0;  // no "-0"
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

std::string drawJson(const RobotDrawing& d) {
    std::string out = "{\"game\":" + std::to_string(d.game) + ",\"turn\":" + std::to_string(d.turn) +
                      ",\"robot\":" + std::to_string(d.slot) + ",\"aw\":" + std::to_string(d.arenaWidth) +
                      ",\"ah\":" + std::to_string(d.arenaHeight) + ",\"shapes\":[";
    bool first = true;
    for (const DrawShape& s : d.shapes) {
        if (!first) out += ',';
        first = false;
        out += "[\"";
        out += drawKindName(s.kind);
        out += "\",";
        appendNumber(out, s.a);
        out += ',';
        appendNumber(out, s.b);
        out += ',';
        switch (s.kind) {
        case DrawShape::Kind::Line:
        case DrawShape::Kind::Rect:
            appendNumber(out, s.c);
            out += ',';
            appendNumber(out, s.d);
            break;
        case DrawShape::Kind::Circle: appendNumber(out, s.c); break;
        case DrawShape::Kind::Text:
            out += '"';
            appendJsonText(out, s.text);
            out += '"';
            break;
        }
        out += ',' + std::to_string(s.color) + ']';
    }
    out += "]}";
    return out;
}

int64_t drawStep(int32_t arenaWidth, int32_t arenaHeight) { return std::min(arenaWidth, arenaHeight) >= 256 ? 10 : 1; }

std::string drawLine(const RobotDrawing& d, std::vector<DrawnShape>* previous) {
    std::string out;
    char buf[24];
    auto num = [&](int64_t v) {
        out += ',';
        out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    };
    out += '[';
    out.append(buf, std::to_chars(buf, buf + sizeof buf, d.turn).ptr);
    num(d.slot);
    const int64_t step = drawStep(d.arenaWidth, d.arenaHeight);
    // Tenths of a unit, held within the drawing's bounds, then in steps.
    auto quantize = [step](double v) {
        const double c = std::isfinite(v) ? std::clamp(v, -DrawLimits::farthest, DrawLimits::farthest) : 0;
        return static_cast<int64_t>(std::llround(c * 10 / static_cast<double>(step)));
    };
    std::vector<DrawnShape> now;
    now.reserve(d.shapes.size());
    int32_t color = 0;
    for (size_t i = 0; i < d.shapes.size(); ++i) {
        const DrawShape& s = d.shapes[i];
        const int32_t c = s.color & 0xFFFFFF;
        if (c != color) {
            out += ",\"k\"";
            num(c);
            color = c;
        }
        DrawnShape q{s.kind, {quantize(s.a), quantize(s.b), quantize(s.c), quantize(s.d)}};
        const DrawnShape* before = previous && i < previous->size() && (*previous)[i].kind == s.kind ? &(*previous)[i] : nullptr;
        out += ",\"";
        out += drawKindName(s.kind)[0];
        out += '"';
        const int count = s.kind == DrawShape::Kind::Text ? 2 : s.kind == DrawShape::Kind::Circle ? 3 : 4;
        for (int k = 0; k < count; ++k) num(before ? q.v[k] - before->v[k] : q.v[k]);
        if (s.kind == DrawShape::Kind::Text) {
            out += ",\"";
            appendJsonText(out, s.text);
            out += '"';
        }
        now.push_back(q);
    }
    out += ']';
    if (previous) *previous = std::move(now);
    return out;
}

void ConsoleSidecar::add(const ConsoleLine& line) {
    ConsoleLine note;
    note.game = line.game;
    note.turn = line.turn;
    note.kind = "capped";
    note.text = "The console file is full; later lines of this match are left out.";
    file_.add(consoleJson(line) + "\n", line.game, consoleJson(note) + "\n");
}

bool DrawingFile::start(const std::string& recordingPath) {
    game_ = aw_ = ah_ = 0;
    for (auto& p : previous_) p.clear();
    return file_.start(drawSidecarPath(recordingPath));
}

void DrawingFile::add(const std::vector<RobotDrawing>& turn) {
    if (!active() || turn.empty()) return;
    text_.clear();
    for (const RobotDrawing& d : turn) {
        if (d.slot < 0 || d.slot >= tableSize) continue;
        if (d.game != game_ || d.arenaWidth != aw_ || d.arenaHeight != ah_) {
            game_ = d.game;
            aw_ = d.arenaWidth;
            ah_ = d.arenaHeight;
            text_ += "{\"game\":" + std::to_string(game_) + ",\"aw\":" + std::to_string(aw_) +
                     ",\"ah\":" + std::to_string(ah_) + ",\"step\":" + std::to_string(drawStep(aw_, ah_)) + "}\n";
            for (auto& p : previous_) p.clear();
        }
        text_ += drawLine(d, &previous_[static_cast<size_t>(d.slot)]);
        text_ += '\n';
    }
    const RobotDrawing& first = turn.front();
    file_.add(text_, first.game, "{\"capped\":\"The drawing file is full; later turns of this match are left out.\"}\n");
}

}  // namespace gorvik
