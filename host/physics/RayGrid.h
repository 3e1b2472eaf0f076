#pragma once
// A uniform grid of cells over the flat query tree's box, for short first-hit rays. Each cell
// holds packed copies of the colliders whose boxes reach into it, four to a group with their
// bounds side by side, so a ray steps from cell to cell by arithmetic instead of following a
// chain of node reads, rules out a group's four at once without a branch for each, and every
// cell it passes is fetched at once. The few colliders that span a great many cells (the ground)
// sit apart and are tested once a ray. Built with the flat tree; a collider that leaves, or
// changes its layer, is blanked or retagged in place.
//
// Nearest first by cells: once the nearest hit so far lies within the cell being walked, no
// later cell can hold a nearer one (a hit point lies in a cell that holds its collider).

#include <cstdint>
#include <string>
#include <vector>

#include "host/physics/Lanes.h"
#include "host/physics/QueryFilter.h"

namespace hp {

// What the grid holds of one collider: the bounds of its shape about their middle, for a test
// that rules most out at a fraction of a shape test's cost, its item in the flat tree and its
// filter tag.
struct RayCopy {
    using V4 = float __attribute__((vector_size(16)));
    // The middle of the bounds (a box's centre); in the fourth lane, a box's half size on x (a
    // box whose half size there is not finite is never handed on).
    V4 pos;
    V4 bound;      // half the bounds' size (the fourth lane: 0)
    uint32_t key;  // item << 8 | box << 7 | tag

    static constexpr uint32_t kBox = 0x80;
    uint32_t Item() const { return key >> 8; }
    uint8_t Tag() const { return static_cast<uint8_t>(key & 0x7f); }
    // Else the item's frame is tested by the caller.
    bool Box() const { return key & kBox; }
};

// Four copies lane by lane, in two cache lines: their bounds, and their keys (a box's own
// test reads the flat tree's record of it, one line a box, only for those that pass). A lane
// holding no copy has bounds no ray meets.
struct alignas(64) RayGroup {
    using V4 = RayCopy::V4;
    V4 cx, cy, cz, ex, ey, ez;  // the bounds' middle and half size
    uint32_t key[4];            // as RayCopy's
    uint32_t unused[4];

    static constexpr uint32_t kEmpty = ~0u;  // a lane's key when it holds no copy (no item has it)
    static uint32_t Item(uint32_t key) { return key >> 8; }
    static bool Box(uint32_t key) { return key & RayCopy::kBox; }
    void Set(int l, const RayCopy& c);
    void Clear(int l);
    // Whether lane l holds c as it is.
    bool Holds(int l, const RayCopy& c) const;
};
static_assert(sizeof(RayGroup) == 128, "a group is two cache lines");

class RayGrid : Lanes {
public:
    using V4 = RayCopy::V4;

    // One collider of the flat tree, as item `item`.
    struct Source {
        Vec3 lo, hi;
        RayCopy copy;
    };
    // Over the box [lo, hi], which holds every source's box; sources[i].copy.item is i.
    void Build(const std::vector<Source>& sources, Vec3 lo, Vec3 hi);
    void Clear();
    bool Empty() const { return _cells.empty(); }
    // After item `item` (box lo, hi) left, or took another tag.
    void Blank(uint32_t item, Vec3 lo, Vec3 hi);
    void Retag(uint32_t item, Vec3 lo, Vec3 hi, uint8_t tag);

    // How far a walk along the unit direction d reaches before it may pass more than
    // kWalkCells cells.
    float Reach(V4 d) const {
        const V4 a = Abs(d * _invCell);  // cells per metre along the ray, by axis
        return static_cast<float>(kWalkCells - 4) / (a[0] + a[1] + a[2]);
    }

    // Hands fn(key, tmax) every copy the filter accepts of the colliders whose bounds
    // the ray o + t d meets for t in [0, tmax], in the cells it passes, cell by cell from the
    // origin, and the large ones first (inv: 1 / d, the fourth lane 0). fn may lower tmax; the
    // walk stops once no cell is left before it. A collider may be handed more than once (it
    // spans cells), at the same distance each time, and a group's copies are all handed that
    // met the bounds before the first of them lowered tmax. Returns how far along the ray every
    // collider was handed: past tmax, unless the walk stopped at its most cells first.
    template <class F>
    float Walk(V4 o, V4 d, V4 inv, float& tmax, const QueryFilter& filter, F& fn) const {
        constexpr float kAll = 3.0e38f;
        using V4i = int __attribute__((vector_size(16)));
        // Which filter tags pass: bit t of accept[t >> 6] (a tag is a layer in bits 0-4, no layer
        // at bit 5, a trigger at bit 6). Most filters pass every tag the grid holds, and need no
        // look at each copy's (a copy blanked in place holds no collider, and is passed over).
        const uint64_t accept[2] = {filter.mask, filter.triggers ? uint64_t{filter.mask} : 0};
        const bool all = !(_seen[0] & ~accept[0]) && !(_seen[1] & ~accept[1]);
        const V4i up = inv > 0;  // -1 on each axis the ray goes up
        // The ray's origin and inverse direction, each on every lane, for a group's four at once.
        const V4 rox = Lane(o, 0), roy = Lane(o, 1), roz = Lane(o, 2);
        const V4 rix = Lane(inv, 0), riy = Lane(inv, 1), riz = Lane(inv, 2);
        // The lanes of g whose bounds the ray meets within tmax and whose tags pass, handed on
        // one by one.
        auto group = [&](const RayGroup& g) __attribute__((always_inline)) {
            // Each side's entry and exit: the nearer and farther of its two faces. (The same
            // values as picking the near face by the ray's direction, and no registers for it.)
            const V4 mx = g.cx - rox, my = g.cy - roy, mz = g.cz - roz;
            const V4 ax = (mx - g.ex) * rix, ay = (my - g.ey) * riy, az = (mz - g.ez) * riz;
            const V4 bx = (mx + g.ex) * rix, by = (my + g.ey) * riy, bz = (mz + g.ez) * riz;
            const V4 nx = Min(ax, bx), ny = Min(ay, by), nz = Min(az, bz);
            const V4 fx = Max(ax, bx), fy = Max(ay, by), fz = Max(az, bz);
            // The latest entry (a side not a number leaves its far side not one either, which
            // fails the lane).
            const V4 enter = Max(Max(nx, ny), Max(nz, V4{}));
            const V4i in = (enter <= fx) & (enter <= fy) & (enter <= fz) & (enter <= Splat(tmax));
            int bits = Bits(in);
            while (bits) {
                const int l = __builtin_ctz(static_cast<unsigned>(bits));
                bits &= bits - 1;
                const uint32_t tag = g.key[l] & 0x7f;
                if (all || ((accept[tag >> 6] >> (tag & 63)) & 1)) fn(g.key[l], tmax);
            }
        };
        // The large ones one at a time: there are few, most often one (the ground).
        for (const Large& b : _big) {
            const V4 m = b.c - o;
            const V4 x = (m - b.e) * inv, y = (m + b.e) * inv;
            const V4 n = Min(x, y), f = Max(x, y);  // the fourth lanes 0: the ray's start
            const V4 n2 = Max(n, __builtin_shufflevector(n, n, 2, 3, 0, 1));
            const V4 enter = Max(n2, __builtin_shufflevector(n2, n2, 1, 0, 3, 2));
            const uint32_t tag = b.key & 0x7f;
            if ((Bits(enter <= f) & 7) == 7 && enter[0] <= tmax &&
                (all || ((accept[tag >> 6] >> (tag & 63)) & 1)))
                fn(b.key, tmax);
        }
        // Where the ray enters the grid's box (outside it there is nothing); the fourth lanes
        // are 0.
        const V4 t1 = (_lo - o) * inv, t2 = (_hi - o) * inv;
        const V4 tn = Min(t1, t2), tf = Max(t1, t2);
        const float t0 = Max(Max(tn[0], tn[1]), Max(tn[2], tn[3]));
        if (!(t0 <= Min(Min(tf[0], tf[1]), Min(tf[2], tmax)))) return kAll;
        // Its cell there, where it leaves the cell on each axis, and how far it goes from one
        // cell's side to the next.
        V4i at = __builtin_convertvector((o + d * t0 - _lo) * _invCell, V4i);
        at = at < 0 ? 0 : at;
        at = at > _last ? _last : at;
        const V4 next = (_lo + __builtin_convertvector(at - up, V4) * _cell - o) * inv;
        // Where it leaves the cell on each axis (the fourth lane: never), and how far it goes
        // from one cell's side to the next.
        V4 side = V4{next[0], next[1], next[2], __builtin_inff()};
        const V4 step = Abs(_cell * inv) * V4{1, 1, 1, 0};
        int at3[3] = {at[0], at[1], at[2]};
        int cell = (at3[2] * _n[1] + at3[1]) * _n[0] + at3[0];
        const int ups = Bits(up);
        const int moves[3] = {(ups & 1) * 2 - 1, (ups & 2) - 1, ((ups & 4) >> 1) - 1};
        const int strides[3] = {moves[0], moves[1] * _n[0], moves[2] * _n[0] * _n[1]};
        // Cell by cell, the next found (and fetched) before this one is tested, so that its read
        // overlaps the tests.
        int left = kWalkCells;
        const RayGroup* groups = _groups.data();
        const uint32_t* runs = _cells.data();
        for (;;) {
            // Where the ray leaves the cell. (The same sums as the three sides compared one by
            // one.)
            const V4 m = Min(Min(side, __builtin_shufflevector(side, side, 1, 1, 1, 1)),
                             __builtin_shufflevector(side, side, 2, 2, 2, 2));
            const float t = m[0];
            const uint32_t from = runs[cell], to = runs[cell + 1];
            // Whether the ray goes on into another cell of the grid, and which.
            const bool on = t < tmax && --left != 0;
            bool inside = false;
            if (on) {
                // The side it leaves by: the first axis whose side comes first, found without a
                // branch (which one it is, a ray cannot guess).
                const V4i soonest = side == __builtin_shufflevector(m, m, 0, 0, 0, 0);
                const int a = __builtin_ctz(static_cast<unsigned>(Bits(soonest)));
                side = kLane[a] ? side + step : side;
                cell += strides[a];
                at3[a] += moves[a];
                inside = static_cast<unsigned>(at3[a]) < static_cast<unsigned>(_n[a]);
                // (A cell's first group: most cells hold one.)
                if (inside) {
                    const char* next = reinterpret_cast<const char*>(groups + runs[cell]);
                    __builtin_prefetch(next);
                    __builtin_prefetch(next + 64);
                }
            }
            for (uint32_t k = from; k < to; ++k) group(groups[k]);
            if (on && !inside) return kAll;
            // Nothing nearer lies beyond the cell the nearest hit so far lies in.
            if (!(t < tmax) || !on) return t;
        }
    }

    // Empty when each item's copy, equal to its source's, sits in every cell its box reaches
    // into (or among the large ones) and nowhere else; else the first fault found.
    std::string Validate(const std::vector<Source>& items) const;

    // Most cells one walk passes.
    static constexpr int kWalkCells = 32;

private:
    // Lane a of v in every lane.
    static V4 Lane(V4 v, int a) {
        return a == 0 ? __builtin_shufflevector(v, v, 0, 0, 0, 0)
                      : (a == 1 ? __builtin_shufflevector(v, v, 1, 1, 1, 1)
                                : __builtin_shufflevector(v, v, 2, 2, 2, 2));
    }
    // All ones in lane a alone.
    static constexpr V4i kLane[3] = {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}};
    static int Cell(float v, int n) {
        const int i = static_cast<int>(v);
        return i < 0 ? 0 : (i < n - 1 ? i : n - 1);
    }
    // The cells [from, to] (inclusive, by axis) that a box reaches into, padded.
    void Range(Vec3 lo, Vec3 hi, int from[3], int to[3]) const;
    // g(key) for the key of each of item's copies.
    template <class G>
    void ForCopies(uint32_t item, Vec3 lo, Vec3 hi, G&& g);
    // A large collider's bounds about their middle (the fourth lanes 0; the first not a number
    // for a box never handed on, as RayGroup::Set has it) and its key.
    struct Large {
        V4 c, e;
        uint32_t key;
    };
    static Large LargeOf(const RayCopy& c);
    // Whether cell c holds item's copy.
    bool CellHolds(size_t c, uint32_t item) const;
    size_t Index(int x, int y, int z) const {
        return (static_cast<size_t>(z) * static_cast<size_t>(_n[1]) + static_cast<size_t>(y)) *
                   static_cast<size_t>(_n[0]) +
               static_cast<size_t>(x);
    }

    V4 _lo{}, _hi{}, _cell{}, _invCell{};  // the grid's box and a cell's size (fourth lanes: 0, 0, 1, 1)
    V4 _pad{};                             // how far a box is taken to reach past its bounds
    int _n[3] = {0, 0, 0};
    int __attribute__((vector_size(16))) _last{};  // the last cell on each axis (the fourth: 0)
    std::vector<uint32_t> _cells;  // cell c's groups: [_cells[c], _cells[c + 1]), x fastest, then y, z
    std::vector<RayGroup> _groups;
    std::vector<Large> _big;
    uint64_t _seen[2] = {0, 0};  // every tag a collider in the grid has had since the build
};

}  // namespace hp
