#pragma once
// The host's records on platform objects, which game code neither sees nor changes: the life of
// scene objects and components as the runtime and the scene loader keep it, a collider's and a
// body's place in the physics world, a walker's slot in the navigation crowd, and an ad's state
// as the ad service keeps it. Platform classes name only this class as a friend; the host reaches
// their records through it (reads that have a public getter use the getter), and game code has no
// way to include it.

#include <memory>
#include <type_traits>

#include "platform/Ads.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"
#include "platform/SceneScript.h"

namespace hp {

class HostAccess {
public:
    // Scene objects (O: SceneObject) and components (O: Component or a script), const or not.
    template <class O>
    static auto& ActiveSelf(O& o) {
        return o._activeSelf;
    }
    template <class O>
    static auto& ActiveInHierarchy(O& o) {
        return o._activeInHierarchy;
    }
    template <class O>
    static auto& SurvivesLoad(O& o) {
        return o._survivesLoad;
    }
    template <class O>
    static auto& Destroyed(O& o) {
        return o._destroyed;
    }
    template <class O>
    static auto& PendingDestroy(O& o) {
        return o._pendingDestroy;
    }
    template <class O>
    static auto& Registered(O& o) {
        return o._registered;
    }
    template <class O>
    static auto& Parent(O& o) {
        return o._parent;
    }
    template <class O>
    static auto& Children(O& o) {
        return o._children;
    }
    // Callers may add or drop components: what GetComponent kept is forgotten.
    template <class O>
    static auto& Components(O& o) {
        if constexpr (!std::is_const_v<O>) {
            ++o._componentStamp;
            ++SceneObject::s_componentEdits;
        }
        return o._components;
    }
    template <class O>
    static auto& Name(O& o) {
        return o._name;
    }
    template <class O>
    static auto& Tag(O& o) {
        return o._tag;
    }
    template <class O>
    static auto& Layer(O& o) {
        return o._layer;
    }
    template <class O>
    static auto& LocalPos(O& o) {
        return o._localPos;
    }
    template <class O>
    static auto& LocalRot(O& o) {
        return o._localRot;
    }
    template <class O>
    static auto& LocalScale(O& o) {
        return o._localScale;
    }
    template <class O>
    static auto& Object(O& o) {
        return o._object;
    }
    template <class O>
    static auto& Type(O& o) {
        return o._type;
    }
    template <class O>
    static auto& Enabled(O& o) {
        return o._enabled;
    }
    template <class O>
    static auto& Awake(O& o) {
        return o._awake;
    }
    template <class O>
    static auto& EnabledCalled(O& o) {
        return o._enabledCalled;
    }
    template <class O>
    static auto& PendingRemove(O& o) {
        return o._pendingRemove;
    }
    template <class O>
    static auto& Started(O& o) {
        return o._started;
    }
    template <class O>
    static auto& IsScript(O& o) {
        return o._isScript;
    }
    template <class O>
    static auto& Hooks(O& o) {
        return o._hooks;
    }
    template <class O>
    static auto& RoutineCount(O& o) {
        return o._routineCount;
    }
    template <class O>
    static auto& AiTimed(O& o) {
        return o._aiTimed;
    }
    template <class O>
    static auto& Kind(O& o) {
        return o._kind;
    }
    template <class O>
    static auto& Order(O& o) {
        return o._order;
    }
    static void UpdateWorld(SceneObject& o) { o.UpdateWorld(); }
    // What the physics world notes on objects to find what moved (see SceneObject).
    static uint32_t& StillColliders(SceneObject& o) { return o._stillColliders; }
    static void*& Movers(SceneObject& o) { return o._movers; }
    static bool& InMoveLog(SceneObject& o) { return o._inMoveLog; }
    static uint64_t StillMoveCount() { return SceneObject::s_stillMoves; }
    static std::vector<SceneObject*>& MoveLog() { return SceneObject::s_moveLog; }
    // Handles to it read as none from now on.
    static void Kill(Lived& l) { l.Kill(); }

    static void SetProxy(Collider& c, ColliderProxy* p) { c._proxy = p; }
    static void SetProxy(Rigidbody& b, BodyProxy* p) { b._proxy = p; }
    // A handle set to p given p's life block (p->Life()), without reading p.
    template <class T>
    static void Adopt(Ref<T>& r, T* p, LifeBlock* life) {
        r.Adopt(p, life);
    }
    static void SetCrowdIndex(NavMeshAgent& a, int i) { a._crowdIndex = i; }

    static void MarkShown(FullScreenAd& ad) { ad._shown = true; }
    static void MarkDestroyed(FullScreenAd& ad) { ad._destroyed = true; }
    static void RaiseLoaded(AdLoader& loader, std::shared_ptr<FullScreenAd> ad) {
        loader.RaiseLoaded(std::move(ad));
    }
};

}  // namespace hp
