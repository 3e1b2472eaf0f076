#include "host/physics/TriggerTracker.h"

#include <algorithm>

#include "host/physics/ColliderProxy.h"
#include "host/physics/QueryTree.h"
#include "host/physics/ShapeContacts.h"
#include "host/scene/Runtime.h"

namespace hp {

void TriggerTracker::Watch(ColliderProxy& trigger) { _triggers.push_back(&trigger); }

void TriggerTracker::Unwatch(ColliderProxy& trigger) {
    auto it = std::find(_triggers.begin(), _triggers.end(), &trigger);
    if (it == _triggers.end()) return;
    *it = _triggers.back();
    _triggers.pop_back();
}

void TriggerTracker::Leave(const ColliderProxy& p, bool report, std::vector<Event>& exits) {
    if (report)
        for (auto& pr : _pairs)
            if (pr.a == &p || pr.b == &p)
                exits.push_back({pr.a->collider, pr.b->collider, TriggerPhase::Exit});
    std::erase_if(_pairs, [&p](const Pair& pr) { return pr.a == &p || pr.b == &p; });
}

bool TriggerTracker::Overlaps(ColliderProxy& t, ColliderProxy& c) {
    const Tested key{t.order, c.order, t.stamp, c.stamp, false};
    auto it = std::lower_bound(_tested.begin(), _tested.end(), key);
    bool overlaps;
    if (it != _tested.end() && it->ka == key.ka && it->kb == key.kb && it->sa == key.sa && it->sb == key.sb) {
        overlaps = it->overlaps;
    } else {
        overlaps = _contacts.Overlaps(t, c);
    }
    _newTested.push_back({key.ka, key.kb, key.sa, key.sb, overlaps});
    return overlaps;
}

void TriggerTracker::Visit(ColliderProxy& T, ColliderProxy& C) {
    if (&C == &T || !C.shape || C.object == T.object) return;
    if (C.trigger && C.order < T.order) return;  // found from C's side
    if (T.body && T.body == C.body) return;
    if (!T.moving && !C.moving) return;
    // Colliders moved together without a body are one thing, not an entry.
    if (!T.body && !C.body && (T.object->IsChildOf(C.object) || C.object->IsChildOf(T.object))) return;
    if (Physics::GetIgnoreLayerCollision(T.object->Layer(), C.object->Layer())) return;
    if (C.lo.x > T.hi.x || C.hi.x < T.lo.x || C.lo.y > T.hi.y || C.hi.y < T.lo.y || C.lo.z > T.hi.z ||
        C.hi.z < T.lo.z)
        return;
    if (!Overlaps(T, C)) return;
    _newPairs.push_back({&T, &C, T.order, C.order});
}

void TriggerTracker::Gather() {
    _newPairs.clear();
    _newTested.clear();
    _still.clear();
    _stillBoxes.clear();
    for (ColliderProxy* t : _triggers) {
        if (!t->shape) continue;
        ColliderProxy& T = *t;
        if (T.moving) {
            _tree.Box(T.lo, T.hi, [&](ColliderProxy& C) { Visit(T, C); });
        } else {
            _still.push_back(t);
            _stillBoxes.push_back({T.lo, T.hi});
        }
    }
    // A trigger that stays put can only meet colliders that move. With few of both, one look at
    // each pair's boxes is cheaper than a walk of the moving colliders' tree per trigger.
    if (_still.size() * _moving.size() <= 4096) {
        const size_t n = _still.size();
        for (ColliderProxy* c : _moving) {
            ColliderProxy& C = *c;
            const Vec3 lo = C.lo, hi = C.hi;
            for (size_t i = 0; i < n; ++i) {
                const Box& T = _stillBoxes[i];
                if (lo.x > T.hi.x || hi.x < T.lo.x || lo.y > T.hi.y || hi.y < T.lo.y || lo.z > T.hi.z ||
                    hi.z < T.lo.z)
                    continue;
                Visit(*_still[i], C);
            }
        }
    } else {
        for (ColliderProxy* t : _still)
            _tree.MovingBox(t->lo, t->hi, [&](ColliderProxy& C) { Visit(*t, C); });
    }
    std::sort(_newPairs.begin(), _newPairs.end());
    std::sort(_newTested.begin(), _newTested.end());
    std::swap(_tested, _newTested);
}

void TriggerTracker::Update(Runtime& rt) {
    Gather();
    // Both lists are sorted: a pair in the old one only has left, in the new one only has come.
    _events.clear();
    size_t i = 0, j = 0;
    while (i < _pairs.size() || j < _newPairs.size()) {
        if (j == _newPairs.size() || (i < _pairs.size() && _pairs[i] < _newPairs[j])) {
            _events.push_back({_pairs[i].a->collider, _pairs[i].b->collider, TriggerPhase::Exit});
            ++i;
        } else if (i == _pairs.size() || _newPairs[j] < _pairs[i]) {
            _events.push_back({_newPairs[j].a->collider, _newPairs[j].b->collider, TriggerPhase::Enter});
            ++j;
        } else {
            _events.push_back({_newPairs[j].a->collider, _newPairs[j].b->collider, TriggerPhase::Stay});
            ++i;
            ++j;
        }
    }
    std::swap(_pairs, _newPairs);
    if (!_events.empty()) {
        // Handlers may add, remove or trigger more; they run on a list of their own.
        std::vector<Event> events;
        std::swap(events, _events);
        Deliver(rt, events);
        events.clear();
        if (_events.empty()) std::swap(events, _events);  // keep the storage
    }
}

void TriggerTracker::Deliver(Runtime& rt, const std::vector<Event>& events) {
    for (auto& e : events) {
        Collider* a = e.a.Get();
        Collider* b = e.b.Get();
        if (!a || !b) continue;
        // Enter and stay only while both are still in the world; a removal already said exit.
        if (e.phase != TriggerPhase::Exit && (!a->Proxy() || !b->Proxy())) continue;
        Ref<SceneObject> ao = a->Object(), bo = b->Object();
        Ref<SceneObject> abody, bbody;
        if (auto* rb = a->AttachedRigidbody(); rb && rb->Object() != a->Object()) abody = rb->Object();
        if (auto* rb = b->AttachedRigidbody(); rb && rb->Object() != b->Object()) bbody = rb->Object();
        Ref<Collider> ka = a, kb = b;
        if (ao && kb) rt.DeliverTrigger(*ao, e.phase, *kb);
        if (abody && kb) rt.DeliverTrigger(*abody, e.phase, *kb);
        if (bo && ka) rt.DeliverTrigger(*bo, e.phase, *ka);
        if (bbody && ka) rt.DeliverTrigger(*bbody, e.phase, *ka);
    }
}

}  // namespace hp
