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
// It serves one turn at a time: runTurn files the robots (IndexedTurn),
// each robot's turn reports its moves, and the grid is dropped when the
// robots have moved; the next turn refiles only the robots that changed
// cells in between. A position it cannot place (outside the area it was built
// for, say after the arena was resized in the middle of a turn) switches
// it off for the rest of the turn, and the passes look at every robot.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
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
    // The same for the robot in `slot`, from its new coordinates.
    void moved(int slot, int32_t x, int32_t y, int32_t ax, int32_t ay);

    // A beam that narrows with distance: robots `from` arena units or more
    // away (and less than the next step's `from`) that the radar can take
    // lie within the half angle of cosine `cos` and sine `sin` (below 45
    // degrees) of its direction. Steps run from 0 on, narrowing.
    struct BeamStep {
        double from, cos, sin;
    };

    // Calls look(slot) for every filed robot whose centre lies within the
    // beam `steps` (ascending `from`, the first from 0) from (x, y) (16.16)
    // along the direction (ux, uy), band of cells by band outward, and
    // settle() after each band. Some robots outside the beam may come too,
    // none twice. Stops early, once settled, when every robot left is further
    // than the current value of `bound` + `slack` arena units.
    template <class Look, class Settle>
    void forRadar(int32_t x, int32_t y, double ux, double uy, const BeamStep* steps, int stepCount,
                  const double& bound, double slack, Look look, Settle settle) const;

    // Turn positions (ascending) of the filed robots other than `self` whose
    // arena coordinates lie within `reach` units of (ax, ay) on both axes (no
    // others). Returns how many were written to `out`.
    int collisionCandidates(int32_t self, int32_t ax, int32_t ay, int32_t reach,
                            std::array<int32_t, tableSize>& out) const;

private:
    // One filing of the robots: cells of 2^shiftX by 2^shiftY (16.16) from
    // the grid's corner, with a doubly linked list of slots per cell.
    struct Layer {
        int shiftX = 0, shiftY = 0, cols = 0, rows = 0;
        double perX = 1, perY = 1;  // cells per 16.16 unit on each axis
        double unitsX = 1, unitsY = 1;  // arena units per cell on each axis
        std::vector<int32_t> head;
        std::array<int32_t, tableSize> next{}, prev{}, cell{};
        void reset(int sx, int sy, int64_t width, int64_t height);
        void link(int slot, int32_t c);
        void unlink(int slot);
        void file(int slot, int32_t c) {
            unlink(slot);
            link(slot, c);
        }
    };
    // The cell of a 16.16 point in a layer, or -1 outside the grid.
    int32_t cellOf(const Layer& layer, int64_t x, int64_t y) const {
        const int64_t c = (x - ox_) >> layer.shiftX, r = (y - oy_) >> layer.shiftY;
        if (c < 0 || c >= layer.cols || r < 0 || r >= layer.rows) return -1;
        return static_cast<int32_t>(r * layer.cols + c);
    }
    // Files the robot in `slot` by its positions; its cells only change when
    // it crossed into another.
    void file(int slot, int32_t x, int32_t y, int32_t ax, int32_t ay) {
        wholeX_[slot] = ax;
        wholeY_[slot] = ay;
        const int32_t r = cellOf(rowBands_, x, y), c = cellOf(columnBands_, x, y);
        const int32_t h = cellOf(whole_, int64_t{ax} * 65536, int64_t{ay} * 65536);
        if (r != rowBands_.cell[slot] || c != columnBands_.cell[slot] || h != whole_.cell[slot]) refile(slot, r, c, h);
    }
    void refile(int slot, int32_t rowCell, int32_t columnCell, int32_t wholeCell);
    template <class Look, class Settle>
    void sweep(const Layer& layer, double pa, double pb, double ua, double ub, bool alongX, const BeamStep* steps,
               int stepCount, const double& bound, double slack, Look look, Settle settle) const;

    bool active_ = false;
    bool valid_ = false;
    int filed_ = -1;
    int64_t ox_ = 0, oy_ = 0;  // 16.16 corner of the grid
    int64_t width_ = 0, height_ = 0;
    int shift_ = 0;  // the side of a square cell, 2^shift (16.16)
    // What the radar sees, by (x, y), in two layers of cells four times as
    // long as they are wide (half a square cell across, twice one along):
    // rows of tall cells for beams that run along y, and columns of wide
    // cells for beams along x. A beam crosses half as many bands of these as
    // of square cells, and they hold less of what lies beside it.
    Layer rowBands_, columnBands_;
    Layer whole_;  // by (ax, ay), square cells: what the collision pass compares
    std::array<int32_t, tableSize> turnPos_{};
    std::array<int32_t, tableSize> wholeX_{}, wholeY_{};  // (ax, ay) as filed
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

[[gnu::always_inline]] inline void RobotGrid::moved(int slot, int32_t x, int32_t y, int32_t ax, int32_t ay) {
    if (usable() && slot >= 0 && slot < filed_) file(slot, x, y, ax, ay);
}

inline int floorToInt(double v) {
    const int i = static_cast<int>(v);
    return i - (v < i);
}

template <class Look, class Settle>
void RobotGrid::forRadar(int32_t x, int32_t y, double ux, double uy, const BeamStep* steps, int stepCount,
                         const double& bound, double slack, Look look, Settle settle) const {
    const double rx = static_cast<double>(x) - static_cast<double>(ox_);
    const double ry = static_cast<double>(y) - static_cast<double>(oy_);
    // Swept along the axis the beam runs closest to, with the apex in the
    // layer's units along and across it.
    if (std::fabs(ux) >= std::fabs(uy)) {
        const Layer& l = columnBands_;
        sweep(l, rx * l.perX, ry * l.perY, ux, uy, true, steps, stepCount, bound, slack, look, settle);
    } else {
        const Layer& l = rowBands_;
        sweep(l, ry * l.perY, rx * l.perX, uy, ux, false, steps, stepCount, bound, slack, look, settle);
    }
}

// The beam from (pa, pb) along (ua, ub), with `pa` on the axis the beam runs
// closest to (|ua| >= |ub|), in bands of the layer across that axis. The
// edges of every step then run forward along that axis too (45 degrees at
// most off it, plus a half angle below 45), so the part of a step's beam in
// a band lies between its lower edge where that is lowest and its upper edge
// where that is highest. A robot's distance along the axis is at most its
// distance from the apex, so the robots of a band belong to the step its
// near side lies in or to a later, narrower one: that step's beam holds
// them all.
template <class Look, class Settle>
void RobotGrid::sweep(const Layer& layer, double pa, double pb, double ua, double ub, bool alongX,
                      const BeamStep* steps, int stepCount, const double& bound, double slack, Look look,
                      Settle settle) const {
    const double len = std::sqrt(ua * ua + ub * ub);
    if (!(len > 0) || stepCount < 1) return;
    ua /= len;
    ub /= len;
    const int step = ua >= 0 ? 1 : -1;
    // Arena units per band along the axis, and cells across per arena unit
    // across it.
    const double bandUnits = alongX ? layer.unitsX : layer.unitsY;
    const double across = bandUnits / (alongX ? layer.unitsY : layer.unitsX);  // cells across per band along
    // The step the band's near side lies in: how far its lower and upper
    // edges move across per band along the axis, and where the next step
    // starts, in bands.
    int t = -1;
    double kLo = 0, kHi = 0, end = 0;
    auto enter = [&](int to) {
        t = to;
        const double c = steps[t].cos, s = steps[t].sin;
        const double k1 = across * step * (ua * s + ub * c) / (ua * c - ub * s);
        const double k2 = across * step * (-ua * s + ub * c) / (ua * c + ub * s);
        kLo = std::min(k1, k2);
        kHi = std::max(k1, k2);
        end = t + 1 < stepCount ? steps[t + 1].from / bandUnits : HUGE_VAL;
    };
    enter(0);
    constexpr double pad = 1.0 / 1024;  // cells: room for the rounding of the slopes
    // Bands and cells across them in the layer's terms: band k is column k
    // (along x) or row k, and cell j across it row or column j.
    const int bands = alongX ? layer.cols : layer.rows, width = alongX ? layer.rows : layer.cols;
    const int32_t* head = layer.head.data();
    const int32_t* next = layer.next.data();
    const size_t bandStride = alongX ? 1 : static_cast<size_t>(layer.cols);
    const size_t crossStride = alongX ? static_cast<size_t>(layer.cols) : 1;
    int k = floorToInt(pa);
    double d0 = 0, d1 = step > 0 ? k + 1 - pa : pa - k;  // the band's sides, from the apex
    for (; k >= 0 && k < bands; k += step, d0 = d1, d1 += 1) {
        settle();
        if (d0 > 0 && d0 * bandUnits > bound + slack) return;
        if (end <= d0) {
            int to = t + 1;
            while (to + 1 < stepCount && steps[to + 1].from / bandUnits <= d0) ++to;
            enter(to);
        }
        const double lo = pb + kLo * (kLo < 0 ? d1 : d0) - pad;
        const double hi = pb + kHi * (kHi > 0 ? d1 : d0) + pad;
        if (hi < 0 || lo >= width) continue;
        const int j0 = lo < 0 ? 0 : static_cast<int>(lo), j1 = hi >= width ? width - 1 : static_cast<int>(hi);
        const int32_t* band = head + k * bandStride;
        for (int j = j0; j <= j1; ++j)
            for (int32_t slot = band[j * crossStride]; slot >= 0; slot = next[slot]) look(slot);
    }
    settle();
}

}  // namespace gorvik
