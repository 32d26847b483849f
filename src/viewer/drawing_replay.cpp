/*
 * Reads a recording's drawing sidecar, one JSON value per line, into robot drawings sorted by game
 * and turn, and hands them out by turn. An object line starts a game and sets the arena size and
 * step that the array lines after it use. Each array line holds one robot's shapes for one turn.
 * Shape numbers may be changes from that robot's previous line, so readDrawFile keeps one
 * previous-shape list per robot slot. It resets every list at each game line and clears a slot's
 * list when that slot's line fails.
 */
#include "viewer/drawing_replay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "viewer/side_json.h"

#include "recording/console_sidecar.h"
#include "recording/side_file.h"

namespace gorvik::view {

namespace {

// Strict order by game, then turn; readDrawFile sorts with it and ReplayDrawings::at searches with
// it, so both rely on the same order.
bool before(const RobotDrawing& a, int game, int turn) { return a.game != game ? a.game < game : a.turn < turn; }

// The arena of the lines that follow a game's first line.
struct Game {
    int32_t game = 0, aw = 0, ah = 0;
    int64_t step = 0;  // tenths of a unit; 0: no game line yet
};

// One robot's line: [turn, robot, shapes...], numbers in steps, some as
// changes from the robot's line before (`previous`, updated).
bool readLine(const QJsonArray& a, const Game& g, std::vector<DrawnShape>& previous, RobotDrawing& d) {
    int64_t turn = 0, slot = 0;
    // The turn must be at least 1 and the slot must index the per-slot tables; either failing
    // rejects the whole line.
    if (a.size() < 2 || !wholeNumber(a.at(0), 1, INT32_MAX, turn) || !wholeNumber(a.at(1), 0, tableSize - 1, slot)) return false;
    d.game = g.game;
    d.turn = static_cast<int32_t>(turn);
    d.slot = static_cast<int>(slot);
    d.arenaWidth = g.aw;
    d.arenaHeight = g.ah;
    // A step count far past the drawing's bounds is no shape the game drew.
    const double far = DrawLimits::farthest * 10 / static_cast<double>(g.step) * 4;
    // far is the bound in steps: with step 10 (one unit per step) it is four times farthest.
    // Values past it fail the line, and sums with earlier values are clamped to it. color starts
    // at 0 and carries from a "k" token to every later shape of the line.
    std::vector<DrawnShape> now;
    int32_t color = 0;
    qsizetype i = 2;
    // Stops at shapesPerTurn shapes; tokens left after that are ignored, not rejected.
    while (i < a.size() && static_cast<int>(now.size()) < DrawLimits::shapesPerTurn) {
        const QString kind = a.at(i++).toString();
        if (kind == QLatin1String("k")) {
            int64_t c = 0;
            if (i >= a.size() || !wholeNumber(a.at(i++), 0, 0xFFFFFF, c)) return false;
            color = static_cast<int32_t>(c);
            continue;
        }
        DrawShape s;
        if (kind.size() != 1) return false;
        switch (kind.at(0).toLatin1()) {
        case 'l': s.kind = DrawShape::Kind::Line; break;
        case 'c': s.kind = DrawShape::Kind::Circle; break;
        case 'r': s.kind = DrawShape::Kind::Rect; break;
        case 't': s.kind = DrawShape::Kind::Text; break;
        default: return false;
        }
        const size_t index = now.size();
        // Values are changes only when the robot's previous line had a shape of the same kind at
        // the same index; otherwise they stand as they are. Example: a previous circle 100, 50, 20
        // and now 5, -5, 0 give 105, 45, 20.
        const DrawnShape* was =
            index < previous.size() && previous[index].kind == s.kind ? &previous[index] : nullptr;
        DrawnShape q{s.kind, {}};
        // Text takes two numbers, a circle three, a line or rectangle four.
        const int count = s.kind == DrawShape::Kind::Text ? 2 : s.kind == DrawShape::Kind::Circle ? 3 : 4;
        for (int k = 0; k < count; ++k) {
            int64_t v = 0;
            if (i >= a.size() || !wholeNumber(a.at(i++), -far, far, v)) return false;
            q.v[static_cast<size_t>(k)] = std::clamp<int64_t>(v + (was ? was->v[static_cast<size_t>(k)] : 0),
                                                              static_cast<int64_t>(-far), static_cast<int64_t>(far));
        }
        // Steps to units: value times step (tenths of a unit) over 10, so with step 5 a value of
        // 30 is 15 units; clamped to plus or minus farthest.
        auto units = [&](int k) {
            return std::clamp(static_cast<double>(q.v[static_cast<size_t>(k)]) * static_cast<double>(g.step) / 10,
                              -DrawLimits::farthest, DrawLimits::farthest);
        };
        s.a = units(0);
        s.b = units(1);
        if (count > 2) s.c = units(2);
        if (count > 3) s.d = units(3);
        if (s.kind == DrawShape::Kind::Text) {
            // A text shape needs a string after its numbers; it is cut to textChars characters and
            // stored as Latin-1.
            if (i >= a.size() || !a.at(i).isString()) return false;
            s.text = a.at(i++).toString().left(static_cast<qsizetype>(DrawLimits::textChars)).toLatin1().toStdString();
        }
        s.color = color;
        d.shapes.push_back(std::move(s));
        // q keeps the clamped step values, not units, so the next line's changes add to exactly
        // what was drawn here.
        now.push_back(q);
    }
    previous = std::move(now);
    // A line with only colours, or nothing after the slot, yields no shapes and counts as failed.
    return !d.shapes.empty();
}

}  // namespace

std::vector<RobotDrawing> readDrawFile(const std::string& recordingPath) {
    std::vector<RobotDrawing> out;
    std::string text;
    if (!readSideFile(drawSidecarPath(recordingPath), ConsoleSidecar::maxDrawBytes + 4096, text)) return out;
    Game g;
    std::array<std::vector<DrawnShape>, tableSize> previous;
    for (const std::string_view raw : sideFileLines(text)) {
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(raw.data(), static_cast<qsizetype>(raw.size())));
        if (doc.isObject()) {
            const QJsonObject o = doc.object();
            // "capped" objects are skipped without ending the game, so later lines still use its
            // arena.
            if (o.contains("capped")) continue;
            int64_t game = 0, aw = 0, ah = 0, step = 0;
            // Any other object ends the game. If a field is missing or out of range, step stays 0
            // and array lines are dropped until the next valid game line.
            g = Game{};
            for (auto& p : previous) p.clear();
            if (wholeNumber(o.value("game"), 1, INT32_MAX, game) && wholeNumber(o.value("aw"), 1, INT32_MAX, aw) &&
                wholeNumber(o.value("ah"), 1, INT32_MAX, ah) && wholeNumber(o.value("step"), 1, 1000, step))
                g = Game{static_cast<int32_t>(game), static_cast<int32_t>(aw), static_cast<int32_t>(ah), step};
            continue;
        }
        if (!doc.isArray() || g.step == 0) continue;
        RobotDrawing d;
        const QJsonArray a = doc.array();
        int64_t slot = 0;
        if (a.size() < 2 || !wholeNumber(a.at(1), 0, tableSize - 1, slot)) continue;
        auto& was = previous[static_cast<size_t>(slot)];
        // On failure that slot's previous shapes are cleared, so its next line is read as it
        // stands instead of being added to shapes it was not drawn against.
        if (readLine(a, g, was, d)) out.push_back(std::move(d));
        else was.clear();
    }
    // stable_sort keeps file order among lines of the same game and turn.
    std::stable_sort(out.begin(), out.end(),
                     [](const RobotDrawing& a, const RobotDrawing& b) { return before(a, b.game, b.turn); });
    return out;
}

// Replaces every earlier drawing, so pointers taken from at() before no longer point into the
// list.
void ReplayDrawings::load(const std::string& recordingPath) { all_ = readDrawFile(recordingPath); }

std::vector<const RobotDrawing*> ReplayDrawings::at(int game, int turn) const {
    std::vector<const RobotDrawing*> out;
    // all_ must be sorted by before, as readDrawFile leaves it; the 0 is unused, because the
    // comparator tests each element against (game, turn) itself.
    auto it = std::lower_bound(all_.begin(), all_.end(), 0,
                               [&](const RobotDrawing& d, int) { return before(d, game, turn); });
    // Walks the run of equal game and turn; the pointers stay valid until load or clear.
    for (; it != all_.end() && it->game == game && it->turn == turn; ++it) out.push_back(&*it);
    return out;
}

}  // namespace gorvik::view
