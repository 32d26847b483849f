// A uniform grid over the arena that files the robots of a game by position,
// so that a robot's radar and collision passes look at the robots near its
// beam or its body instead of at every robot.
//
// The grid only narrows the search: every robot it hands out still takes
// the very tests the full pass applies, and the passes combine what they
// find exactly as the full pass does (the nearest radar echo with the lower
// slot on a tie; collisions in turn order), so the results are the same to
// the bit. Its one duty is to never leave out a robot those tests would
// accept.
//
// It lives for one turn: runTurn files the robots (IndexedTurn), each
// robot's turn reports its moves, and the grid is dropped when the robots
// have moved. A position it cannot place (outside the area it was built
// for, say after the arena was resized in the middle of a turn) switches
// it off for the rest of the turn, and the passes look at every robot.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/world.h"

namespace gorvik {

class Robot;

class RobotGrid {
public:
    // Files the robots of the game being played (slots 0..players()-1).
    void build(const World& w);
    void drop() { active_ = false; }
    bool usable() const { return active_ && valid_; }

    // The robot's position (x, y) or arena coordinates (ax, ay) changed.
    void moved(const Robot& r);

    // Calls f(slot) for every filed robot whose centre lies within `near`
    // arena units of (x, y) (16.16), or within `halfAngle` degrees of the
    // unit direction (ux, uy) as seen from there, at any distance. Some
    // robots outside both may come too, none twice. Stops early
    // once every robot left is further than the current value of `bound` +
    // `slack` arena units.
    template <class F>
    void forRadar(int32_t x, int32_t y, double ux, double uy, double near, double halfAngle, const double& bound,
                  double slack, F f) const;

    // Turn positions (ascending) of the filed robots whose arena
    // coordinates lie within `reach` units of (ax, ay) on both axes.
    // Returns how many were written to `out`.
    int collisionCandidates(int32_t ax, int32_t ay, int32_t reach, std::array<int32_t, tableSize>& out) const;

private:
    // One filing of the robots: a doubly linked list of slots per cell.
    struct Layer {
        std::vector<int32_t> head;
        std::array<int32_t, tableSize> next{}, prev{}, cell{};
        void reset(size_t cells);
        void link(int slot, int32_t c);
        void unlink(int slot);
    };
    // The cell of a 16.16 point, or -1 outside the grid.
    int32_t cellOf(int64_t x, int64_t y) const;
    void file(Layer& layer, int slot, int64_t x, int64_t y);
    template <class F>
    void visitCells(const Layer& layer, int c0, int c1, int r0, int r1, F f) const;
    // A rectangle of cells, columns c0..c1 and rows r0..r1, inside the grid.
    struct Box {
        int c0, c1, r0, r1;
    };
    template <class F>
    void sweep(double pa, double pb, double ua, double ub, bool alongX, const Box& box, double halfAngle,
               const double& bound, double slack, F f) const;

    bool active_ = false;
    bool valid_ = false;
    int filed_ = 0;
    int64_t ox_ = 0, oy_ = 0;  // 16.16 corner of cell 0
    int shift_ = 22;           // cell side 2^shift in 16.16 units
    double cellUnits_ = 64;    // cell side in arena units
    int cols_ = 0, rows_ = 0;
    Layer exact_;  // by (x, y): what the radar sees
    Layer whole_;  // by (ax, ay): what the collision pass compares
    std::array<int32_t, tableSize> turnPos_{};
    // The cosine and sine of the last beam's half angle.
    mutable double edgeAngle_ = -1, edgeCos_ = 1, edgeSin_ = 0;
};

// Files the robots for the turn when the World wants the grid, and drops it
// when the turn's robots are done.
class IndexedTurn {
public:
    explicit IndexedTurn(World& w);
    ~IndexedTurn();
    IndexedTurn(const IndexedTurn&) = delete;
    IndexedTurn& operator=(const IndexedTurn&) = delete;

private:
    World& w_;
};

// ------------------------------------------------------------------------

inline int floorToInt(double v) {
    const int i = static_cast<int>(v);
    return i - (v < i);
}

template <class F>
void RobotGrid::visitCells(const Layer& layer, int c0, int c1, int r0, int r1, F f) const {
    if (c0 < 0) c0 = 0;
    if (r0 < 0) r0 = 0;
    if (c1 >= cols_) c1 = cols_ - 1;
    if (r1 >= rows_) r1 = rows_ - 1;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            for (int32_t s = layer.head[static_cast<size_t>(r) * cols_ + c]; s >= 0; s = layer.next[s]) f(s);
}

template <class F>
void RobotGrid::forRadar(int32_t x, int32_t y, double ux, double uy, double near, double halfAngle,
                         const double& bound, double slack, F f) const {
    const double cell = static_cast<double>(int64_t{1} << shift_);
    // The apex in cell units.
    const double px = (static_cast<double>(x) - static_cast<double>(ox_)) / cell;
    const double py = (static_cast<double>(y) - static_cast<double>(oy_)) / cell;
    // Everything near: a box of cells around the apex, which the beam then
    // leaves out.
    const double reach = near / cellUnits_;
    const Box box{std::max(floorToInt(px - reach), 0), std::min(floorToInt(px + reach), cols_ - 1),
                  std::max(floorToInt(py - reach), 0), std::min(floorToInt(py + reach), rows_ - 1)};
    visitCells(exact_, box.c0, box.c1, box.r0, box.r1, f);
    // The beam: swept along the axis it runs closest to.
    if (std::fabs(ux) >= std::fabs(uy))
        sweep(px, py, ux, uy, true, box, halfAngle, bound, slack, f);
    else
        sweep(py, px, uy, ux, false, box, halfAngle, bound, slack, f);
}

// The beam from (pa, pb) along (ua, ub), with `pa` on the axis the beam runs
// closest to (|ua| >= |ub|). Both edges of the beam then run forward along
// that axis too (the half angle stays well below 45 degrees), so each band
// of cells across it holds the beam between the edges' crossings of the
// band's two sides.
template <class F>
void RobotGrid::sweep(double pa, double pb, double ua, double ub, bool alongX, const Box& box, double halfAngle,
                      const double& bound, double slack, F f) const {
    const double len = std::sqrt(ua * ua + ub * ub);
    if (!(len > 0)) return;
    ua /= len;
    ub /= len;
    if (halfAngle != edgeAngle_) {
        // Most robots keep their beam width from turn to turn.
        constexpr double toRad = 3.14159265358979323846 / 180;
        edgeAngle_ = halfAngle;
        edgeCos_ = std::cos(halfAngle * toRad);
        edgeSin_ = std::sin(halfAngle * toRad);
    }
    const double c = edgeCos_, s = edgeSin_;
    const int step = ua >= 0 ? 1 : -1;
    // How far each edge moves across per cell along the axis.
    const double k1 = step * (ua * s + ub * c) / (ua * c - ub * s);
    const double k2 = step * (-ua * s + ub * c) / (ua * c + ub * s);
    constexpr double pad = 1.0 / 1024;  // cells: room for the rounding of the slopes
    // Bands and cells across them in the grid's terms: cell (k, j) of the
    // sweep is head[k * bandStride + j * crossStride].
    const int bands = alongX ? cols_ : rows_, width = alongX ? rows_ : cols_;
    const size_t bandStride = alongX ? 1 : static_cast<size_t>(cols_);
    const size_t crossStride = alongX ? static_cast<size_t>(cols_) : 1;
    // The near box, already visited, in the same terms.
    const int boxK0 = alongX ? box.c0 : box.r0, boxK1 = alongX ? box.c1 : box.r1;
    const int boxJ0 = alongX ? box.r0 : box.c0, boxJ1 = alongX ? box.r1 : box.c1;
    const int32_t* head = exact_.head.data();
    const int32_t* next = exact_.next.data();
    auto visit = [&](size_t base, int j0, int j1) {
        for (int j = j0; j <= j1; ++j)
            for (int32_t slot = head[base + j * crossStride]; slot >= 0; slot = next[slot]) f(slot);
    };
    int k = floorToInt(pa);
    double d0 = 0, d1 = step > 0 ? k + 1 - pa : pa - k;  // the band's sides, from the apex
    double near1 = pb, near2 = pb;                        // the edges at the near side
    for (; k >= 0 && k < bands; k += step, d0 = d1, d1 += 1) {
        if (d0 > 0 && d0 * cellUnits_ > bound + slack) return;
        const double far1 = pb + k1 * d1, far2 = pb + k2 * d1;
        const double lo = std::min(std::min(near1, far1), std::min(near2, far2)) - pad;
        const double hi = std::max(std::max(near1, far1), std::max(near2, far2)) + pad;
        near1 = far1;
        near2 = far2;
        if (hi < 0 || lo >= width) continue;
        const int j0 = lo < 0 ? 0 : static_cast<int>(lo), j1 = hi >= width ? width - 1 : static_cast<int>(hi);
        const size_t base = static_cast<size_t>(k) * bandStride;
        if (k < boxK0 || k > boxK1) {
            visit(base, j0, j1);
        } else {
            visit(base, j0, std::min(j1, boxJ0 - 1));
            visit(base, std::max(j0, boxJ1 + 1), j1);
        }
    }
}

}  // namespace gorvik
