/*
 * Reads the chart side file of a recording back into one ChartData per game, each line of which is
 * JSON. An object line names a game and its robots, and every array line after it is a turn of
 * that game: the turn number, then groups of four values (slot, energy change and shields change
 * in tenths, processor time). Running energy and shield totals per slot are kept across turns and
 * restart at each game line. Lines that fail a check are skipped without ending the load, and
 * game() looks up the result.
 */
#include "viewer/chart_replay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "recording/side_file.h"

namespace gorvik::view {

namespace {

// Far beyond anything a robot holds; keeps a hostile value drawable.
constexpr double farthest = 1e9;
// The limit for the running totals, which are kept in tenths: farthest times ten.
constexpr int64_t tenthsFarthest = int64_t{10'000'000'000};

// Accepts only finite JSON numbers and clamps them to ±farthest; any other JSON value gives false.
bool number(const QJsonValue& v, double& out) {
    if (!v.isDouble()) return false;
    out = v.toDouble();
    if (!std::isfinite(out)) return false;
    out = std::clamp(out, -farthest, farthest);
    return true;
}

// A number with no fraction inside [low, high]: 3.0 passes, 3.5 fails; 1e12 is first clamped to
// 1e9 and only then range-checked.
bool whole(const QJsonValue& v, int64_t low, int64_t high, int64_t& out) {
    double d = 0;
    if (!number(v, d) || d != std::floor(d) || d < static_cast<double>(low) || d > static_cast<double>(high))
        return false;
    out = static_cast<int64_t>(d);
    return true;
}

}  // namespace

void ReplayCharts::load(const std::string& recordingPath) {
    // Earlier games are dropped first, so a missing or oversized side file leaves no games at all.
    games_.clear();
    std::string text;
    if (!readSideFile(chartSidecarPath(recordingPath), ChartFile::maxBytes + 4096, text)) return;
    ChartData* data = nullptr;  // the game the lines are of
    std::array<int64_t, tableSize> energy{}, shields{};
    for (const std::string_view raw : sideFileLines(text)) {
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(raw.data(), static_cast<qsizetype>(raw.size())));
        int64_t v = 0;
        if (doc.isObject()) {
            // A game's robots: the turns after it are of that game.
            const QJsonObject o = doc.object();
            // Cleared before the checks, so the turns after a rejected game line are skipped until
            // a valid game line comes.
            data = nullptr;
            int64_t game = 0;
            if (!whole(o.value("game"), 1, INT32_MAX, game) || !o.value("robots").isArray()) continue;
            auto it = games_.find(static_cast<int32_t>(game));
            if (it == games_.end()) {
                // A game number seen before is reused and its turns are appended; a new one is
                // added only while fewer than maxGames are held.
                if (games_.size() >= maxGames) continue;
                it = games_.emplace(static_cast<int32_t>(game), ChartData{}).first;
                it->second.clear(static_cast<int32_t>(game));
            }
            data = &it->second;
            energy.fill(0);
            shields.fill(0);
            const QJsonArray robots = o.value("robots").toArray();
            for (qsizetype i = 0; i < robots.size() && i < tableSize; ++i) {
                const QJsonArray a = robots.at(i).toArray();
                ChartRobot r;
                // An entry that is not [slot, name, colour] is skipped; a colour out of range
                // leaves the default, and the name is cut to 64 characters.
                if (a.size() != 3 || !whole(a.at(0), 0, tableSize - 1, v) || !a.at(1).isString()) continue;
                r.slot = static_cast<int>(v);
                r.name = a.at(1).toString().left(64).toLatin1().toStdString();
                if (whole(a.at(2), 0, 0xFFFFFF, v)) r.color = static_cast<int32_t>(v);
                data->setRobot(r);
            }
            continue;
        }
        if (!data || !doc.isArray()) continue;
        const QJsonArray a = doc.array();
        // A turn line must start with a turn number of at least 1.
        if (a.isEmpty() || !whole(a.at(0), 1, INT32_MAX, v)) continue;
        ChartTurn t;
        t.game = data->game();
        t.turn = static_cast<int32_t>(v);
        // Slot, energy and shields as changes in tenths, processor time.
        for (qsizetype i = 1; i + 3 < a.size() && t.robots.size() < static_cast<size_t>(tableSize); i += 4) {
            int64_t slot = 0;
            double de = 0, ds = 0, cpu = 0;
            if (!whole(a.at(i), 0, tableSize - 1, slot) || !number(a.at(i + 1), de) || !number(a.at(i + 2), ds) ||
                !number(a.at(i + 3), cpu))
                continue;
            const size_t k = static_cast<size_t>(slot);
            // The change is truncated toward zero and added: 1000 tenths plus 25 gives 1025, which
            // is charted as 102.5.
            energy[k] = std::clamp<int64_t>(energy[k] + static_cast<int64_t>(de), -tenthsFarthest, tenthsFarthest);
            shields[k] = std::clamp<int64_t>(shields[k] + static_cast<int64_t>(ds), -tenthsFarthest, tenthsFarthest);
            ChartSample s;
            s.slot = static_cast<int>(slot);
            s.energy = static_cast<double>(energy[k]) / 10;
            s.shields = static_cast<double>(shields[k]) / 10;
            // Negative processor time counts as zero.
            s.cpuUs = static_cast<int64_t>(std::max(0.0, cpu));
            t.robots.push_back(s);
        }
        data->add(t);
    }
}

// nullptr for a game that was not in the file.
const ChartData* ReplayCharts::game(int32_t game) const {
    const auto it = games_.find(game);
    return it == games_.end() ? nullptr : &it->second;
}

}  // namespace gorvik::view
