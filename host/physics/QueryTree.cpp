#include "host/physics/QueryTree.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <unordered_map>

namespace hp {
namespace {
// How far a moving collider's leaf reaches beyond its shape (metres), so small moves keep the leaf.
constexpr float kLooseMargin = 0.1f;
// Most colliders in one leaf of the flat tree.
constexpr uint32_t kMaxLeaf = 4;
static_assert(kMaxLeaf < 8, "a waiting leaf keeps its count in three bits");
constexpr int kBins = 16;
// Costs of stepping into a node and of testing one collider, for the surface-area heuristic
// (relative, no unit).
constexpr float kNodeCost = 1.0f;
constexpr float kItemCost = 1.5f;
// Cells in the finest grid of entry points: a few per collider, never more than this.
constexpr size_t kMostCells = 32768;
constexpr size_t kCellsPerItem = 8;
// At most one entry node for this many nodes of the tree.
constexpr size_t kEntryShare = 2;
static_assert(offsetof(ShapeFrame, rot) + sizeof(void*) <= 64, "a box's ray test reads one line");

btDbvtVolume Volume(const ColliderProxy& p, float margin) {
    return btDbvtVolume::FromMM(btVector3(p.lo.x - margin, p.lo.y - margin, p.lo.z - margin),
                                btVector3(p.hi.x + margin, p.hi.y + margin, p.hi.z + margin));
}

struct Extent {
    Vec3 lo{3.0e38f, 3.0e38f, 3.0e38f}, hi{-3.0e38f, -3.0e38f, -3.0e38f};
    void Add(Vec3 a, Vec3 b) {
        lo = {std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z)};
        hi = {std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z)};
    }
    void Add(Vec3 p) { Add(p, p); }
    // Half the surface area: what the heuristic weighs (0 when empty).
    float Area() const {
        if (lo.x > hi.x) return 0;
        Vec3 e = hi - lo;
        return e.x * e.y + e.y * e.z + e.z * e.x;
    }
};

float Axis(Vec3 v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }

// A hair wider than the shape, so rounding in the walk never drops a ray that grazes a face.
Vec3 Widen(Vec3 v, float sign) {
    auto w = [sign](float c) { return c + sign * 1e-5f * (1.0f + std::fabs(c)); };
    return {w(v.x), w(v.y), w(v.z)};
}
}  // namespace

QueryTree::QueryTree() {
    _stack.resize(256);
    _flatStack.resize(4);
    _rayRefs.resize(4);
    _rayTs.resize(4);
}

QueryTree::~QueryTree() {
    _static.clear();
    _dynamic.clear();
}

void QueryTree::Insert(ColliderProxy& p, bool dynamic) {
    if (p.leaf) Remove(p);
    p.dynamicLeaf = dynamic;
    if (dynamic) {
        p.leaf = _dynamic.insert(Volume(p, kLooseMargin), &p);
    } else {
        p.leaf = _static.insert(Volume(p, 0.0f), &p);
        _fresh.push_back(&p);
    }
}

void QueryTree::Update(ColliderProxy& p) {
    if (!p.leaf) return;
    if (!p.dynamicLeaf) {
        // A collider that moves once is likely to move again.
        Insert(p, true);
        return;
    }
    const btDbvtVolume& cur = p.leaf->volume;
    btDbvtVolume tight = Volume(p, 0.0f);
    if (cur.Contain(tight)) return;
    btDbvtVolume loose = Volume(p, kLooseMargin);
    _dynamic.update(p.leaf, loose);
}

void QueryTree::Remove(ColliderProxy& p) {
    if (!p.leaf) return;
    if (p.dynamicLeaf) {
        _dynamic.remove(p.leaf);
    } else {
        _static.remove(p.leaf);
        if (auto it = _slot.find(&p); it != _slot.end()) {
            _items[it->second].p = nullptr;
            _rayItems[it->second].p = nullptr;
            _rayItems[it->second].pos[3] = 0;
            _tags[it->second] = QueryFilter::kNoLayer;
            _grid.Blank(it->second, _items[it->second].lo, _items[it->second].hi);
            _slot.erase(it);
            ++_holes;
        } else if (auto f = std::find(_fresh.begin(), _fresh.end(), &p); f != _fresh.end()) {
            *f = _fresh.back();
            _fresh.pop_back();
        }
    }
    p.leaf = nullptr;
}

const ShapeFrame* QueryTree::SphereVisit(const ColliderProxy& p, Vec3 c, float r, const QueryFilter& filter,
                                         bool& inside) const {
    // The same boxes, tags and sums as the walk: the flat tree's own copies where it holds one.
    inside = false;
    if (!p.leaf) return nullptr;
    const float rr = r * r;
    if (!p.dynamicLeaf)
        if (auto it = _slot.find(&p); it != _slot.end()) {
            const Item& item = _items[it->second];
            if (!filter.Accepts(_tags[it->second]) || BoxDistSq(item.lo, item.hi, c) > rr) return nullptr;
            inside = BoxFarSq(item.lo, item.hi, c) <= rr;
            return &item.frame;
        }
    if (!filter.Accepts(p) || BoxDistSq(p.lo, p.hi, c) > rr) return nullptr;
    return &p.frame;
}

void QueryTree::Optimize() {
    if (!_fresh.empty() || _holes) Build();
}

// The binary tree the flat one is gathered from: a leaf when count > 0 (items[index, +count)),
// else its children are nodes index and index + 1.
struct QueryTree::Binary {
    struct Node {
        Vec3 lo, hi;
        uint32_t index = 0, count = 0;
        uint32_t first = 0, items = 0;  // the items below
        float area = 0;
    };
    std::vector<Node> nodes;
    std::vector<Item>& items;

    explicit Binary(std::vector<Item>& it) : items(it) {}
    void Split(uint32_t ni, uint32_t first, uint32_t count);
};

void QueryTree::Binary::Split(uint32_t ni, uint32_t first, uint32_t count) {
    Item* it = items.data() + first;
    Extent box, centres;
    for (uint32_t i = 0; i < count; ++i) {
        box.Add(it[i].lo, it[i].hi);
        centres.Add((it[i].lo + it[i].hi) * 0.5f);
    }
    nodes[ni].lo = box.lo;
    nodes[ni].hi = box.hi;
    nodes[ni].area = box.Area();
    nodes[ni].first = first;
    nodes[ni].items = count;
    nodes[ni].index = first;
    nodes[ni].count = count;
    if (count == 1) return;

    const float area = std::max(box.Area(), 1e-12f);
    const float leafCost = kItemCost * static_cast<float>(count);
    float bestCost = 3.0e38f;
    int bestAxis = -1, bestBin = 0;
    // Binned split of the centres along each axis.
    for (int a = 0; a < 3; ++a) {
        const float lo = Axis(centres.lo, a), ext = Axis(centres.hi, a) - lo;
        if (!(ext > 1e-9f)) continue;
        Extent bins[kBins];
        uint32_t counts[kBins] = {};
        const float scale = kBins / ext;
        for (uint32_t i = 0; i < count; ++i) {
            int b =
                std::min(kBins - 1, static_cast<int>((Axis((it[i].lo + it[i].hi) * 0.5f, a) - lo) * scale));
            bins[b].Add(it[i].lo, it[i].hi);
            ++counts[b];
        }
        float rightArea[kBins];
        uint32_t rightCount[kBins];
        Extent acc;
        uint32_t n = 0;
        for (int b = kBins - 1; b > 0; --b) {
            acc.Add(bins[b].lo, bins[b].hi);
            n += counts[b];
            rightArea[b] = acc.Area();
            rightCount[b] = n;
        }
        acc = Extent{};
        n = 0;
        for (int b = 0; b < kBins - 1; ++b) {
            acc.Add(bins[b].lo, bins[b].hi);
            n += counts[b];
            if (n == 0 || rightCount[b + 1] == 0) continue;
            float cost = kNodeCost + kItemCost *
                                         (acc.Area() * static_cast<float>(n) +
                                          rightArea[b + 1] * static_cast<float>(rightCount[b + 1])) /
                                         area;
            if (cost < bestCost) {
                bestCost = cost;
                bestAxis = a;
                bestBin = b;
            }
        }
    }
    // A collider far larger than the rest (the ground) is better kept alone near the top than
    // widening every node on its side.
    uint32_t biggest = 0;
    float biggestArea = -1;
    for (uint32_t i = 0; i < count; ++i) {
        Extent b;
        b.Add(it[i].lo, it[i].hi);
        if (b.Area() > biggestArea) {
            biggestArea = b.Area();
            biggest = i;
        }
    }
    Extent rest;
    for (uint32_t i = 0; i < count; ++i)
        if (i != biggest) rest.Add(it[i].lo, it[i].hi);
    const float aloneCost =
        kNodeCost + kItemCost * (biggestArea + rest.Area() * static_cast<float>(count - 1)) / area;
    bool alone = false;
    if (aloneCost < bestCost) {
        bestCost = aloneCost;
        alone = true;
    }
    if (count <= kMaxLeaf && leafCost <= bestCost) return;

    uint32_t mid;
    if (alone) {
        std::swap(it[0], it[biggest]);
        mid = 1;
    } else if (bestAxis >= 0) {
        const float lo = Axis(centres.lo, bestAxis);
        const float scale = kBins / (Axis(centres.hi, bestAxis) - lo);
        Item* split = std::partition(it, it + count, [&](const Item& x) {
            int b =
                std::min(kBins - 1, static_cast<int>((Axis((x.lo + x.hi) * 0.5f, bestAxis) - lo) * scale));
            return b <= bestBin;
        });
        mid = static_cast<uint32_t>(split - it);
    } else {
        // Every centre in one place: halves by count keep the tree shallow.
        mid = count / 2;
    }
    if (mid == 0 || mid == count) mid = count / 2;
    const uint32_t left = static_cast<uint32_t>(nodes.size());
    nodes.resize(left + 2);
    nodes[ni].index = left;
    nodes[ni].count = 0;
    Split(left, first, mid);
    Split(left + 1, first + mid, count - mid);
}

void QueryTree::Build() {
    std::vector<Item> items;
    items.reserve(_slot.size() + _fresh.size());
    for (const Item& it : _items)
        if (it.p) items.push_back(it);
    for (ColliderProxy* p : _fresh) items.push_back({p, p->frame, Widen(p->lo, -1), Widen(p->hi, 1)});
    _items = std::move(items);
    _fresh.clear();
    _holes = 0;
    _wide.clear();
    _spans.clear();
    _rayItems.clear();
    _slot.clear();
    _tags.clear();
    _levels.clear();
    _cells.clear();
    _entryNodes.clear();
    _grid.Clear();
    _flatStack.assign(8, {});
    if (_items.empty()) return;

    Binary bin(_items);
    bin.nodes.reserve(2 * _items.size());
    bin.nodes.resize(1);
    bin.Split(0, 0, static_cast<uint32_t>(_items.size()));
    // Four children to a node: a node's two children, then the widest of those opened in turn.
    int deepest = 0;
    auto gather = [&](auto&& self, uint32_t b, int depth) -> uint32_t {
        deepest = std::max(deepest, depth);
        uint32_t kids[4];
        int k = 0;
        if (bin.nodes[b].count) {
            kids[k++] = b;  // a leaf for a root
        } else {
            kids[k++] = bin.nodes[b].index;
            kids[k++] = bin.nodes[b].index + 1;
        }
        while (k < 4) {
            int open = -1;
            for (int i = 0; i < k; ++i)
                if (!bin.nodes[kids[i]].count &&
                    (open < 0 || bin.nodes[kids[i]].area > bin.nodes[kids[open]].area))
                    open = i;
            if (open < 0) break;
            uint32_t n = kids[open];
            kids[open] = bin.nodes[n].index;
            kids[k++] = bin.nodes[n].index + 1;
        }
        const uint32_t w = static_cast<uint32_t>(_wide.size());
        _wide.emplace_back();
        _spans.emplace_back();
        float lo[3][4] = {}, hi[3][4] = {};
        for (int i = 0; i < k; ++i) {
            const Binary::Node& n = bin.nodes[kids[i]];
            lo[0][i] = n.lo.x, lo[1][i] = n.lo.y, lo[2][i] = n.lo.z;
            hi[0][i] = n.hi.x, hi[1][i] = n.hi.y, hi[2][i] = n.hi.z;
            _spans[w].first[i] = n.first;
            _spans[w].count[i] = n.items;
            _wide[w].count[i] = static_cast<uint8_t>(n.count);
            _wide[w].child[i] = n.count ? n.index : self(self, kids[i], depth + 1);
        }
        Wide& node = _wide[w];
        node.lanes = (1 << k) - 1;
        for (int i = 0; i < 4; ++i) {
            node.lox[i] = lo[0][i], node.loy[i] = lo[1][i], node.loz[i] = lo[2][i];
            node.hix[i] = hi[0][i], node.hiy[i] = hi[1][i], node.hiz[i] = hi[2][i];
        }
        return w;
    };
    gather(gather, 0, 1);
    // Each node visited leaves at most three more waiting.
    _flatStack.resize(static_cast<size_t>(deepest) * 3 + 8);
    _rayRefs.resize(_flatStack.size());
    _rayTs.resize(_flatStack.size());
    for (uint32_t i = 0; i < _items.size(); ++i) _slot[_items[i].p] = i;
    _rayItems.resize(_items.size());
    for (size_t i = 0; i < _items.size(); ++i) {
        const ShapeFrame& f = _items[i].frame;
        const float box = f.kind == ColliderShape::Box ? 1.0f : 0.0f;
        _rayItems[i] = {V4{f.pos.x, f.pos.y, f.pos.z, box},
                        V4{f.invRot.x, f.invRot.y, f.invRot.z, f.invRot.w},
                        V4{f.half.x, f.half.y, f.half.z, 0}, _items[i].p, _items[i].p->life};
    }
    RefreshTags();
    BuildCells();
    BuildGrid();
}

std::vector<RayGrid::Source> QueryTree::GridSources() const {
    std::vector<RayGrid::Source> sources(_items.size());
    for (size_t i = 0; i < _items.size(); ++i)
        sources[i] = {_items[i].lo, _items[i].hi, GridCopy(static_cast<uint32_t>(i))};
    return sources;
}

void QueryTree::BuildGrid() {
    // (An item's index has 24 bits in a copy.)
    if (_wide.empty() || _items.size() >= (size_t{1} << 24)) return;
    const Wide& root = _wide[0];
    Extent box;
    for (int i = 0; i < 4; ++i)
        if (root.lanes & (1 << i))
            box.Add({root.lox[i], root.loy[i], root.loz[i]}, {root.hix[i], root.hiy[i], root.hiz[i]});
    _grid.Build(GridSources(), box.lo, box.hi);
}

RayCopy QueryTree::GridCopy(uint32_t index) const {
    const Item& it = _items[index];
    const ShapeFrame& f = it.frame;
    const bool box = f.kind == ColliderShape::Box;
    // The bounds about the box's own centre (about their middle for other shapes), a few units
    // in the last place wider than the flat tree's, so that where the bounds are met is never
    // rounded past a hit the shape's own test finds.
    const Vec3 c = box ? f.pos : (it.lo + it.hi) * 0.5f;
    auto bound = [](float lo, float hi, float mid) {
        const float e = std::max(hi - mid, mid - lo);
        return e + 1e-6f * (e + std::fabs(mid));
    };
    RayCopy r;
    r.pos = V4{c.x, c.y, c.z, f.half.x};
    r.bound = V4{bound(it.lo.x, it.hi.x, c.x), bound(it.lo.y, it.hi.y, c.y), bound(it.lo.z, it.hi.z, c.z), 0};
    r.key = index << 8 | (box && it.p ? RayCopy::kBox : 0) | _tags[index];
    return r;
}

// A walk's start: up to four lanes of flat-tree nodes that between them hold everything whose
// box reaches into a cell.
struct QueryTree::CellCut {
    struct Pick {
        uint32_t node;
        int lane;
    };
    Pick pick[4];
    int n = 0;
};

// The entries made so far, by the lanes they hold, so that cells with the same cut share one.
struct QueryTree::CellEntries {
    struct KeyHash {
        size_t operator()(const std::array<uint32_t, 4>& k) const {
            uint64_t h = 0x9e3779b97f4a7c15ull;
            for (uint32_t v : k) h = (h ^ v) * 0x100000001b3ull;
            return static_cast<size_t>(h ^ (h >> 29));
        }
    };
    std::unordered_map<std::array<uint32_t, 4>, uint32_t, KeyHash> made;
};

bool QueryTree::LaneMeets(uint32_t node, int lane, Vec3 lo, Vec3 hi) const {
    const Wide& w = _wide[node];
    return Overlap({w.lox[lane], w.loy[lane], w.loz[lane]}, {w.hix[lane], w.hiy[lane], w.hiz[lane]}, lo, hi);
}

// The parent's cut narrowed to the cell, then opened wherever a node's lanes that reach into the
// cell still fit in four, widest first.
QueryTree::CellCut QueryTree::Refine(const CellCut& parent, Vec3 lo, Vec3 hi) const {
    CellCut c;
    for (int i = 0; i < parent.n; ++i)
        if (LaneMeets(parent.pick[i].node, parent.pick[i].lane, lo, hi)) c.pick[c.n++] = parent.pick[i];
    for (;;) {
        int open = -1;
        float openArea = -1;
        for (int i = 0; i < c.n; ++i) {
            const Wide& w = _wide[c.pick[i].node];
            const int l = c.pick[i].lane;
            if (w.count[l]) continue;
            int m = 0;
            for (int j = 0; j < 4; ++j)
                if ((_wide[w.child[l]].lanes & (1 << j)) && LaneMeets(w.child[l], j, lo, hi)) ++m;
            if (c.n - 1 + m > 4) continue;
            Extent e;
            e.Add({w.lox[l], w.loy[l], w.loz[l]}, {w.hix[l], w.hiy[l], w.hiz[l]});
            if (e.Area() > openArea) {
                openArea = e.Area();
                open = i;
            }
        }
        if (open < 0) return c;
        const uint32_t child = _wide[c.pick[open].node].child[c.pick[open].lane];
        c.pick[open] = c.pick[--c.n];
        for (int j = 0; j < 4; ++j)
            if ((_wide[child].lanes & (1 << j)) && LaneMeets(child, j, lo, hi)) c.pick[c.n++] = {child, j};
    }
}

uint32_t QueryTree::EntryOf(const CellCut& c, CellEntries& entries) {
    if (c.n == 0) return kNoEntry;
    // All the lanes of one node: that node itself.
    bool one = true;
    for (int i = 1; i < c.n; ++i) one = one && c.pick[i].node == c.pick[0].node;
    if (one && c.n == __builtin_popcount(static_cast<unsigned>(_wide[c.pick[0].node].lanes)))
        return c.pick[0].node;
    std::array<uint32_t, 4> key;
    key.fill(~0u);
    for (int i = 0; i < c.n; ++i)
        key[static_cast<size_t>(i)] = c.pick[i].node * 4 + static_cast<uint32_t>(c.pick[i].lane);
    std::sort(key.begin(), key.end());
    auto [it, fresh] = entries.made.try_emplace(key, static_cast<uint32_t>(_entryNodes.size()) | kEntryBit);
    if (!fresh) return it->second;
    Wide w{};
    for (int i = 0; i < c.n; ++i) {
        const Wide& from = _wide[c.pick[i].node];
        const int l = c.pick[i].lane;
        w.lox[i] = from.lox[l], w.loy[i] = from.loy[l], w.loz[i] = from.loz[l];
        w.hix[i] = from.hix[l], w.hiy[i] = from.hiy[l], w.hiz[i] = from.hiz[l];
        w.child[i] = from.child[l];
        w.count[i] = from.count[l];
    }
    w.lanes = (1 << c.n) - 1;
    _entryNodes.push_back(w);
    return it->second;
}

void QueryTree::BuildCells() {
    _levels.clear();
    _cells.clear();
    _entryNodes.clear();
    if (_wide.empty()) return;
    const Wide& root = _wide[0];
    Extent box;
    CellCut top;
    for (int i = 0; i < 4; ++i)
        if (root.lanes & (1 << i)) {
            box.Add({root.lox[i], root.loy[i], root.loz[i]}, {root.hix[i], root.hiy[i], root.hiz[i]});
            top.pick[top.n++] = {0, i};
        }
    _rootLo4 = V4{box.lo.x, box.lo.y, box.lo.z, 0};
    _rootHi4 = V4{box.hi.x, box.hi.y, box.hi.z, 0};
    const Vec3 ext = box.hi - box.lo;
    _size = std::max({ext.x, ext.y, ext.z});
    if (!(_size > 0) || !std::isfinite(_size)) return;
    _invSize = 1.0f / (static_cast<float>(kLoose) * _size);

    const size_t most = std::clamp(_items.size() * kCellsPerItem, size_t{64}, kMostCells);
    CellEntries entries;
    size_t entriesAbove = 0;
    std::vector<CellCut> cuts, above;
    for (int k = 0; k < 24; ++k) {
        Level l;
        l.cell = _size / static_cast<float>(2 << k);
        l.inv = 1.0f / l.cell;
        size_t cells = 1;
        for (int a = 0; a < 3; ++a) {
            l.n[a] = std::max(1, static_cast<int>(std::ceil(Axis(ext, a) * l.inv)));
            cells *= static_cast<size_t>(l.n[a]);
        }
        if (k > 0 && cells > most) break;
        l.first = _cells.size();
        const Level* up = k > 0 ? &_levels.back() : nullptr;
        // A hair wider than the cells, so that rounding where a walk finds its cell never leaves
        // out what reaches just into it.
        const float pad = l.cell * 0.01f;
        cuts.assign(cells, {});
        _cells.resize(l.first + cells);
        size_t c = 0;  // x fastest, then y, then z
        for (int z = 0; z < l.n[2]; ++z)
            for (int y = 0; y < l.n[1]; ++y)
                for (int x = 0; x < l.n[0]; ++x, ++c) {
                    const Vec3 at{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
                    const Vec3 lo = box.lo + at * l.cell - Vec3{pad, pad, pad};
                    const Vec3 hi = lo + Vec3{1, 1, 1} * (static_cast<float>(kLoose + 1) * l.cell + 2 * pad);
                    const CellCut* parent = &top;
                    if (up) {
                        const size_t px = static_cast<size_t>(std::min(x / 2, up->n[0] - 1));
                        const size_t py = static_cast<size_t>(std::min(y / 2, up->n[1] - 1));
                        const size_t pz = static_cast<size_t>(std::min(z / 2, up->n[2] - 1));
                        const size_t nx = static_cast<size_t>(up->n[0]), ny = static_cast<size_t>(up->n[1]);
                        parent = &above[(pz * ny + py) * nx + px];
                    }
                    cuts[c] = Refine(*parent, lo, hi);
                    _cells[l.first + c] = EntryOf(cuts[c], entries);
                }
        // Entries are walked by rays all over the scene: past a share of the tree's own size they
        // push the tree out of the cache, and cost the short rays more than the finer cells save.
        if (k > 0 && _entryNodes.size() * kEntryShare > _wide.size()) {
            _cells.resize(l.first);
            _entryNodes.resize(entriesAbove);
            break;
        }
        entriesAbove = _entryNodes.size();
        _levels.push_back(l);
        std::swap(cuts, above);
    }
}

void QueryTree::RefreshTags() {
    _tags.resize(_items.size(), QueryFilter::kNoLayer);
    for (size_t i = 0; i < _items.size(); ++i) {
        const uint8_t tag = _items[i].p ? QueryFilter::TagOf(*_items[i].p) : QueryFilter::kNoLayer;
        if (tag == _tags[i]) continue;
        _tags[i] = tag;
        _grid.Retag(static_cast<uint32_t>(i), _items[i].lo, _items[i].hi, tag);
    }
}

}  // namespace hp
