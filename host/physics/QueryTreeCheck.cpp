// The query tree's structural check, for tests: a walk over both trees that recomputes what the
// queries rely on instead of trusting it.
#include <unordered_set>

#include "host/physics/QueryTree.h"

namespace hp {
namespace {

// Builds the subject of a fault message, such as "item 7", to which the callers append what is
// wrong with it.
std::string Where(const char* what, size_t index) { return std::string(what) + " " + std::to_string(index); }

// Closed containment with no tolerance: faces that coincide pass, while a bound that is off by one
// rounding step fails. A NaN in either box also fails, since every comparison with it is false.
bool Holds(Vec3 lo, Vec3 hi, Vec3 innerLo, Vec3 innerHi) {
    return lo.x <= innerLo.x && lo.y <= innerLo.y && lo.z <= innerLo.z && hi.x >= innerHi.x &&
           hi.y >= innerHi.y && hi.z >= innerHi.z;
}

}  // namespace

// Returns the first fault found, or an empty string when all checks pass. The order matters: the
// Bullet walk fills inStatic, which ValidateItems reads, and the ray copies are compared with the
// items before ValidateGrid indexes them. A later check may therefore assume what an earlier one
// established.
std::string QueryTree::Validate() const {
    std::unordered_set<const ColliderProxy*> inStatic;
    std::string fault = ValidateBulletTrees(inStatic);
    if (fault.empty()) fault = ValidateItems(inStatic);
    if (fault.empty()) fault = ValidateFlatTree();
    if (fault.empty()) fault = ValidateRayCopies();
    if (fault.empty()) fault = ValidateGrid();
    return fault;
}

// Bullet's trees: each leaf is its collider's handle, each box holds its children's. Fills
// inStatic with the static tree's colliders.
std::string QueryTree::ValidateBulletTrees(std::unordered_set<const ColliderProxy*>& inStatic) const {
    for (const btDbvt* tree : {&_static, &_dynamic}) {
        const bool dynamic = tree == &_dynamic;
        const char* name = dynamic ? "dynamic tree" : "static tree";
        int leaves = 0;
        // An explicit stack instead of recursion, so a badly unbalanced tree cannot exhaust the
        // call stack. An empty tree skips the loop and must then report zero leaves.
        std::vector<const btDbvtNode*> todo;
        if (tree->m_root) todo.push_back(tree->m_root);
        while (!todo.empty()) {
            const btDbvtNode* n = todo.back();
            todo.pop_back();
            // Bullet keeps a leaf's data and an inner node's child pointers in the same storage,
            // so this has to be asked before either is read.
            if (n->isleaf()) {
                ++leaves;
                const auto* p = static_cast<const ColliderProxy*>(n->data);
                // The link is checked from both ends. A collider names a single leaf, so one that
                // sits in two leaves fails at whichever it does not name.
                if (p->leaf != n || p->dynamicLeaf != dynamic)
                    return std::string(name) + ": a leaf is not its collider's";
                // Containment, not equality: a leaf's box may be larger than its collider's
                // current bounds.
                if (!Holds(Lo(n), Hi(n), p->lo, p->hi))
                    return std::string(name) + ": a leaf's box does not hold its collider";
                if (!dynamic) inStatic.insert(p);
                continue;
            }
            for (const btDbvtNode* c : n->childs) {
                if (c->parent != n) return std::string(name) + ": a child does not name its parent";
                if (!Holds(Lo(n), Hi(n), Lo(c), Hi(c)))
                    return std::string(name) + ": a node's box does not hold its child's";
                todo.push_back(c);
            }
        }
        // Compares the leaves reached from the root with Bullet's own running count, which shows
        // up a subtree that was dropped or linked in without being counted.
        if (leaves != tree->m_leaves) return std::string(name) + ": leaf count is off";
    }
    return {};
}

// Every static collider is in the flat tree or waiting to join it, never both.
std::string QueryTree::ValidateItems(const std::unordered_set<const ColliderProxy*>& inStatic) const {
    size_t live = 0, blank = 0;
    for (size_t k = 0; k < _items.size(); ++k) {
        const Item& it = _items[k];
        // An item with a null collider is a hole: it keeps its index, so the leaves above it stay
        // valid, and is only tallied here against _holes.
        if (!it.p) {
            ++blank;
            continue;
        }
        ++live;
        auto slot = _slot.find(it.p);
        // The map holds one index per collider, so this also catches a collider stored in two
        // items: the slot can match only one of them.
        if (slot == _slot.end() || slot->second != k) return Where("item", k) + " is not its collider's slot";
        if (!inStatic.count(it.p)) return Where("item", k) + " holds a collider that is not static";
        if (!Holds(it.lo, it.hi, it.p->lo, it.p->hi))
            return Where("item", k) + "'s box does not hold its collider";
    }
    // Each live item has been matched to its own slot by now, so a difference in size can only
    // mean slots left over that no item answers to.
    if (live != _slot.size()) return "slots and items disagree";
    if (blank != _holes) return "blanked items and the count of holes disagree";
    for (const ColliderProxy* p : _fresh) {
        if (_slot.count(p)) return "a waiting collider is also in the flat tree";
        if (!inStatic.count(p)) return "a waiting collider is not static";
    }
    // Live items and waiting colliders are both known to be static by now, and to be disjoint, so
    // comparing sizes is enough: 5 live and 1 waiting against 7 static means one was left out.
    if (live + _fresh.size() != inStatic.size()) return "static colliders missing from the flat tree";
    return {};
}

// The flat tree: each node reached once, each lane's box holding what lies below it, each item
// under exactly one leaf, the spans naming the items below, the stack deep enough for the walk.
std::string QueryTree::ValidateFlatTree() const {
    if (_wide.empty()) return _items.empty() ? "" : "items without a flat tree";
    if (_spans.size() != _wide.size()) return "spans and nodes disagree";
    // Visit marks, one per node and one per item. The post-increments below read the old value, so
    // the second visit is the one reported.
    std::vector<char> reached(_wide.size(), 0), covered(_items.size(), 0);
    struct Visit {
        uint32_t node;
        int depth;
    };
    // The walk starts at node 0, the root, which counts as depth 1.
    std::vector<Visit> todo{{0, 1}};
    int deepest = 0;
    // The range of items below a lane, as [first, end).
    auto below = [&](auto&& self, uint32_t node, int lane, uint32_t& first, uint32_t& end) -> void {
        const Wide& w = _wide[node];
        if (w.count[lane]) {
            first = std::min(first, w.child[lane]);
            end = std::max(end, w.child[lane] + w.count[lane]);
            return;
        }
        for (int i = 0; i < 4; ++i)
            if (_wide[w.child[lane]].lanes & (1 << i)) self(self, w.child[lane], i, first, end);
    };
    while (!todo.empty()) {
        const Visit v = todo.back();
        todo.pop_back();
        if (v.node >= _wide.size()) return Where("node", v.node) + " is past the end";
        if (reached[v.node]++) return Where("node", v.node) + " is reached twice";
        deepest = std::max(deepest, v.depth);
        const Wide& w = _wide[v.node];
        // Used lanes must be packed from lane 0, so the mask can only be 1, 3, 7 or 15. Adding one
        // to such a mask carries past all its bits: 7 & 8 is 0, but 5 & 6 is 4, which gives away
        // the gap at lane 1.
        if (w.lanes <= 0 || w.lanes > 15 || (w.lanes & (w.lanes + 1)))
            return Where("node", v.node) + " has lanes that are not its first children";
        for (int i = 0; i < 4; ++i) {
            if (!(w.lanes & (1 << i))) continue;
            const Vec3 lo{w.lox[i], w.loy[i], w.loz[i]}, hi{w.hix[i], w.hiy[i], w.hiz[i]};
            // The count tells the two kinds of lane apart: nonzero means a leaf whose child is its
            // first item's index, zero means child is a node's index.
            if (w.count[i]) {
                if (w.child[i] + w.count[i] > _items.size())
                    return Where("node", v.node) + " names items past the end";
                for (uint32_t k = w.child[i]; k < w.child[i] + w.count[i]; ++k) {
                    if (covered[k]++) return Where("item", k) + " is under two leaves";
                    // Holes are tested too, so a blanked item's box must still fit its leaf.
                    if (!Holds(lo, hi, _items[k].lo, _items[k].hi))
                        return Where("node", v.node) + ": a leaf's box does not hold its item";
                }
            } else {
                if (w.child[i] >= _wide.size()) return Where("node", v.node) + " names a child past the end";
                const Wide& c = _wide[w.child[i]];
                for (int j = 0; j < 4; ++j)
                    if ((c.lanes & (1 << j)) &&
                        !Holds(lo, hi, {c.lox[j], c.loy[j], c.loz[j]}, {c.hix[j], c.hiy[j], c.hiz[j]}))
                        return Where("node", v.node) + ": a box does not hold its child's";
                todo.push_back({w.child[i], v.depth + 1});
            }
            uint32_t first = UINT32_MAX, end = 0;
            below(below, v.node, i, first, end);
            const WideSpan& s = _spans[v.node];
            // The span is stored as first and count, so [4, 10) must appear as 4 and 6.
            if (s.first[i] != first || s.count[i] != end - first)
                return Where("node", v.node) + "'s span does not name the items below it";
        }
    }
    // With double visits ruled out above, these two loops complete the proof that each node and
    // each item is reached exactly once.
    for (size_t n = 0; n < reached.size(); ++n)
        if (!reached[n]) return Where("node", n) + " is never reached";
    for (size_t k = 0; k < covered.size(); ++k)
        if (!covered[k]) return Where("item", k) + " is under no leaf";
    // Popping a node and pushing up to four children adds at most three entries per level, on top
    // of the root's one. A tree 5 levels deep can need 5 * 3 + 1 = 16.
    if (static_cast<size_t>(deepest) * 3 + 1 > _flatStack.size()) return "the walk's stack is too shallow";
    return ValidateCells();
}

// The walks' entry points: every item whose box reaches into a cell lies below one of the lanes
// the cell's entry names (each lane's box holding it), and the cells cover the tree's box.
std::string QueryTree::ValidateCells() const {
    // Without levels there are no entry points to check.
    if (_levels.empty()) return {};
    const Vec3 rootLo{_rootLo4[0], _rootLo4[1], _rootLo4[2]}, rootHi{_rootHi4[0], _rootHi4[1], _rootHi4[2]};
    for (size_t k = 0; k < _items.size(); ++k)
        if (_items[k].p && !Holds(rootLo, rootHi, _items[k].lo, _items[k].hi))
            return Where("item", k) + " lies outside the cells' box";
    // The items below each node, as [first, end).
    std::vector<std::pair<uint32_t, uint32_t>> range(_wide.size(), {UINT32_MAX, 0});
    // Runs from the last node to the first, so one pass is enough. The decrement sits in the
    // condition because n is unsigned and could never fall below zero.
    for (size_t n = _wide.size(); n-- > 0;) {
        const Wide& w = _wide[n];
        for (int i = 0; i < 4; ++i) {
            if (!(w.lanes & (1 << i))) continue;
            // Children come after their parents, so theirs are known by now.
            const auto r = w.count[i] ? std::pair{w.child[i], w.child[i] + w.count[i]} : range[w.child[i]];
            range[n] = {std::min(range[n].first, r.first), std::max(range[n].second, r.second)};
        }
    }
    for (size_t l = 0; l < _levels.size(); ++l) {
        const Level& lv = _levels[l];
        // The levels' cells lie end to end in _cells: after a level of 4 x 4 x 4 cells starting at
        // 0, the next must start at 64.
        if (l > 0 && lv.first != _levels[l - 1].first + static_cast<size_t>(_levels[l - 1].n[0]) *
                                                            static_cast<size_t>(_levels[l - 1].n[1]) *
                                                            static_cast<size_t>(_levels[l - 1].n[2]))
            return Where("level", l) + "'s cells do not follow the level above";
        for (int a = 0; a < 3; ++a) {
            const float side =
                a == 0 ? rootHi.x - rootLo.x : (a == 1 ? rootHi.y - rootLo.y : rootHi.z - rootLo.z);
            // The cells' own sides must span the root box along each axis, without counting the
            // extra reach that each cell has beyond its side.
            if (static_cast<float>(lv.n[a]) * lv.cell < side)
                return Where("level", l) + " does not cover the tree";
        }
        for (int z = 0; z < lv.n[2]; ++z)
            for (int y = 0; y < lv.n[1]; ++y)
                for (int x = 0; x < lv.n[0]; ++x) {
                    // Cells are stored with x running fastest, then y, then z. In a level of 4 x 3
                    // x 2 cells, cell (1, 2, 1) is (1 * 3 + 2) * 4 + 1 = 21 places after the
                    // level's first.
                    const size_t c = lv.first + static_cast<size_t>((z * lv.n[1] + y) * lv.n[0] + x);
                    if (c >= _cells.size()) return Where("level", l) + " has cells past the end";
                    const uint32_t id = _cells[c];
                    const Vec3 lo =
                        rootLo +
                        Vec3{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)} * lv.cell;
                    // A cell answers for more than its own cube: it reaches kLoose further cells
                    // towards the high side. A box that starts in the cell and is at most kLoose
                    // cells long therefore stays inside this volume, so neighbouring volumes
                    // overlap.
                    const Vec3 hi = lo + Vec3{1, 1, 1} * (static_cast<float>(kLoose + 1) * lv.cell);
                    // kNoEntry is ruled out first, as it is a marker and not an index. Otherwise
                    // kEntryBit selects the array: with the bit set, the rest indexes _entryNodes,
                    // without it the id indexes _wide.
                    if (id != kNoEntry &&
                        (id & kEntryBit ? (id & ~kEntryBit) >= _entryNodes.size() : id >= _wide.size()))
                        return Where("cell", c) + " names an entry past the end";
                    // With no entry, w stays null and nothing can be found below, so such a cell
                    // passes only if no live item overlaps its volume.
                    const Wide* w = id == kNoEntry ? nullptr : &Node(id);
                    // Tries every item against every cell without using the tree to narrow the
                    // search, since the tree is what is being tested. The cost is cells times
                    // items.
                    for (size_t k = 0; k < _items.size(); ++k) {
                        const Item& it = _items[k];
                        if (!it.p || !Overlap(it.lo, it.hi, lo, hi)) continue;
                        bool found = false;
                        for (int i = 0; w && i < 4 && !found; ++i) {
                            if (!(w->lanes & (1 << i))) continue;
                            const auto r = w->count[i] ? std::pair{w->child[i], w->child[i] + w->count[i]}
                                                       : range[w->child[i]];
                            // Both halves are needed: an item in the lane's range that pokes out
                            // of the lane's box counts as left out, because a query testing that
                            // box could miss it.
                            found = k >= r.first && k < r.second &&
                                    Holds({w->lox[i], w->loy[i], w->loz[i]},
                                          {w->hix[i], w->hiy[i], w->hiz[i]}, it.lo, it.hi);
                        }
                        if (!found) return Where("cell", c) + "'s entry leaves out " + Where("item", k);
                    }
                }
    }
    return {};
}

// What first-hit rays read instead of the items: each item's box as it is.
std::string QueryTree::ValidateRayCopies() const {
    if (_rayItems.size() != _items.size()) return "the rays' items are not one for one with the items";
    for (size_t k = 0; k < _items.size(); ++k) {
        const Item& it = _items[k];
        const RayItem& r = _rayItems[k];
        // A hole never counts as a box, so its ray item must have a null collider and must not
        // claim to be a box either.
        const bool box = it.p && it.frame.kind == ColliderShape::Box;
        const ShapeFrame& f = it.frame;
        // Values are compared exactly, since these are copies and not recomputed results. Frame
        // and half extents matter only for boxes; for other shapes the collider, its life and the
        // flags are all that is checked.
        if (r.p != it.p || r.Box() != box || (r.pos[3] != 0 && r.pos[3] != 1) ||
            (it.p && r.life != it.p->life) ||
            (box && (r.pos[0] != f.pos.x || r.pos[1] != f.pos.y || r.pos[2] != f.pos.z ||
                     r.invRot[0] != f.invRot.x || r.invRot[1] != f.invRot.y || r.invRot[2] != f.invRot.z ||
                     r.invRot[3] != f.invRot.w || r.half[0] != f.half.x || r.half[1] != f.half.y ||
                     r.half[2] != f.half.z || r.half[3] != 0)))
            return Where("ray item", k) + " is not its item";
    }
    return {};
}

// The grid's copies: each holds its item's box as it is, and bounds that hold the item's.
std::string QueryTree::ValidateGrid() const {
    // Sources are matched to items by position: source k must carry index k and the tag _tags[k].
    std::vector<RayGrid::Source> sources = GridSources();
    for (size_t k = 0; k < sources.size(); ++k) {
        const Item& it = _items[k];
        const RayCopy& r = sources[k].copy;
        const ShapeFrame& f = it.frame;
        const bool box = it.p && f.kind == ColliderShape::Box;
        const RayCopy::V4 e = r.bound;
        // The bounds are a centre and a reach to each side, so a position of 10 with a bound of 2
        // holds an item spanning 8.5 to 11.5. Holes are excused from this below.
        const bool holds = r.pos[0] - e[0] <= it.lo.x && r.pos[0] + e[0] >= it.hi.x &&
                           r.pos[1] - e[1] <= it.lo.y && r.pos[1] + e[1] >= it.hi.y &&
                           r.pos[2] - e[2] <= it.lo.z && r.pos[2] + e[2] >= it.hi.z;
        // (A box's own test reads its ray item, checked above; its bounds are about its centre.)
        if (r.Box() != box || r.Item() != k || r.Tag() != _tags[k] || (it.p && !holds) ||
            (box && (r.pos[0] != f.pos.x || r.pos[1] != f.pos.y || r.pos[2] != f.pos.z ||
                     r.pos[3] != f.half.x || !_rayItems[k].Box())))
            return Where("grid copy", k) + " is not its item";
    }
    // The sources now agree with the items, so the grid can be checked against them in place of
    // the items.
    return _grid.Validate(sources);
}

}  // namespace hp
