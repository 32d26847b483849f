#include "recording/console_sidecar.h"

#include <cstdio>

namespace gorvik {

std::string consoleSidecarPath(const std::string& recordingPath) { return recordingPath + ".console.jsonl"; }

namespace {

// Latin-1 -> a JSON string body in UTF-8.
void appendJsonText(std::string& out, const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
    }
}

}  // namespace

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

void ConsoleSidecar::add(const ConsoleLine& line) {
    if (!active() || capped_) return;
    const std::string json = consoleJson(line) + "\n";
    if (written_ + json.size() > maxBytes) {
        capped_ = true;
        ConsoleLine note;
        note.game = line.game;
        note.turn = line.turn;
        note.kind = "capped";
        note.text = "The console file is full; later lines of this match are left out.";
        append(consoleJson(note) + "\n");
        return;
    }
    append(json);
}

}  // namespace gorvik
