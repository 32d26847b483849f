#include "recording/console_sidecar.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/json_text.h"

namespace gorvik {

std::string consoleSidecarPath(const std::string& recordingPath) { return recordingPath + ".console.jsonl"; }

std::string drawSidecarPath(const std::string& recordingPath) { return recordingPath + ".draw.jsonl"; }

void appendJsonText(std::string& out, const std::string& text) { appendJsonChars(out, text, TextFrom::latin1); }

std::string consoleJson(const ConsoleLine& l) {
    std::string out = "{\"game\":" + std::to_string(l.game) + ",\"turn\":" + std::to_string(l.turn) +
                      ",\"robot\":" + std::to_string(l.slot) + ",\"name\":\"";
    appendJsonText(out, l.name);
    out += "\",\"kind\":\"";
    appendJsonText(out, l.kind);
    out += "\",\"text\":\"";
    appendJsonText(out, l.text);
    out += "\"}";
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

bool ConsoleSidecar::start(const std::string& path) {
    path_.clear();
    written_ = 0;
    capped_ = false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fclose(f);
    path_ = path;
    return true;
}

bool ConsoleSidecar::append(const std::string& text) {
    FILE* f = std::fopen(path_.c_str(), "ab");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    std::fclose(f);
    if (ok) written_ += text.size();
    return ok;
}

void ConsoleSidecar::add(const ConsoleLine& line) { addLines({consoleJson(line)}, line.game, line.turn); }

void ConsoleSidecar::addLines(const std::vector<std::string>& lines, int32_t game, int32_t turn) {
    if (!active() || capped_ || lines.empty()) return;
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    if (written_ + text.size() > limit_) {
        capped_ = true;
        ConsoleLine note;
        note.game = game;
        note.turn = turn;
        note.kind = "capped";
        note.text = "The " + what_ + " file is full; later lines of this match are left out.";
        append(consoleJson(note) + "\n");
        return;
    }
    append(text);
}

void DrawingFile::add(const std::vector<RobotDrawing>& turn) {
    if (!active() || turn.empty()) return;
    std::vector<std::string> lines;
    lines.reserve(turn.size());
    for (const RobotDrawing& d : turn) lines.push_back(drawJson(d));
    file_.addLines(lines, turn.front().game, turn.front().turn);
}

}  // namespace gorvik
