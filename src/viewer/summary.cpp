/*
 * Reads a recording through once, counting frames, robot-free frames and clipped records and
 * keeping its log text up to a bound, then scans that text line by line for games, winners, the
 * last results table and robot names. summarize() fills the Summary that summaryText() renders for
 * a terminal, with control characters blanked, and summaryJson() renders as JSON.
 */
#include "viewer/summary.h"

#include <algorithm>
#include <cstdio>

#include "base/json_text.h"
#include "viewer/pacing.h"

namespace gorvik::view {

namespace {

// Drops one trailing '\r' per line; a final newline adds no empty line, so "a\r\nb\n" gives "a"
// and "b", while "a\n\nb" keeps an empty middle line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t p = 0;
    while (p < text.size()) {
        size_t e = text.find('\n', p);
        if (e == std::string::npos) e = text.size();
        std::string l = text.substr(p, e - p);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(std::move(l));
        p = e + 1;
    }
    return out;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Empty names and repeats are ignored, keeping the order of first appearance.
void addName(std::vector<std::string>& names, const std::string& n) {
    if (!n.empty() && std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
}

// Reads the log: games, winners, the last results and who played.
void readLog(Summary& s) {
    const std::vector<std::string> ls = lines(s.text);
    std::vector<std::string> named;  // robots named by events, in order of appearance
    for (size_t i = 0; i < ls.size(); ++i) {
        const std::string& l = ls[i];
        if (endsWith(l, " games remaining")) {
            ++s.games;
        } else if (endsWith(l, " won this game.")) {
            // 15 is the length of " won this game.", so what is left is the winner's name.
            s.winners.push_back(l.substr(0, l.size() - 15));
            addName(named, s.winners.back());
        } else if (l == "Results thus far:") {
            s.results.clear();
            // Each "Results thus far:" block replaces the one before, so the last wins; lines are
            // taken up to the first without " -> ", and i moves past them so they are not read
            // again as events.
            for (size_t j = i + 1; j < ls.size(); ++j) {
                // rfind splits at the last arrow, so a name containing " -> " stays whole.
                const size_t arrow = ls[j].rfind(" -> ");
                if (arrow == std::string::npos) break;
                s.results.push_back({ls[j].substr(0, arrow), ls[j].substr(arrow + 4)});
                i = j;
            }
        } else if (endsWith(l, " committed suicide.")) {
            addName(named, l.substr(0, l.size() - 19));
        } else if (endsWith(l, " vanished.")) {
            addName(named, l.substr(0, l.size() - 10));
        } else if (size_t k = l.find(" killed "); k != std::string::npos && !l.ends_with("\"")) {
            // "A killed B." / "A killed his team mate B." (a robot's own words end with a quote)
            addName(named, l.substr(0, k));
            // 8 skips " killed "; only its first occurrence splits killer from victim, and the 14
            // below is the length of "his team mate ".
            std::string victim = l.substr(k + 8);
            if (victim.starts_with("his team mate ")) victim = victim.substr(14);
            if (endsWith(victim, ".")) victim.pop_back();
            addName(named, victim);
        }
    }
    // The last results table, when there is one, gives the robots in its order; otherwise the
    // names met in events do.
    if (!s.results.empty())
        for (const auto& r : s.results) s.robots.push_back(r.name);
    else
        s.robots = named;
}

// A score is a number; anything else the log says is kept as text.
std::string jsonNumberOrString(const std::string& s) {
    const size_t digits = s.find_first_not_of("0123456789", s.starts_with('-') ? 1 : 0);
    // A number is an optional '-', at least one digit and nothing more, under 12 characters: "42"
    // and "-7" stay bare, while "12.5", "-" and "123456789012" become strings.
    const bool number = digits == std::string::npos && s.size() > (s.starts_with('-') ? 1u : 0u) && s.size() < 12;
    return number ? s : jsonString(s, TextFrom::latin1);
}

std::string seconds(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// Control characters other than tab are shown as blanks on a terminal.
std::string printable(const std::string& latin1) {
    std::string s = latin1;
    // Newlines and carriage returns are blanked too, so a name cannot break the one-line layout.
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') c = ' ';
    return latin1ToUtf8(s);
}

}  // namespace

std::string latin1ToUtf8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // Latin-1 bytes equal their Unicode code points, so bytes from 0x80 take two UTF-8
            // bytes: 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

Summary summarize(const std::string& path) {
    Summary s;
    rec::Reader reader(path);
    rec::Record r;
    // The log text is kept to a bound: a hostile file could be all text.
    constexpr size_t maxText = 16 * 1024 * 1024;
    while (reader.next(r)) {
        if (r.clipped) ++s.clippedRecords;
        // A record whose text would pass the bound is left out whole, though a later shorter one
        // may still fit.
        if (s.text.size() + r.text.size() <= maxText) s.text += r.text;
        // The end record's text is kept, but it is not counted as a frame.
        if (r.end) {
            s.endRecord = true;
            break;
        }
        ++s.frames;
        if (r.robotCount == 0) ++s.gamesEnded;
    }
    s.bytes = reader.offset();
    s.stop = reader.stop();
    // The bytes after the data are checked only when an end record was read.
    if (s.endRecord) s.fillSound = reader.readFill().sound();
    s.seconds = static_cast<double>(s.frames) / framesPerSecond;
    readLog(s);
    return s;
}

std::string summaryText(const std::string& path, const Summary& s) {
    std::string o;
    o += "Recording:  " + path + "\n";
    o += "Frames:     " + std::to_string(s.frames) + " (" + seconds(s.seconds) + " s at 54.6 frames/s)\n";
    o += "Games:      " + std::to_string(s.games) + "\n";
    o += "Robots:     ";
    if (s.robots.empty()) o += "(none named in the log)";
    for (size_t i = 0; i < s.robots.size(); ++i) o += (i ? ", " : "") + printable(s.robots[i]);
    o += "\n";
    for (const auto& w : s.winners) o += "Winner:     " + printable(w) + "\n";
    if (!s.results.empty()) {
        o += "Results:\n";
        for (const auto& r : s.results) o += "  " + printable(r.name) + " -> " + printable(r.score) + "\n";
    }
    if (s.endRecord)
        o += std::string("End record: yes") + (s.fillSound ? "" : " (followed by unexpected bytes)") + "\n";
    else
        o += std::string("End record: no (") + rec::stopName(s.stop) + ")\n";
    // Shown only when some record was clipped.
    if (s.clippedRecords > 0)
        o += "Damaged:    " + std::to_string(s.clippedRecords) + " records exceeded the 101-entry tables or the text limit\n";
    return o;
}

std::string summaryJson(const std::string& path, const Summary& s) {
    std::string o = "{\n";
    o += "  \"file\": " + jsonString(path, TextFrom::utf8) + ",\n";
    o += "  \"frames\": " + std::to_string(s.frames) + ",\n";
    o += "  \"seconds\": " + seconds(s.seconds) + ",\n";
    o += "  \"games\": " + std::to_string(s.games) + ",\n";
    o += "  \"robots\": [";
    for (size_t i = 0; i < s.robots.size(); ++i) o += (i ? ", " : "") + jsonString(s.robots[i], TextFrom::latin1);
    o += "],\n  \"winners\": [";
    for (size_t i = 0; i < s.winners.size(); ++i) o += (i ? ", " : "") + jsonString(s.winners[i], TextFrom::latin1);
    o += "],\n  \"results\": [";
    for (size_t i = 0; i < s.results.size(); ++i)
        o += std::string(i ? ", " : "") + "{\"name\": " + jsonString(s.results[i].name, TextFrom::latin1) +
             ", \"score\": " + jsonNumberOrString(s.results[i].score) + "}";
    o += "],\n";
    o += std::string("  \"endRecord\": ") + (s.endRecord ? "true" : "false") + ",\n";
    o += std::string("  \"stop\": ") + jsonString(rec::stopName(s.stop), TextFrom::utf8) + ",\n";
    o += "  \"damagedRecords\": " + std::to_string(s.clippedRecords) + "\n";
    o += "}\n";
    return o;
}

}  // namespace gorvik::view
