/*
 * Keeps the registered character motors in one shared state and derives from them a list of the
 * living ones, each paired with its object, controller and side. Motors come and go through
 * Register and Unregister, while the list changes only in Refresh, so it can lag behind until
 * RefreshIfDue finds it due. List and Find read that snapshot; Get falls back to building an entry
 * on the spot. The sight tests at the end work on single entries through the main camera.
 */
#include "platform/CharacterRegistry.h"

#include <algorithm>

#include "platform/CharacterMotor.h"
#include "platform/Rendering.h"
#include "platform/Time.h"

namespace hp {

namespace {
struct State {
    std::vector<Ref<CharacterMotor>> motors;
    std::vector<CharacterEntry> list;
    bool built = false;
    double builtAt = 0;
};
State& S() {
    static State s;
    return s;
}

// The match is by type name, and the cast relies on that name belonging to a SceneScript.
// Destroyed components still in the list are passed over.
SceneScript* FindController(const SceneObject& obj) {
    for (auto& c : obj.Components())
        if (c && !c->IsDestroyed() && c->TypeName() == "AIController")
            return static_cast<SceneScript*>(c.get());
    return nullptr;
}

CharacterEntry MakeEntry(SceneObject* obj, CharacterMotor* motor) {
    CharacterEntry e;
    e.object = obj;
    e.motor = motor;
    if (obj) e.controller = FindController(*obj);
    // A negative Side leaves the entry's side empty, which sends IsSameSide to its fallback.
    if (motor && motor->Side >= 0) e.side = motor->Side;
    return e;
}
}  // namespace

void CharacterRegistry::Register(CharacterMotor* motor) {
    if (motor) S().motors.emplace_back(motor);
}

void CharacterRegistry::Unregister(CharacterMotor* motor) {
    auto& m = S().motors;
    for (auto it = m.begin(); it != m.end(); ++it)
        if (it->Get() == motor) {
            m.erase(it);
            break;
        }
    // Dead handles go too: a scene that is gone must not hold the next one back.
    std::erase_if(m, [](const Ref<CharacterMotor>& r) { return !r; });
    // With nobody left (the scene went), the next scene's first request rebuilds at once.
    if (m.empty()) S().built = false;
}

void CharacterRegistry::RefreshIfDue() {
    auto& s = S();
    // With builtAt at 12.0, a call at 12.9 keeps the list and one at 13.0 rebuilds it.
    double now = Time::RealtimeSinceStartup();
    // A new run of the clock (a new engine) also counts as due.
    if (!s.built || now - s.builtAt >= 1.0 || now < s.builtAt) Refresh();
}

void CharacterRegistry::Refresh() {
    auto& s = S();
    // Pointers handed out by Find point into this list, so they don't outlive a refresh.
    s.list.clear();
    for (auto& r : s.motors) {
        CharacterMotor* m = r.Get();
        if (!m || !m->IsAlive() || !m->Object()) continue;
        // Register takes the same motor twice without complaint; the list still shows it once.
        bool listed =
            std::any_of(s.list.begin(), s.list.end(), [&](const CharacterEntry& e) { return e.motor == m; });
        if (!listed) s.list.push_back(MakeEntry(m->Object(), m));
    }
    s.built = true;
    s.builtAt = Time::RealtimeSinceStartup();
}

// Null means never built or reset by Unregister, which differs from a built list that is empty.
const std::vector<CharacterEntry>* CharacterRegistry::List() { return S().built ? &S().list : nullptr; }

const CharacterEntry* CharacterRegistry::Find(const SceneObject* obj) {
    if (!obj || !S().built) return nullptr;
    for (auto& e : S().list)
        if (e.object.Get() == obj) return &e;
    return nullptr;
}

// Returns a copy, so the result survives a refresh. An object missing from the list still gets an
// entry, with a null motor if it has none.
CharacterEntry CharacterRegistry::Get(const SceneObject* obj) {
    if (const CharacterEntry* e = Find(obj)) return *e;
    if (!obj) return {};
    auto* o = const_cast<SceneObject*>(obj);
    return MakeEntry(o, o->GetComponent<CharacterMotor>());
}

bool CharacterRegistry::IsSameSide(const CharacterEntry& a, const CharacterEntry& b) {
    // Sides decide only when both are known. Otherwise two characters match if both have a
    // controller or both lack one.
    if (a.side && b.side) return *a.side == *b.side;
    return a.HasController() == b.HasController();
}

const std::vector<Ref<CharacterMotor>>& CharacterRegistry::Motors() { return S().motors; }

Vec3 CharacterEntry::ViewportPoint() const {
    Camera* cam = Camera::Main();
    SceneObject* obj = object.Get();
    if (!cam || !obj) return {};
    return cam->WorldToViewportPoint(obj->Position());
}

bool CharacterEntry::IsInSight(float margin) const {
    if (!Camera::Main() || !object) return false;
    return OnScreen(ViewportPoint(), margin);
}

bool CharacterEntry::OnScreen(Vec3 v, float margin) {
    // (Without a camera or an object the point is (0, 0, 0): not in front.)
    float w = static_cast<float>(Screen::Width()), h = static_cast<float>(Screen::Height());
    // The margin is a share of the height, rescaled for x so it spans equal pixels both ways: 0.1
    // on a 1920 by 1080 screen gives 0.05625, which is 108 pixels on either axis.
    float mx = w > 0 ? margin * h / w : margin;
    return v.z > 0 && v.x >= -mx && v.x <= 1 + mx && v.y >= -margin && v.y <= 1 + margin;
}

}  // namespace hp
