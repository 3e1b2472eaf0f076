#pragma once
// The scene's components grouped by their concrete type, so a search for the scripts of a kind
// looks only at the groups of that kind instead of casting every component of the scene.
// Within a group the components keep the order a walk of the scene would meet them in: objects
// in creation order, then the object's own components in the order they were attached.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hp {

class Component;
class SceneObject;
struct KindVerdicts;

class ComponentIndex {
public:
    // A component just put on an object the runtime owns (at the end of its object's list).
    void Add(Component& c);
    // A component just destroyed: its group is cleaned at the next Sweep.
    void Removed(const Component& c);
    // Takes out the destroyed components before their memory goes.
    void Sweep();
    // The object's place in the walk order; objects are numbered as the runtime creates them.
    uint64_t NextObjectOrder() { return ++_objectOrder; }

    // First live component (not destroyed, on an active object) whose type passes `test`.
    Component* FindFirst(KindVerdicts& v, bool (*test)(const Component&));
    // Every live one, in walk order, handed to `push`.
    void FindAll(KindVerdicts& v, bool (*test)(const Component&), void (*push)(void*, Component*), void* out);
    // The same with a test that is not cached (it must give the same answer for every component of
    // one concrete type).
    Component* FindFirstWhere(bool (*test)(const Component&, const void*), const void* ctx);

    size_t Size() const;

private:
    struct Entry {
        uint64_t objectOrder;
        uint64_t order;  // attachment order, which is the order within an object
        Component* c;
        bool operator<(const Entry& o) const {
            return objectOrder != o.objectOrder ? objectOrder < o.objectOrder : order < o.order;
        }
    };
    struct Group {
        std::vector<Entry> entries;
        bool dirty = false;
    };
    template <class Visit>
    void ForMatching(KindVerdicts& v, bool (*test)(const Component&), Visit&& visit);
    const Entry* FirstLive(const Group& g) const;

    std::vector<Group> _groups;    // by kind number
    std::vector<uint32_t> _kinds;  // kinds with a group that has ever held a component
    std::vector<Entry> _scratch;
    uint64_t _objectOrder = 0;
    uint64_t _order = 0;
    bool _dirty = false;
};

}  // namespace hp
