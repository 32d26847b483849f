/*
 * RobotInterface::draw counts each robot's shapes per turn, then clamps and cleans each shape and
 * passes it to the world's drawing sink. The counts start again whenever the turn counter or the
 * games-left count differs from the one last seen. TurnDrawings, as a sink, keeps one shape list
 * per slot for one turn. The first shape of a later turn hands the kept turn to `finished` and
 * then clears only the slots that drew in it.
 */
#include "robot/robot_interface_drawing.h"

#include <algorithm>
#include <cmath>

#include "robot/robot_interface.h"
#include "robot/robot_text.h"

namespace gorvik {

namespace {

// The order must match DrawShape::Kind, because both lookups below index this array by the enum's
// value.
constexpr const char* kindNames[] = {"line", "circle", "rect", "text"};

double held(double v) {
    // NaN becomes 0 because std::clamp would hand a NaN back unchanged. Infinities clamp to plus
    // or minus farthest.
    if (std::isnan(v)) return 0;
    return std::clamp(v, -DrawLimits::farthest, DrawLimits::farthest);
}

}  // namespace

const char* drawKindName(DrawShape::Kind k) { return kindNames[static_cast<int>(k)]; }

bool drawKindNamed(const std::string& name, DrawShape::Kind& out) {
    for (int k = 0; k < 4; ++k)
        if (name == kindNames[k]) {
            out = static_cast<DrawShape::Kind>(k);
            return true;
        }
    return false;
}

// Example: gameCount 5 with gamesLeft 5 gives 1, and with gamesLeft 3 gives 3. The max keeps the
// result at least 1 when gamesLeft exceeds gameCount.
int32_t currentGame(const World& w) { return std::max<int32_t>(1, w.gameCount - w.gamesLeft + 1); }

bool RobotInterface::draw(DrawShape shape) {
    // gamesLeft is compared as well, so the same turn number in the next game still starts with
    // fresh counts.
    if (drawTurn != w.turnCounter || drawGamesLeft != w.gamesLeft) {
        drawTurn = w.turnCounter;
        drawGamesLeft = w.gamesLeft;
        drawnShapes = 0;
        drawnTexts = 0;
    }
    const bool isText = shape.kind == DrawShape::Kind::Text;
    // A refused call increments neither count and leaves its message in failure_.
    if (drawnShapes >= DrawLimits::shapesPerTurn) {
        failure_ = "Too many shapes drawn in one turn (at most " + std::to_string(DrawLimits::shapesPerTurn) + ")";
        return false;
    }
    if (isText && drawnTexts >= DrawLimits::textsPerTurn) {
        failure_ = "Too many texts drawn in one turn (at most " + std::to_string(DrawLimits::textsPerTurn) + ")";
        return false;
    }
    // The counting comes before the sink check, so the limits hold whether or not anything is
    // drawn.
    ++drawnShapes;
    if (isText) ++drawnTexts;
    if (!w.drawing) return true;
    shape.a = held(shape.a);
    shape.b = held(shape.b);
    shape.c = held(shape.c);
    shape.d = held(shape.d);
    // A negative radius draws as its magnitude, so -5 draws the same circle as 5.
    if (shape.kind == DrawShape::Kind::Circle) shape.c = std::abs(shape.c);
    // Only the low 24 bits are kept, so any bits above blue are dropped.
    shape.color &= 0xFFFFFF;
    if (isText) shape.text = robotText(shape.text, DrawLimits::textChars);
    else shape.text.clear();
    w.drawing->drawn(slot, shape);
    return true;
}

bool TurnDrawings::isNow() const {
    return turn_ == w_.turnCounter && gamesLeft_ == w_.gamesLeft;
}

void TurnDrawings::drawn(int slot, const DrawShape& shape) {
    if (slot < 0 || slot >= tableSize) return;
    // The kept turn is handed on before its lists are cleared, and the arena size is captured for
    // the new turn.
    if (!isNow()) {
        finish();
        for (int s : drew_) shapes_[static_cast<size_t>(s)].clear();
        drew_.clear();
        handed_ = false;
        game_ = currentGame(w_);
        turn_ = w_.turnCounter;
        gamesLeft_ = w_.gamesLeft;
        arenaWidth_ = w_.arenaWidth;
        arenaHeight_ = w_.arenaHeight;
    }
    auto& list = shapes_[static_cast<size_t>(slot)];
    // A slot enters drew_ only on its first shape of the turn, which keeps the order in which
    // slots first drew.
    if (list.empty()) drew_.push_back(slot);
    list.push_back(shape);
    // A shape arriving after finish() lets a later finish() hand the turn again, this time with
    // that shape included.
    handed_ = false;
}

void TurnDrawings::finish() {
    // Repeated calls do nothing until a new shape arrives, and a turn in which nobody drew hands
    // nothing on.
    if (handed_ || drew_.empty()) return;
    handed_ = true;
    std::vector<RobotDrawing> done;
    done.reserve(drew_.size());
    for (int slot : drew_) {
        RobotDrawing d;
        d.game = game_;
        d.turn = turn_;
        d.slot = slot;
        d.arenaWidth = arenaWidth_;
        d.arenaHeight = arenaHeight_;
        // The list is copied, so clearing shapes_ for the next turn leaves the delivered drawings
        // intact.
        d.shapes = shapes_[static_cast<size_t>(slot)];
        done.push_back(std::move(d));
    }
    if (finished) finished(done);
}

const std::vector<DrawShape>& TurnDrawings::shown(int slot) const {
    static const std::vector<DrawShape> none;
    // A bad slot or a stale turn returns a shared empty list instead of the old shapes.
    if (slot < 0 || slot >= tableSize || !isNow()) return none;
    return shapes_[static_cast<size_t>(slot)];
}

bool TurnDrawings::anyShown() const { return isNow() && !drew_.empty(); }

}  // namespace gorvik
