#include "host/physics/QueryTree.h"

namespace hp {
namespace {
// How far a moving collider's leaf reaches beyond its shape, so small moves keep the leaf.
constexpr float kLooseMargin = 0.1f;

btDbvtVolume Volume(const ColliderProxy& p, float margin) {
    return btDbvtVolume::FromMM(btVector3(p.lo.x - margin, p.lo.y - margin, p.lo.z - margin),
                                btVector3(p.hi.x + margin, p.hi.y + margin, p.hi.z + margin));
}
}  // namespace

QueryTree::QueryTree() { _stack.reserve(256); }

QueryTree::~QueryTree() {
    _static.clear();
    _dynamic.clear();
}

void QueryTree::Insert(ColliderProxy& p, bool dynamic) {
    if (p.leaf) Remove(p);
    p.dynamicLeaf = dynamic;
    p.leaf = dynamic ? _dynamic.insert(Volume(p, kLooseMargin), &p) : _static.insert(Volume(p, 0.0f), &p);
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
    (p.dynamicLeaf ? _dynamic : _static).remove(p.leaf);
    p.leaf = nullptr;
}

void QueryTree::Optimize() {
    if (_static.m_leaves > 1) _static.optimizeTopDown();
}

}  // namespace hp
