/*
 * Loads the roster lines beside a recording into two lists, robot tables and live-slot lists, each
 * tagged with a frame, and answers a frame by pairing the latest list of each kind at or before
 * it. at() relies on both lists ascending by frame, which load() keeps by dropping lines whose
 * frame goes back and replacing an entry that repeats the last frame.
 */
#include "viewer/roster_replay.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "viewer/side_json.h"

#include "engine/world.h"
#include "recording/roster.h"
#include "recording/side_file.h"

namespace gorvik::view {

namespace {

// The low byte is red, then green, then blue, so 0x0000FF is pure red.
QColor colour(int64_t rgb) { return QColor(int(rgb & 255), int(rgb >> 8 & 255), int(rgb >> 16 & 255)); }

}  // namespace

void ReplayRoster::clear() {
    robots_.clear();
    live_.clear();
}

void ReplayRoster::load(const std::string& recordingPath) {
    // Cleared first, so an unreadable file leaves the roster empty.
    clear();
    std::string text;
    if (!readSideFile(rosterPath(recordingPath), RosterFile::maxBytes + 4096, text)) return;
    for (const std::string_view raw : sideFileLines(text)) {
        const QJsonObject o =
            QJsonDocument::fromJson(QByteArray::fromRawData(raw.data(), static_cast<qsizetype>(raw.size()))).object();
        int64_t frame = 0;
        // A line that is not a JSON object parses to an empty object, has no frame and is skipped
        // here.
        if (!wholeNumber(o.value("frame"), 0, 1e15, frame)) continue;
        if (o.value("robots").isArray()) {
            if (!robots_.empty() && frame < robots_.back().frame) continue;
            Robots r{frame, {}};
            const QJsonArray all = o.value("robots").toArray();
            for (qsizetype i = 0; i < all.size() && r.robots.size() < static_cast<size_t>(tableSize); ++i) {
                // [slot, name, team, body, gun, radar]
                const QJsonArray e = all.at(i).toArray();
                int64_t slot = 0, team = 0, body = 0, gun = 0, radar = 0;
                // A malformed entry is skipped alone; the rest of its line is kept.
                if (e.size() != 6 || !wholeNumber(e.at(0), 0, tableSize - 1, slot) || !e.at(1).isString() ||
                    !wholeNumber(e.at(2), -1, tableSize, team) || !wholeNumber(e.at(3), 0, 0xFFFFFF, body) ||
                    !wholeNumber(e.at(4), 0, 0xFFFFFF, gun) || !wholeNumber(e.at(5), 0, 0xFFFFFF, radar))
                    continue;
                r.robots.push_back({static_cast<int>(slot), e.at(1).toString().left(64), static_cast<int>(team),
                                    colour(body), colour(gun), colour(radar)});
            }
            if (!robots_.empty() && robots_.back().frame == frame) robots_.back() = std::move(r);
            else robots_.push_back(std::move(r));
        } else if (o.value("live").isArray()) {
            if (!live_.empty() && frame < live_.back().frame) continue;
            Live l{frame, {}};
            const QJsonArray all = o.value("live").toArray();
            for (qsizetype i = 0; i < all.size() && l.entries.size() < static_cast<size_t>(tableSize); ++i) {
                int64_t slot = 0;
                // An invalid slot becomes -1 instead of being dropped, so positions stay in step
                // with the frame's robot entries.
                l.entries.push_back(wholeNumber(all.at(i), 0, tableSize - 1, slot) ? static_cast<int>(slot) : -1);
            }
            if (!live_.empty() && live_.back().frame == frame) live_.back() = std::move(l);
            else live_.push_back(std::move(l));
        }
    }
}

std::vector<RosterRobot> ReplayRoster::at(int64_t frame) const {
    std::vector<RosterRobot> out;
    auto later = [](int64_t f, const auto& e) { return f < e.frame; };
    // upper_bound finds the first list after `frame`; the one before it is the latest at or
    // before. With lists at 0 and 100, frame 50 uses frame 0.
    const auto l = std::upper_bound(live_.begin(), live_.end(), frame, later);
    const auto r = std::upper_bound(robots_.begin(), robots_.end(), frame, later);
    if (l == live_.begin() || r == robots_.begin()) return out;
    const std::vector<RosterRobot>& robots = std::prev(r)->robots;
    for (const int slot : std::prev(l)->entries) {
        const auto it = std::find_if(robots.begin(), robots.end(), [slot](const RosterRobot& x) { return x.slot == slot; });
        RosterRobot who;
        // A slot missing from the table, -1 included, gets a default robot: no name, team -1,
        // black.
        if (it != robots.end()) who = *it;
        else who.slot = slot;
        out.push_back(std::move(who));
    }
    return out;
}

}  // namespace gorvik::view
