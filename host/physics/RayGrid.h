#pragma once
// A uniform grid of cells over the flat query tree's box, for short first-hit rays. Each cell
// holds packed copies of the colliders whose boxes reach into it, side by side, so a ray steps
// from cell to cell by arithmetic instead of following a chain of node reads, and every cell it
// passes is fetched at once and read as one stream. The few colliders that span a great many
// cells (the ground) sit apart and are tested once a ray. Built with the flat tree; a collider
// that leaves, or changes its layer, is blanked or retagged in place.
//
// Nearest first by cells: once the nearest hit so far lies within the cell being walked, no
// later cell can hold a nearer one (a hit point lies in a cell that holds its collider).

#include <cstdint>
#include <string>
#include <vector>

#include "host/physics/QueryFilter.h"

namespace hp {

// What a cell holds of a collider, in one cache line: the bounds of its shape about their
// middle, for a test that rules most out at a fraction of a shape test's cost; a box's pose and
// size in lanes, so that its test turns nothing into lanes; the collider, its item in the flat
// tree and its filter tag.
struct alignas(64) RayCopy {
    using V4 = float __attribute__((vector_size(16)));
    // The middle of the bounds (a box's centre); in the fourth lane, a box's half size on x.
    V4 pos;
    // Half the bounds' size; in the fourth lane, a box's half size on y.
    V4 bound;
    V4 invRot;         // a box's inverse rotation (x, y, z, w)
    float halfZ;       // a box's half size on z
    uint32_t key;      // item << 8 | box << 7 | tag
    ColliderProxy* p;  // none once the collider left

    static constexpr uint32_t kBox = 0x80;
    uint32_t Item() const { return key >> 8; }
    uint8_t Tag() const { return static_cast<uint8_t>(key & 0x7f); }
    // Else the item's frame is tested by the caller.
    bool Box() const { return key & kBox; }
    void SetTag(uint8_t tag) { key = (key & ~0x7fu) | tag; }
    // A box's half size, lanes 0-2 (the fourth: 0).
    V4 Half() const { return V4{pos[3], bound[3], halfZ, 0}; }
    // Whether the ray o + t d meets the bounds for some t in [0, tmax]. inv holds 1 / d with a
    // fourth lane of 0 (which makes that lane's entry 0: the ray's start), flip -1 on each axis
    // the ray goes down (else 1), so that the near side is known without comparing.
    [[gnu::always_inline]] bool Meets(V4 o, V4 inv, V4 flip, float tmax) const {
        using V4i = int __attribute__((vector_size(16)));
        const V4 c = pos - o, e = bound * flip;
        const V4 tn = (c - e) * inv, tf = (c + e) * inv;
        // The latest entry, in every lane.
        const V4 a = __builtin_shufflevector(tn, tn, 2, 3, 0, 1);
        V4 enter = tn > a ? tn : a;
        const V4 b = __builtin_shufflevector(enter, enter, 1, 0, 3, 2);
        enter = enter > b ? enter : b;
        const V4i before = enter <= tf;
#if defined(__SSE__)
        const int bits = __builtin_ia32_movmskps(reinterpret_cast<V4>(before));
#else
        const int bits = (before[0] & 1) | (before[1] & 2) | (before[2] & 4);
#endif
        return (bits & 7) == 7 && enter[0] <= tmax;
    }
};
static_assert(sizeof(RayCopy) == 64, "a copy is one cache line");

class RayGrid {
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

    // Hands fn(copy, tmax) every copy the filter accepts of the colliders whose bounds the
    // ray o + t d meets for t in [0, tmax], in the cells it passes, cell by cell from the
    // origin, and the large ones first (inv: 1 / d, the fourth lane 0). fn may lower tmax; the
    // walk stops once no cell is left before it. A collider may be handed more than once (it
    // spans cells), at the same distance each time. Returns how far along the ray every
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
        auto accepts = [&accept, all](const RayCopy& c) {
            const uint32_t tag = c.key & 0x7f;
            return all || ((accept[tag >> 6] >> (tag & 63)) & 1);
        };
        const V4i up = inv > 0;  // -1 on each axis the ray goes up
        const V4 flip = (up ? Splat(1.0f) : Splat(-1.0f)) * V4{1, 1, 1, 0};
        for (const RayCopy& c : _big)
            if (accepts(c) && c.Meets(o, inv, flip, tmax)) fn(c, tmax);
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
        const V4 step = Abs(_cell * inv);
        float tx = next[0], ty = next[1], tz = next[2];
        const float dx = step[0], dy = step[1], dz = step[2];
        int ix = at[0], iy = at[1], iz = at[2];
        int cell = (iz * _n[1] + iy) * _n[0] + ix;
#if defined(__SSE__)
        const int ups = __builtin_ia32_movmskps(reinterpret_cast<V4>(up));
#else
        const int ups = (up[0] & 1) | (up[1] & 2) | (up[2] & 4);
#endif
        const int sx = (ups & 1) * 2 - 1, sy = (ups & 2) - 1, sz = ((ups & 4) >> 1) - 1;
        const int cx = sx, cy = sy * _n[0], cz = sz * _n[0] * _n[1];
        // The cells it passes are found a few at a time and fetched together, so that their
        // reads overlap, with where the ray leaves each (kAll: the grid).
        constexpr int kBatch = 4;
        uint32_t batch[kBatch];
        float leave[kBatch];
        int left = kWalkCells;
        bool more = true;
        while (more) {
            int n = 0;
            do {
                const float t = Min(Min(tx, ty), tz);
                // (Two lines: most cells hold one or two copies.)
                const RayCopy* first = _copies.data() + _cells[static_cast<size_t>(cell)];
                __builtin_prefetch(first);
                __builtin_prefetch(first + 1);
                batch[n] = static_cast<uint32_t>(cell);
                leave[n++] = t;
                if (!(t < tmax) || --left == 0) {
                    more = false;
                } else if (t == tx) {
                    ix += sx;
                    cell += cx;
                    tx += dx;
                    more = static_cast<unsigned>(ix) < static_cast<unsigned>(_n[0]);
                } else if (t == ty) {
                    iy += sy;
                    cell += cy;
                    ty += dy;
                    more = static_cast<unsigned>(iy) < static_cast<unsigned>(_n[1]);
                } else {
                    iz += sz;
                    cell += cz;
                    tz += dz;
                    more = static_cast<unsigned>(iz) < static_cast<unsigned>(_n[2]);
                }
                if (!more && t < tmax && left) leave[n - 1] = kAll;
            } while (more && n < kBatch);
            for (int i = 0; i < n; ++i) {
                const RayCopy* k = _copies.data() + _cells[batch[i]];
                const RayCopy* e = _copies.data() + _cells[batch[i] + 1];
                for (; k < e; ++k)
                    if (accepts(*k) && k->Meets(o, inv, flip, tmax)) fn(*k, tmax);
                if (!(leave[i] < tmax)) return leave[i];
            }
            if (!more) return leave[n - 1];
        }
        return kAll;
    }

    // Empty when each item's copy, equal to its source's, sits in every cell its box reaches
    // into (or among the large ones) and nowhere else; else the first fault found.
    std::string Validate(const std::vector<Source>& items) const;

    // Most cells one walk passes.
    static constexpr int kWalkCells = 32;

private:
    static V4 Splat(float v) { return V4{} + v; }
    static V4 Min(V4 a, V4 b) { return a < b ? a : b; }
    static V4 Max(V4 a, V4 b) { return a > b ? a : b; }
    static V4 Abs(V4 a) {
        using V4i = int __attribute__((vector_size(16)));
        return reinterpret_cast<V4>(reinterpret_cast<V4i>(a) & 0x7fffffff);
    }
    static float Min(float a, float b) { return a < b ? a : b; }
    static float Max(float a, float b) { return a > b ? a : b; }
    static int Cell(float v, int n) {
        const int i = static_cast<int>(v);
        return i < 0 ? 0 : (i < n - 1 ? i : n - 1);
    }
    // The cells [from, to] (inclusive, by axis) that a box reaches into, padded.
    void Range(Vec3 lo, Vec3 hi, int from[3], int to[3]) const;
    template <class G>
    void ForCopies(uint32_t item, Vec3 lo, Vec3 hi, G&& g);
    size_t Index(int x, int y, int z) const {
        return (static_cast<size_t>(z) * static_cast<size_t>(_n[1]) + static_cast<size_t>(y)) *
                   static_cast<size_t>(_n[0]) +
               static_cast<size_t>(x);
    }

    V4 _lo{}, _hi{}, _cell{}, _invCell{};  // the grid's box and a cell's size (fourth lanes: 0, 0, 1, 1)
    V4 _pad{};                             // how far a box is taken to reach past its bounds
    int _n[3] = {0, 0, 0};
    int __attribute__((vector_size(16))) _last{};  // the last cell on each axis (the fourth: 0)
    std::vector<uint32_t> _cells;  // cell c's copies: [_cells[c], _cells[c + 1]), x fastest, then y, z
    std::vector<RayCopy> _copies;
    std::vector<RayCopy> _big;
    uint64_t _seen[2] = {0, 0};  // every tag a collider in the grid has had since the build
};

}  // namespace hp
