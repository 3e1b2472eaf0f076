// The static Time and Scene API of the scripts, forwarded to the current runtime.
#include "host/scene/Runtime.h"
#include "platform/Scene.h"
#include "platform/Time.h"

namespace hp {
namespace {
// Dereferences the current runtime unchecked, so the functions that call it without a test of
// their own need a runtime to be current.
Runtime& Rt() { return *Runtime::Current(); }
}  // namespace

namespace detail {
// Gives 0 when no runtime is current, so it can be called before one exists or after it has gone.
uint64_t CurrentFrame() {
    auto* r = Runtime::Current();
    return r ? r->FrameCount() : 0;
}
double ScaledNow() { return Runtime::Current() ? Rt().TimeSinceStart() : 0.0; }
double RealNow() { return Runtime::Current() ? Rt().RealTime() : 0.0; }
}  // namespace detail

// Inside a fixed step this gives the fixed delta, so a script can scale movement by DeltaTime in
// either kind of update and still advance by the right amount.
float Time::DeltaTime() { return Rt().InFixedStep() ? Rt().FixedDeltaTime() : Rt().DeltaTime(); }
float Time::UnscaledDeltaTime() { return Rt().UnscaledDeltaTime(); }
float Time::FixedDeltaTime() { return Rt().FixedDeltaTime(); }
double Time::TimeSinceStart() { return Runtime::Current() ? Rt().TimeSinceStart() : 0.0; }
double Time::TimeSinceLevelLoad() { return Rt().TimeSinceLevelLoad(); }
double Time::RealtimeSinceStartup() { return Rt().RealTime(); }
float Time::TimeScale() { return Rt().TimeScale(); }
void Time::SetTimeScale(float s) { Rt().SetTimeScale(s); }
uint64_t Time::FrameCount() { return Rt().FrameCount(); }
bool Time::InFixedStep() { return Rt().InFixedStep(); }

// The walk has no early exit: the `found` test keeps the first match in visiting order, and later
// objects are still visited but skip the other checks.
SceneObject* Scene::FindWithTag(std::string_view tag) {
    SceneObject* found = nullptr;
    Rt().ForEachObject([&](SceneObject& o) {
        if (!found && o.ActiveInHierarchy() && o.CompareTag(tag)) found = &o;
    });
    return found;
}

std::vector<SceneObject*> Scene::FindAllWithTag(std::string_view tag) {
    std::vector<SceneObject*> out;
    Rt().ForEachObject([&](SceneObject& o) {
        if (o.ActiveInHierarchy() && o.CompareTag(tag)) out.push_back(&o);
    });
    return out;
}

// A leading slash means a path from a root object; anything else is compared as a whole with the
// name of each active object, so a slash further in does not make it a path here.
SceneObject* Scene::Find(std::string_view nameOrPath) {
    if (!nameOrPath.empty() && nameOrPath.front() == '/') {
        nameOrPath.remove_prefix(1);
        size_t slash = nameOrPath.find('/');
        std::string_view rootName = nameOrPath.substr(0, slash);
        for (auto* r : Rt().Roots()) {
            if (r->IsDestroyed() || r->Name() != rootName) continue;
            // For "/Dock/Crane/Hook" the root name is "Dock" and the root is asked for
            // "Crane/Hook"; for "/Dock" there is no second slash and the root itself is the
            // candidate.
            SceneObject* o = slash == std::string_view::npos ? r : r->Find(nameOrPath.substr(slash + 1));
            // A miss or an inactive object does not end the search, because another root may have
            // the same name and hold the path.
            if (o && o->ActiveInHierarchy()) return o;
        }
        return nullptr;
    }
    SceneObject* found = nullptr;
    Rt().ForEachObject([&](SceneObject& o) {
        if (!found && o.ActiveInHierarchy() && o.Name() == nameOrPath) found = &o;
    });
    return found;
}

// The verdicts belong to the caller and are passed by reference, so what the index learns about a
// type can serve the next search with the same test.
Component* Scene::FindFirstImpl(KindVerdicts& v, bool (*test)(const Component&)) {
    return Rt().Index().FindFirst(v, test);
}

void Scene::FindAllImpl(KindVerdicts& v, bool (*test)(const Component&), void (*push)(void*, Component*),
                        void* out) {
    Rt().Index().FindAll(v, test, push, out);
}

Component* Scene::FindFirstWhere(bool (*test)(const Component&, const void*), const void* ctx) {
    return Rt().Index().FindFirstWhere(test, ctx);
}

// Null position and rotation tell the runtime that the caller gave no placement; the overload
// below passes the addresses of its own parameters, which are valid only during the call.
SceneObject* Scene::Instantiate(const SceneObject& original, SceneObject* parent) {
    return Rt().Instantiate(original, parent, nullptr, nullptr);
}
SceneObject* Scene::Instantiate(const SceneObject& original, Vec3 position, Quat rotation,
                                SceneObject* parent) {
    return Rt().Instantiate(original, parent, &position, &rotation);
}
SceneObject* Scene::InstantiatePrefab(std::string_view name, Vec3 position, Quat rotation,
                                      SceneObject* parent) {
    return Rt().InstantiatePrefab(name, parent, &position, &rotation);
}
SceneObject* Scene::CreateObject(std::string name, SceneObject* parent) {
    return Rt().CreateObject(std::move(name), parent);
}
void Scene::Destroy(SceneObject* obj, float delay) { Rt().Destroy(obj, delay); }
void Scene::Destroy(Component* comp, float delay) { Rt().Destroy(comp, delay); }
void Scene::DestroyImmediate(SceneObject* obj) { Rt().DestroyImmediate(obj); }
void Scene::DestroyImmediate(Component* comp) { Rt().DestroyImmediate(comp); }
void Scene::DontDestroyOnLoad(SceneObject* obj) { Rt().DontDestroyOnLoad(obj); }
bool Scene::LoadScene(std::string_view name) { return Rt().RequestLoad(name); }
const std::string& Scene::ActiveSceneName() { return Rt().ActiveSceneName(); }
bool Scene::SceneExists(std::string_view name) { return Rt().SceneExists(name); }
// Answers false without a runtime instead of going through Rt, so code that runs during teardown
// can still ask.
bool Scene::Unloading() {
    Runtime* rt = Runtime::Current();
    return rt && rt->Unloading();
}
// Returns a new list without the destroyed roots, which can still be in the runtime's own list.
// Later changes to the roots do not alter the caller's copy.
std::vector<SceneObject*> Scene::Roots() {
    std::vector<SceneObject*> out;
    for (auto* r : Rt().Roots())
        if (!r->IsDestroyed()) out.push_back(r);
    return out;
}

}  // namespace hp
