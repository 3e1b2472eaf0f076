#include "host/physics/RayGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hp {
namespace {
// Cells for each collider, about: fewer make a short ray test more boxes, more make it pass
// more cells and copy the boxes into more of them. One measured best on a town-sized scene (1.4
// and 2 slower, 0.6 no faster).
constexpr double kCellsPerItem = 1.0;
constexpr double kMostCells = 1 << 17;
// A collider reaching into more cells than this is tested once a ray rather than copied into
// each of them; at most this many are, the largest first.
constexpr size_t kLargeCells = 64;
constexpr size_t kMostLarge = 8;
// Copies in all, at most, for each collider: past it the cells grow.
constexpr size_t kCopiesPerItem = 8;

float Axis(Vec3 v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }
}  // namespace

void RayGroup::Set(int l, const RayCopy& c) {
    // A box whose half size on x is not a number nor finite is never met (as the test of its
    // bounds has always had it).
    const bool met = std::isfinite(c.pos[3]);
    cx[l] = met ? c.pos[0] : std::numeric_limits<float>::quiet_NaN();
    cy[l] = c.pos[1];
    cz[l] = c.pos[2];
    ex[l] = c.bound[0];
    ey[l] = c.bound[1];
    ez[l] = c.bound[2];
    key[l] = c.key;
    unused[l] = 0;
}

void RayGroup::Clear(int l) {
    cx[l] = std::numeric_limits<float>::quiet_NaN();
    cy[l] = cz[l] = ex[l] = ey[l] = ez[l] = 0;
    key[l] = kEmpty;
    unused[l] = 0;
}

bool RayGroup::Holds(int l, const RayCopy& c) const {
    RayGroup want;
    want.Set(l, c);
    auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    return same(cx[l], want.cx[l]) && cy[l] == want.cy[l] && cz[l] == want.cz[l] && ex[l] == want.ex[l] &&
           ey[l] == want.ey[l] && ez[l] == want.ez[l] && key[l] == want.key[l];
}

void RayGrid::Clear() {
    _cells.clear();
    _groups.clear();
    _big.clear();
    _n[0] = _n[1] = _n[2] = 0;
    _seen[0] = _seen[1] = 0;
}

void RayGrid::Range(Vec3 lo, Vec3 hi, int from[3], int to[3]) const {
    for (int a = 0; a < 3; ++a) {
        from[a] = Cell((Axis(lo, a) - _pad[a] - _lo[a]) / _cell[a], _n[a]);
        to[a] = Cell((Axis(hi, a) + _pad[a] - _lo[a]) / _cell[a], _n[a]);
    }
}

void RayGrid::Build(const std::vector<Source>& sources, Vec3 lo, Vec3 hi) {
    Clear();
    const Vec3 ext = hi - lo;
    const float most = std::max({ext.x, ext.y, ext.z});
    if (sources.empty() || !(most > 0) || !std::isfinite(most)) return;
    // Cubes, as many as the colliders ask for: the side found by halving the interval.
    const double target = std::clamp(kCellsPerItem * static_cast<double>(sources.size()), 64.0, kMostCells);
    auto count = [&](double side) {
        double cells = 1;
        for (int a = 0; a < 3; ++a)
            cells *= std::max(1.0, std::ceil(static_cast<double>(Axis(ext, a)) / side));
        return cells;
    };
    double small = static_cast<double>(most) / 4096, large = static_cast<double>(most);
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (small + large);
        (count(mid) > target ? small : large) = mid;
    }
    double side = large;
    std::vector<uint32_t> per;
    for (;;) {
        for (int a = 0; a < 3; ++a) {
            const double e = static_cast<double>(Axis(ext, a));
            _n[a] = std::max(1, static_cast<int>(std::ceil(e / side)));
            // Wider than any rounding where a walk finds its cells; the grid's box holds the
            // tree's with that to spare on every side.
            const float c = static_cast<float>(std::max(e / _n[a], side / 1024));
            _pad[a] = c * 1e-3f + 4e-6f * std::max(std::fabs(Axis(lo, a)), std::fabs(Axis(hi, a)));
            _lo[a] = Axis(lo, a) - 2 * _pad[a];
            _cell[a] = (c + 4 * _pad[a] / static_cast<float>(_n[a])) * (1 + 1e-5f);
            _hi[a] = _lo[a] + _cell[a] * static_cast<float>(_n[a]);
        }
        _lo[3] = _hi[3] = _pad[3] = 0;
        _cell[3] = 1;
        _invCell = V4{1, 1, 1, 1} / _cell;
        _last = decltype(_last){_n[0] - 1, _n[1] - 1, _n[2] - 1, 0};
        // How many cells each collider reaches into.
        per.assign(sources.size(), 0);
        size_t copies = 0;
        for (size_t i = 0; i < sources.size(); ++i) {
            int from[3], to[3];
            Range(sources[i].lo, sources[i].hi, from, to);
            per[i] =
                static_cast<uint32_t>((to[0] - from[0] + 1) * (to[1] - from[1] + 1) * (to[2] - from[2] + 1));
            copies += per[i] > kLargeCells ? 0 : per[i];
        }
        if (copies <= kCopiesPerItem * sources.size() || side >= most) break;
        side *= 1.5;
    }
    // (The flat tree builds from the colliders it holds: none has left.)
    for (const Source& s : sources) {
        const uint8_t tag = s.copy.Tag();
        _seen[tag >> 6] |= uint64_t{1} << (tag & 63);
    }
    // The largest kept apart.
    std::vector<uint32_t> order(sources.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return per[a] > per[b]; });
    for (size_t i = 0; i < order.size() && i < kMostLarge && per[order[i]] > kLargeCells; ++i) {
        _big.push_back(LargeOf(sources[order[i]].copy));
        per[order[i]] = 0;
    }
    // Each cell's copies in one run: counted, then placed.
    const size_t cells = static_cast<size_t>(_n[0]) * static_cast<size_t>(_n[1]) * static_cast<size_t>(_n[2]);
    // Every cell a kept source reaches into, with the source's index.
    auto eachCell = [&](auto&& fn) {
        for (size_t i = 0; i < sources.size(); ++i) {
            if (!per[i]) continue;
            int from[3], to[3];
            Range(sources[i].lo, sources[i].hi, from, to);
            for (int z = from[2]; z <= to[2]; ++z)
                for (int y = from[1]; y <= to[1]; ++y)
                    for (int x = from[0]; x <= to[0]; ++x) fn(i, Index(x, y, z));
        }
    };
    std::vector<uint32_t> held(cells, 0);
    eachCell([&](size_t, size_t cell) { ++held[cell]; });
    _cells.assign(cells + 1, 0);
    for (size_t c = 0; c < cells; ++c) _cells[c + 1] = _cells[c] + (held[c] + 3) / 4;
    _groups.resize(_cells[cells]);
    for (RayGroup& g : _groups)
        for (int l = 0; l < 4; ++l) g.Clear(l);
    std::vector<uint32_t> fill(cells, 0);
    eachCell([&](size_t i, size_t cell) {
        const uint32_t k = fill[cell]++;
        _groups[_cells[cell] + k / 4].Set(static_cast<int>(k % 4), sources[i].copy);
    });
}

RayGrid::Large RayGrid::LargeOf(const RayCopy& c) {
    Large b{c.pos, c.bound, c.key};
    b.c[0] = std::isfinite(c.pos[3]) ? c.pos[0] : std::numeric_limits<float>::quiet_NaN();
    b.c[3] = b.e[3] = 0;
    return b;
}

bool RayGrid::CellHolds(size_t c, uint32_t item) const {
    for (uint32_t k = _cells[c]; k < _cells[c + 1]; ++k)
        for (int l = 0; l < 4; ++l)
            if (_groups[k].key[l] != RayGroup::kEmpty && RayGroup::Item(_groups[k].key[l]) == item)
                return true;
    return false;
}

template <class G>
void RayGrid::ForCopies(uint32_t item, Vec3 lo, Vec3 hi, G&& g) {
    if (_cells.empty()) return;
    auto lanes = [&](RayGroup& group) {
        for (int l = 0; l < 4; ++l)
            if (group.key[l] != RayGroup::kEmpty && RayGroup::Item(group.key[l]) == item) g(group.key[l]);
    };
    for (Large& b : _big)
        if (RayGroup::Item(b.key) == item) g(b.key);
    int from[3], to[3];
    Range(lo, hi, from, to);
    for (int z = from[2]; z <= to[2]; ++z)
        for (int y = from[1]; y <= to[1]; ++y)
            for (int x = from[0]; x <= to[0]; ++x) {
                const size_t c = Index(x, y, z);
                for (uint32_t k = _cells[c]; k < _cells[c + 1]; ++k) lanes(_groups[k]);
            }
}

void RayGrid::Blank(uint32_t item, Vec3 lo, Vec3 hi) {
    ForCopies(item, lo, hi,
              [](uint32_t& key) { key = (key & ~(RayCopy::kBox | 0x7fu)) | QueryFilter::kNoLayer; });
}

void RayGrid::Retag(uint32_t item, Vec3 lo, Vec3 hi, uint8_t tag) {
    if (_cells.empty()) return;
    _seen[tag >> 6] |= uint64_t{1} << (tag & 63);
    ForCopies(item, lo, hi, [tag](uint32_t& key) { key = (key & ~0x7fu) | tag; });
}

std::string RayGrid::Validate(const std::vector<Source>& items) const {
    if (_cells.empty()) return {};
    constexpr size_t kLarge = ~size_t{0};
    std::vector<size_t> seen(items.size(), 0);
    // A run of groups: each lane its item's copy as it is, the lanes that hold none last (and
    // holding nothing a ray could meet).
    auto run = [&](const RayGroup* g, size_t n, auto&& each) -> std::string {
        bool ended = false;
        for (size_t k = 0; k < n; ++k)
            for (int l = 0; l < 4; ++l) {
                const uint32_t key = g[k].key[l];
                if (key == RayGroup::kEmpty) {
                    if (!std::isnan(g[k].cx[l]) || l == 0)
                        return "a lane that holds no copy is not empty, or a group holds none";
                    ended = true;
                    continue;
                }
                const uint32_t item = RayGroup::Item(key);
                if (ended || item >= items.size() || !g[k].Holds(l, items[item].copy))
                    return "holds a copy that is not its item's";
                if (std::string fault = each(item); !fault.empty()) return fault;
            }
        return {};
    };
    for (const Large& b : _big) {
        const uint32_t item = RayGroup::Item(b.key);
        if (item >= items.size()) return "ray grid: a large collider's copy is not its item's";
        const Large want = LargeOf(items[item].copy);
        auto same = [](float a, float w) { return a == w || (std::isnan(a) && std::isnan(w)); };
        for (int a = 0; a < 4; ++a)
            if (!same(b.c[a], want.c[a]) || b.e[a] != want.e[a] || b.key != want.key)
                return "ray grid: a large collider's copy is not its item's";
        seen[item] = kLarge;
    }
    for (size_t cell = 0; cell + 1 < _cells.size(); ++cell) {
        if (_cells[cell + 1] < _cells[cell] || _cells[cell + 1] > _groups.size())
            return "ray grid: cell " + std::to_string(cell) + " names groups it does not have";
        std::string fault =
            run(_groups.data() + _cells[cell], _cells[cell + 1] - _cells[cell], [&](uint32_t item) {
                if (seen[item] == kLarge) return std::string("holds a large collider");
                ++seen[item];
                return std::string{};
            });
        if (!fault.empty()) return "ray grid: cell " + std::to_string(cell) + " " + fault;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        if (seen[i] == kLarge) continue;
        // Every cell the box meets holds it (looked for a cell beyond the cells it was put in).
        const Vec3 lo = items[i].lo, hi = items[i].hi;
        for (int a = 0; a < 3; ++a)
            if (Axis(lo, a) < _lo[a] || Axis(hi, a) > _hi[a])
                return "ray grid: item " + std::to_string(i) + " lies outside the grid";
        int from[3], to[3];
        Range(lo, hi, from, to);
        size_t want = 0;
        for (int z = std::max(0, from[2] - 1); z <= std::min(_n[2] - 1, to[2] + 1); ++z)
            for (int y = std::max(0, from[1] - 1); y <= std::min(_n[1] - 1, to[1] + 1); ++y)
                for (int x = std::max(0, from[0] - 1); x <= std::min(_n[0] - 1, to[0] + 1); ++x) {
                    const size_t c = Index(x, y, z);
                    const bool found = CellHolds(c, static_cast<uint32_t>(i));
                    want += found;
                    const int at[3] = {x, y, z};
                    bool meets = true;
                    for (int a = 0; a < 3; ++a) {
                        const float cl = _lo[a] + static_cast<float>(at[a]) * _cell[a];
                        meets = meets && Axis(lo, a) <= cl + _cell[a] && Axis(hi, a) >= cl;
                    }
                    if (meets && !found)
                        return "ray grid: item " + std::to_string(i) + " is missing from a cell it meets";
                }
        if (seen[i] != want)
            return "ray grid: item " + std::to_string(i) + " sits in cells it does not reach";
    }
    return {};
}

}  // namespace hp
