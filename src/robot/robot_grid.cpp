#include "robot/robot_grid.h"

#include <algorithm>

#include "robot/robot.h"

namespace gorvik {

namespace {

constexpr int maxCellsPerSide = 256;
constexpr int smallestShift = 22;  // cells of 64 arena units: two robots wide

}  // namespace

void RobotGrid::Layer::reset(int sx, int sy, int64_t width, int64_t height) {
    shiftX = sx;
    shiftY = sy;
    perX = 1.0 / static_cast<double>(int64_t{1} << sx);
    perY = 1.0 / static_cast<double>(int64_t{1} << sy);
    unitsX = static_cast<double>(int64_t{1} << sx) / 65536;
    unitsY = static_cast<double>(int64_t{1} << sy) / 65536;
    cols = static_cast<int>(width >> sx) + 1;
    rows = static_cast<int>(height >> sy) + 1;
    head.assign(static_cast<size_t>(cols) * rows, -1);
    cell.fill(-1);
}

void RobotGrid::Layer::link(int slot, int32_t c) {
    cell[slot] = c;
    prev[slot] = -1;
    next[slot] = head[c];
    if (head[c] >= 0) prev[head[c]] = slot;
    head[c] = slot;
}

void RobotGrid::Layer::unlink(int slot) {
    const int32_t c = cell[slot];
    if (c < 0) return;
    if (prev[slot] >= 0) next[prev[slot]] = next[slot];
    else head[c] = next[slot];
    if (next[slot] >= 0) prev[next[slot]] = prev[slot];
    cell[slot] = -1;
}

void RobotGrid::refile(int slot, int32_t rowCell, int32_t columnCell, int32_t wholeCell) {
    if (rowCell < 0 || columnCell < 0 || wholeCell < 0) {
        valid_ = false;  // nowhere to file it: the passes look at every robot
        return;
    }
    if (rowCell != rowBands_.cell[slot]) rowBands_.file(slot, rowCell);
    if (columnCell != columnBands_.cell[slot]) columnBands_.file(slot, columnCell);
    if (wholeCell != whole_.cell[slot]) whole_.file(slot, wholeCell);
}

void RobotGrid::build(const World& w) {
    const int filed = w.players();
    active_ = true;
    valid_ = true;
    // The area: the arena and every robot, wherever it stands.
    int64_t x0 = 0, y0 = 0;
    int64_t x1 = int64_t{w.arenaWidth} * 65536, y1 = int64_t{w.arenaHeight} * 65536;
    for (int i = 0; i < filed; ++i) {
        const Robot& r = *w.robots[i];
        x0 = std::min({x0, int64_t{r.x}, int64_t{r.ax} * 65536});
        y0 = std::min({y0, int64_t{r.y}, int64_t{r.ay} * 65536});
        x1 = std::max({x1, int64_t{r.x}, int64_t{r.ax} * 65536});
        y1 = std::max({y1, int64_t{r.y}, int64_t{r.ay} * 65536});
    }
    int shift = smallestShift;
    while (((x1 - x0) >> shift) >= maxCellsPerSide || ((y1 - y0) >> shift) >= maxCellsPerSide) ++shift;
    // Over the same area and roster as the last turn, the filing of the last
    // turn stands and only the robots that moved since change cells (file()
    // keeps a robot where it is when its cells are unchanged); otherwise
    // every robot is filed afresh.
    if (filed != filed_ || shift != shift_ || x0 != ox_ || y0 != oy_ || x1 - x0 != width_ || y1 - y0 != height_) {
        filed_ = filed;
        shift_ = shift;
        ox_ = x0;
        oy_ = y0;
        width_ = x1 - x0;
        height_ = y1 - y0;
        rowBands_.reset(shift - 1, shift + 1, width_, height_);
        columnBands_.reset(shift + 1, shift - 1, width_, height_);
        whole_.reset(shift, shift, width_, height_);
    }
    for (int i = 0; i < filed_; ++i) {
        const Robot& r = *w.robots[i];
        file(i, r.x, r.y, r.ax, r.ay);
    }
    // The collision pass goes by turn position; a turn order that is not
    // one place per robot (never made by the game) gets the full passes.
    turnPos_.fill(-1);
    for (int p = 0; p < filed_; ++p) {
        const int32_t slot = w.turnOrder[p];
        if (slot < 0 || slot >= filed_ || turnPos_[slot] >= 0) {
            valid_ = false;
            return;
        }
        turnPos_[slot] = p;
    }
}

void RobotGrid::moved(const Robot& r) { moved(r.Index, r.x, r.y, r.ax, r.ay); }

int RobotGrid::collisionCandidates(int32_t self, int32_t ax, int32_t ay, int32_t reach,
                                   std::array<int32_t, tableSize>& out) const {
    const Layer& l = whole_;
    const int64_t x = int64_t{ax} * 65536, y = int64_t{ay} * 65536, r = int64_t{reach} * 65536;
    const int c0 = static_cast<int>(std::max<int64_t>((x - r - ox_) >> l.shiftX, 0));
    const int c1 = static_cast<int>(std::min<int64_t>((x + r - ox_) >> l.shiftX, l.cols - 1));
    const int r0 = static_cast<int>(std::max<int64_t>((y - r - oy_) >> l.shiftY, 0));
    const int r1 = static_cast<int>(std::min<int64_t>((y + r - oy_) >> l.shiftY, l.rows - 1));
    int n = 0;
    for (int row = r0; row <= r1; ++row)
        for (int col = c0; col <= c1; ++col)
            for (int32_t s = l.head[static_cast<size_t>(row) * l.cols + col]; s >= 0; s = l.next[s]) {
                const int64_t ex = int64_t{wholeX_[s]} - ax, ey = int64_t{wholeY_[s]} - ay;
                const int32_t p = turnPos_[s];
                if (ex < -reach || ex > reach || ey < -reach || ey > reach || p < 0 || s == self) continue;
                // Insertion in order: there are seldom more than a few.
                int k = n++;
                for (; k > 0 && out[k - 1] > p; --k) out[k] = out[k - 1];
                out[k] = p;
            }
    return n;
}

IndexedTurn::IndexedTurn(World& w) : w_(w) {
    if (w_.players() >= w_.gridFrom) w_.grid->build(w_);
}

IndexedTurn::~IndexedTurn() { w_.grid->drop(); }

}  // namespace gorvik
