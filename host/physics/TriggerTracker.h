#pragma once
// Trigger volumes: after each physics step, the colliders each trigger overlaps are gathered
// from the query tree and compared with the step before, giving enter, stay and exit; they go
// to the scripts of both colliders' objects and of their rigid bodies' objects. A pair counts
// only when one side moves (level geometry against level geometry never reports).

#include <cstdint>
#include <vector>

#include "host/physics/TriggerPhase.h"
#include "platform/Math.h"
#include "platform/Ref.h"

namespace hp {

class Collider;
class QueryTree;
class Runtime;
class ShapeContacts;
struct ColliderProxy;

class TriggerTracker {
public:
    // One report for a pair: `a` is the trigger (the one that joined first when both are).
    struct Event {
        Ref<Collider> a, b;
        TriggerPhase phase;
    };

    // `moving`: the world's colliders that move (a pair needs one of them).
    TriggerTracker(QueryTree& tree, const ShapeContacts& contacts, const std::vector<ColliderProxy*>& moving)
        : _tree(tree), _contacts(contacts), _moving(moving) {}

    // A trigger collider joined or left the world.
    void Watch(ColliderProxy& trigger);
    void Unwatch(ColliderProxy& trigger);
    // A collider leaves the world: its pairs go, and their exits are added to `exits` (to be
    // delivered once the collider is gone) unless `report` is false (the scene is going).
    void Leave(const ColliderProxy& p, bool report, std::vector<Event>& exits);
    // After a step: finds the overlaps and delivers what changed, in pair order.
    void Update(Runtime& rt);
    // Hands each report to the scripts concerned; handlers may add, remove or move colliders.
    static void Deliver(Runtime& rt, const std::vector<Event>& events);

private:
    struct Pair {
        ColliderProxy* a;  // the trigger (the earlier one when both are)
        ColliderProxy* b;
        uint64_t ka, kb;
        bool operator<(const Pair& o) const { return ka != o.ka ? ka < o.ka : kb < o.kb; }
    };
    // A shape test made in the step before: its answer holds while neither collider changed.
    struct Tested {
        uint64_t ka, kb;  // the pair's orders
        uint64_t sa, sb;  // their stamps then
        bool overlaps;
        bool operator<(const Tested& o) const { return ka != o.ka ? ka < o.ka : kb < o.kb; }
    };
    void Gather();
    // Whether trigger T and C make a pair this step; adds it.
    void Visit(ColliderProxy& T, ColliderProxy& C);
    bool Overlaps(ColliderProxy& t, ColliderProxy& c);

    QueryTree& _tree;
    const ShapeContacts& _contacts;
    const std::vector<ColliderProxy*>& _moving;
    std::vector<ColliderProxy*> _still;  // this step's triggers that stay put
    struct Box {
        Vec3 lo, hi;
    };
    std::vector<Box> _stillBoxes;  // their bounds, side by side for the look at every pair
    std::vector<ColliderProxy*> _triggers;
    std::vector<Pair> _pairs, _newPairs;
    std::vector<Tested> _tested, _newTested;  // sorted by pair
    std::vector<Event> _events;
};

}  // namespace hp
