/*
 * Keeps components in one sorted group per concrete type, so a search tests a type once and then
 * walks just the groups that pass. Add files a component under its kind number. Removed merely
 * marks the group, and Sweep erases the destroyed entries later; until then searches skip them
 * through Live. Sweep must run before the memory of destroyed components is freed, since the
 * entries are plain pointers.
 */
#include "host/scene/ComponentIndex.h"

#include <algorithm>
#include <mutex>
#include <typeindex>
#include <unordered_map>

#include "host/HostAccess.h"
#include "platform/Scene.h"
#include "platform/SceneScript.h"

namespace hp {

namespace {

// Kind numbers are the same in every runtime of the process, so the verdicts a search type has
// learnt stay true across scene loads and runtimes.
uint32_t KindNumber(const Component& c) {
    static std::mutex m;
    static std::unordered_map<std::type_index, uint32_t> numbers;
    std::lock_guard<std::mutex> lock(m);
    auto [it, added] = numbers.try_emplace(std::type_index(typeid(c)), 0);
    // The size already counts the new entry, so the first type gets 1, the next 2. Zero is never
    // given out and can mean "not numbered yet" in Add and Removed.
    if (added) it->second = static_cast<uint32_t>(numbers.size());
    return it->second;
}

bool Live(const Component* c) { return !c->IsDestroyed() && c->Object()->ActiveInHierarchy(); }

}  // namespace

void ComponentIndex::Add(Component& c) {
    uint32_t& kind = HostAccess::Kind(c);
    if (!kind) kind = KindNumber(c);
    if (kind >= _groups.size()) _groups.resize(kind + 1);
    Group& g = _groups[kind];
    // An empty group may be new or may have been emptied by Sweep. In the second case its kind is
    // already listed, and listing it twice would make FindAll return its components twice.
    if (g.entries.empty() && std::find(_kinds.begin(), _kinds.end(), kind) == _kinds.end())
        _kinds.push_back(kind);
    // Sorted by object first: a component added late to object 5 gets, say, (5, 12) and goes
    // before an existing (9, 7).
    const Entry e{HostAccess::Order(*c.Object()), ++_order, &c};
    // Mostly an append; a component added later to an older object goes in its object's place.
    if (g.entries.empty() || g.entries.back() < e)
        g.entries.push_back(e);
    else
        g.entries.insert(std::upper_bound(g.entries.begin(), g.entries.end(), e), e);
}

void ComponentIndex::Removed(const Component& c) {
    const uint32_t kind = HostAccess::Kind(c);
    if (kind && kind < _groups.size()) {
        _groups[kind].dirty = true;
        _dirty = true;
    }
}

void ComponentIndex::Sweep() {
    if (!_dirty) return;
    _dirty = false;
    for (Group& g : _groups) {
        if (!g.dirty) continue;
        g.dirty = false;
        // This reads the component through its pointer, so the destroyed object must still be in
        // memory.
        std::erase_if(g.entries, [](const Entry& e) { return e.c->IsDestroyed(); });
    }
}

size_t ComponentIndex::Size() const {
    size_t n = 0;
    for (const Group& g : _groups) n += g.entries.size();
    return n;
}

const ComponentIndex::Entry* ComponentIndex::FirstLive(const Group& g) const {
    for (const Entry& e : g.entries)
        if (Live(e.c)) return &e;
    return nullptr;
}

template <class Visit>
void ComponentIndex::ForMatching(KindVerdicts& v, bool (*test)(const Component&), Visit&& visit) {
    for (uint32_t kind : _kinds) {
        const Group& g = _groups[kind];
        if (g.entries.empty()) continue;
        // Entries of a group share one concrete type, so the first can answer for all, even if it
        // is inactive or marked destroyed.
        if (detail::KindMatches(v, kind, *g.entries.front().c, test)) visit(g);
    }
}

Component* ComponentIndex::FindFirst(KindVerdicts& v, bool (*test)(const Component&)) {
    const Entry* best = nullptr;
    ForMatching(v, test, [&](const Group& g) {
        const Entry* e = FirstLive(g);
        // The first live entry of a group is its earliest, so comparing one per group finds the
        // earliest in the scene.
        if (e && (!best || *e < *best)) best = e;
    });
    return best ? best->c : nullptr;
}

void ComponentIndex::FindAll(KindVerdicts& v, bool (*test)(const Component&), void (*push)(void*, Component*),
                             void* out) {
    _scratch.clear();
    int groups = 0;
    ForMatching(v, test, [&](const Group& g) {
        ++groups;
        for (const Entry& e : g.entries)
            if (Live(e.c)) _scratch.push_back(e);
    });
    // Several types of the kind: back into the order of the scene's objects.
    if (groups > 1) std::sort(_scratch.begin(), _scratch.end());
    for (const Entry& e : _scratch) push(out, e.c);
}

Component* ComponentIndex::FindFirstWhere(bool (*test)(const Component&, const void*), const void* ctx) {
    const Entry* best = nullptr;
    for (uint32_t kind : _kinds) {
        const Group& g = _groups[kind];
        // The test runs again for each non-empty group on every call, as no verdicts are kept
        // here.
        if (g.entries.empty() || !test(*g.entries.front().c, ctx)) continue;
        const Entry* e = FirstLive(g);
        if (e && (!best || *e < *best)) best = e;
    }
    return best ? best->c : nullptr;
}

}  // namespace hp
