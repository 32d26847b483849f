// Debug drawing: shapes a robot program draws on the arena to show what it
// is thinking (drawline, drawcircle, drawrect, drawtext). They are shown for
// the turn they were drawn in and never touch the game: no energy, no
// recording byte. Each robot may draw at most `shapesPerTurn` shapes, of
// them at most `textsPerTurn` texts, in one turn; past that the call fails
// with a run-time error that says so. Plain C++: the window, the viewer and
// the tests share it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/world.h"

namespace gorvik {

struct DrawLimits {
    static constexpr int shapesPerTurn = 64;  // lines, circles, rectangles and texts together
    static constexpr int textsPerTurn = 16;
    static constexpr size_t textChars = 64;   // a longer text is cut
    // Coordinates and sizes are held to this many arena units either way.
    static constexpr double farthest = 1e6;
};

struct DrawShape {
    enum class Kind : uint8_t { Line, Circle, Rect, Text };
    Kind kind = Kind::Line;
    // Line: x1 y1 x2 y2. Circle: x y r (d unused). Rect: x y w h. Text: x y (c, d unused).
    double a = 0, b = 0, c = 0, d = 0;
    int32_t color = 0;  // red + 256 * green + 65536 * blue
    std::string text;   // Text only; Latin-1, cleaned and cut
    bool operator==(const DrawShape&) const = default;
};

// Kind names as the drawing file and the web page spell them.
const char* drawKindName(DrawShape::Kind k);
bool drawKindNamed(const std::string& name, DrawShape::Kind& out);

// One robot's shapes of one turn.
struct RobotDrawing {
    int32_t game = 0, turn = 0;
    int slot = -1;
    int32_t arenaWidth = 0, arenaHeight = 0;  // the arena the shapes were drawn in
    std::vector<DrawShape> shapes;
};

// Where robots' shapes go. The program sets one on the World while they can
// be seen or are recorded; without one, drawing members still count against
// the limits (a robot fails the same way everywhere) and draw nothing.
class DrawingSink {
public:
    virtual ~DrawingSink() = default;
    virtual void drawn(int slot, const DrawShape& shape) = 0;
};

// The game being played, 1-based, as the console counts it.
int32_t currentGame(const World& w);

// The shapes of the turn being played, per robot. When the first shape of a
// new turn comes, or finish() is called, the turn kept is handed to
// `finished` (one RobotDrawing per robot that drew), once. The arena keeps
// showing it while the world stays in that turn.
class TurnDrawings : public DrawingSink {
public:
    explicit TurnDrawings(const World& w) : w_(w) {}
    void drawn(int slot, const DrawShape& shape) override;
    // Hands the turn kept now to `finished`, unless it has been already.
    void finish();
    // The shapes of `slot` when they belong to the turn the world is in now
    // (the arena shows that turn); empty otherwise.
    const std::vector<DrawShape>& shown(int slot) const;
    // Whether any robot has shapes to show now.
    bool anyShown() const;

    std::function<void(const std::vector<RobotDrawing>&)> finished;

private:
    bool isNow() const;
    const World& w_;
    int32_t game_ = -1, turn_ = -1, gamesLeft_ = -1;
    int32_t arenaWidth_ = 0, arenaHeight_ = 0;
    std::array<std::vector<DrawShape>, tableSize> shapes_{};
    std::vector<int> drew_;  // slots with shapes, in the order they first drew
    bool handed_ = false;    // the turn kept has gone to `finished`
};

}  // namespace gorvik
