#pragma once
// The active scene as the scripts see it: finding, copying and destroying objects, and loading scenes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ComponentKind.h"
#include "platform/SceneObject.h"

namespace hp {

class Component;

struct Scene {
    // First active object with the tag; none when there is none.
    static SceneObject* FindWithTag(std::string_view tag);
    static std::vector<SceneObject*> FindAllWithTag(std::string_view tag);
    // First active object with the name (or a "/A/B" path from the scene root).
    static SceneObject* Find(std::string_view nameOrPath);

    // First and all live components of a kind: not destroyed and on an active object (a disabled
    // script counts, as it can be enabled again), in the order of the scene's objects. The scene
    // keeps its components grouped by type, so a search looks only at those of the kind.
    template <class T>
    static T* FindFirst() {
        Component* c = FindFirstImpl(detail::VerdictsFor<T>(), &detail::IsKind<T>);
        return c ? detail::CastTo<T>(c) : nullptr;
    }
    // Fills `out` (cleared first): no allocation once the buffer has grown.
    template <class T>
    static void FindAll(std::vector<T*>& out) {
        out.clear();
        FindAllImpl(
            detail::VerdictsFor<T>(), &detail::IsKind<T>,
            +[](void* o, Component* c) { static_cast<std::vector<T*>*>(o)->push_back(detail::CastTo<T>(c)); },
            &out);
    }
    template <class T>
    static std::vector<T*> FindAll() {
        std::vector<T*> out;
        FindAll(out);
        return out;
    }
    // First live component for which `test` holds; the test must answer alike for every component
    // of one concrete type (a question about its registered type, say).
    static Component* FindFirstWhere(bool (*test)(const Component&, const void* ctx), const void* ctx);

    // Copies a template (a prefab root or any scene object); the copy keeps its active flag.
    static SceneObject* Instantiate(const SceneObject& original, SceneObject* parent = nullptr);
    static SceneObject* Instantiate(const SceneObject& original, Vec3 position, Quat rotation,
                                    SceneObject* parent = nullptr);
    // Instantiates content/prefabs/NAME.json; none (with a log line) when it cannot be loaded.
    static SceneObject* InstantiatePrefab(std::string_view name, Vec3 position, Quat rotation,
                                          SceneObject* parent = nullptr);
    // Creates an empty active object at the scene root.
    static SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);

    // Destroy at the end of this frame, after `delay` seconds of scaled time, or at once.
    static void Destroy(SceneObject* obj, float delay = 0.0f);
    static void Destroy(Component* comp, float delay = 0.0f);
    static void DestroyImmediate(SceneObject* obj);
    static void DestroyImmediate(Component* comp);
    // The object (a root, or its root) stays when the next scene replaces this one.
    static void DontDestroyOnLoad(SceneObject* obj);

    // Replaces the scene at the end of the frame. An unknown name is refused with a log line
    // and the current scene stays; returns whether the load was accepted.
    static bool LoadScene(std::string_view name);
    static const std::string& ActiveSceneName();
    static bool SceneExists(std::string_view name);
    // True while the scene's objects are being destroyed (a load replacing it, or the end of
    // the run): their disable and destroy hooks run then.
    static bool Unloading();

    // Roots of the active scene (and surviving objects), in creation order.
    static std::vector<SceneObject*> Roots();

private:
    static Component* FindFirstImpl(KindVerdicts& v, bool (*test)(const Component&));
    static void FindAllImpl(KindVerdicts& v, bool (*test)(const Component&), void (*push)(void*, Component*),
                            void* out);
};

}  // namespace hp
