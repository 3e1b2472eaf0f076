/*
 * Keeps a tree of scene objects: parent and child links, world transforms cached beside the local
 * ones, inherited active state and attached components. Setters change the local values and push
 * the result down through the children, so reading a world value needs no walk up the tree.
 * Registered objects also report changes of activity, root status and components to the runtime,
 * while others settle their active state themselves.
 */
#include "platform/SceneObject.h"

#include "host/scene/Runtime.h"
#include "platform/Registry.h"
#include "platform/SceneScript.h"

namespace hp {

SceneObject::SceneObject(std::string name) : _name(std::move(name)) {}

SceneObject::~SceneObject() = default;

bool SceneObject::IsLiveComponent(const Component* c) { return !c->_destroyed; }

bool SceneObject::IsLiveComponentOf(const Component* c, KindVerdicts& v, bool (*test)(const Component&)) {
    return !c->_destroyed && detail::KindMatches(v, c->_kind, *c, test);
}

// A one-entry cache: repeating the last query on an unchanged component list costs no scan. A miss
// is kept too, as a null _lookupFound, until the stamp moves.
Component* SceneObject::FirstComponent(KindVerdicts& v, bool (*test)(const Component&)) const {
    // Still the answer while nothing joined: the components before it cannot start to match, and
    // a destroyed one is looked for again.
    if (_lookupKind == &v && _lookupStamp == _componentStamp && (!_lookupFound || !_lookupFound->_destroyed))
        return _lookupFound;
    Component* found = nullptr;
    for (auto& c : _components)
        if (IsLiveComponentOf(c.get(), v, test)) {
            found = c.get();
            break;
        }
    _lookupKind = &v;
    _lookupFound = found;
    _lookupStamp = _componentStamp;
    return found;
}

void SceneObject::SetActive(bool active) {
    if (_activeSelf == active) return;
    _activeSelf = active;
    if (_registered) {
        if (auto* rt = Runtime::Current()) rt->OnActiveChanged(this);
    } else {
        RecomputeActive(_parent ? _parent->_activeInHierarchy : true);
    }
}

// A child whose own flag is true still becomes inactive under an inactive parent, and hands that
// down in turn.
void SceneObject::RecomputeActive(bool parentActive) {
    _activeInHierarchy = parentActive && _activeSelf;
    for (auto* c : _children) c->RecomputeActive(_activeInHierarchy);
}

SceneObject* SceneObject::Root() {
    SceneObject* o = this;
    while (o->_parent) o = o->_parent;
    return o;
}

// Takes one part at a time: "../Door/Handle" goes to the parent, its child Door, then Handle. An
// empty path gives this object, and a step that finds nothing gives null. A leading slash is just
// an empty part, so "/A" looks for a child A of this object.
SceneObject* SceneObject::Find(std::string_view path) const {
    const SceneObject* cur = this;
    while (!path.empty() && cur) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const SceneObject* next = nullptr;
        if (part == "..") {
            next = cur->_parent;
        } else if (part.empty() || part == ".") {
            next = cur;
        } else {
            for (auto* c : cur->_children)
                if (!c->_destroyed && c->_name == part) {
                    next = c;
                    break;
                }
        }
        cur = next;
        // Without this stop, npos + 1 would wrap to 0 and the last part would be looked up again.
        if (slash == std::string_view::npos) break;
        path = path.substr(slash + 1);
    }
    return const_cast<SceneObject*>(cur);
}

// The walk begins at the object itself, so it counts as its own child. A null ancestor gives
// false.
bool SceneObject::IsChildOf(const SceneObject* ancestor) const {
    for (const SceneObject* o = this; o; o = o->_parent)
        if (o == ancestor) return true;
    return false;
}

std::string SceneObject::Path() const {
    if (!_parent) return "/" + _name;
    return _parent->Path() + "/" + _name;
}

void SceneObject::SetParent(SceneObject* parent, bool worldPositionStays) {
    // Moving an object under itself or a descendant would close a loop, and Root, Path and
    // UpdateWorld would never end.
    if (parent == _parent || parent == this || (parent && parent->IsChildOf(this))) return;
    // Read before relinking, then turned into local values under the new parent. The local scale
    // is left alone, so the world scale can change even when position and rotation stay.
    Vec3 wp = _worldPos;
    Quat wr = _worldRot;
    Runtime* rt = _registered ? Runtime::Current() : nullptr;
    if (_parent) {
        auto& sib = _parent->_children;
        std::erase(sib, this);
    } else if (rt) {
        rt->RemoveRoot(this);
    }
    _parent = parent;
    if (_parent)
        _parent->_children.push_back(this);
    else if (rt)
        rt->AddRoot(this);
    if (worldPositionStays) {
        SetLocalFromWorld(wp, wr);
    } else {
        UpdateWorld();
    }
    if (rt) {
        rt->OnActiveChanged(this);
    } else {
        RecomputeActive(_parent ? _parent->_activeInHierarchy : true);
    }
}

// Works from the parent's cached world values, so those must be current on entry; children follow
// last for the same reason. With an unrotated parent at x 10 and world scale 2, local x 3 gives
// world x 16.
void SceneObject::UpdateWorld() {
    if (_parent) {
        _worldRot = (_parent->_worldRot * _localRot).Normalized();
        _worldScale = Vec3::Scale(_parent->_worldScale, _localScale);
        _worldPos = _parent->TransformPoint(_localPos);
    } else {
        _worldRot = _localRot;
        _worldScale = _localScale;
        _worldPos = _localPos;
    }
    ++_transformVersion;
    ++s_moves;
    if (_stillColliders) ++s_stillMoves;
    // The flag keeps an object that moves repeatedly from being logged again while it is set.
    if (_movers && !_inMoveLog) {
        _inMoveLog = true;
        s_moveLog.push_back(this);
    }
    for (auto* c : _children) c->UpdateWorld();
}

void SceneObject::SetLocalFromWorld(Vec3 p, Quat q) {
    if (_parent) {
        _localPos = _parent->InverseTransformPoint(p);
        _localRot = (_parent->_worldRot.Inverse() * q).Normalized();
    } else {
        _localPos = p;
        _localRot = q;
    }
    UpdateWorld();
}

void SceneObject::SetPosition(Vec3 p) { SetLocalFromWorld(p, _worldRot); }
void SceneObject::SetRotation(Quat q) { SetLocalFromWorld(_worldPos, q.Normalized()); }
void SceneObject::SetPositionAndRotation(Vec3 p, Quat q) { SetLocalFromWorld(p, q.Normalized()); }
void SceneObject::SetLocalPosition(Vec3 p) {
    _localPos = p;
    UpdateWorld();
}
void SceneObject::SetLocalRotation(Quat q) {
    _localRot = q.Normalized();
    UpdateWorld();
}
void SceneObject::SetLocalScale(Vec3 s) {
    _localScale = s;
    UpdateWorld();
}

Vec3 SceneObject::TransformPoint(Vec3 local) const {
    return _worldPos + _worldRot * Vec3::Scale(local, _worldScale);
}

Vec3 SceneObject::InverseTransformPoint(Vec3 world) const {
    Vec3 v = _worldRot.Inverse() * (world - _worldPos);
    // A flattened axis has no inverse, so its coordinate becomes 0 instead of infinity. With scale
    // 2, an offset of 6 gives 3.
    auto inv = [](float s) { return std::fabs(s) > 1e-12f ? 1.0f / s : 0.0f; };
    return {v.x * inv(_worldScale.x), v.y * inv(_worldScale.y), v.z * inv(_worldScale.z)};
}

void SceneObject::LookAt(Vec3 target, Vec3 up) {
    Vec3 d = target - _worldPos;
    // A target closer than about 1e-6 gives no usable direction, so the rotation stays.
    if (d.SqrMagnitude() < 1e-12f) return;
    SetRotation(Quat::LookRotation(d, up));
}

void SceneObject::Rotate(Vec3 euler, bool worldSpace) {
    Quat r = Quat::Euler(euler);
    // Multiplying on the left turns about the world's axes, on the right about the object's own.
    if (worldSpace)
        SetRotation(r * _worldRot);
    else
        SetLocalRotation(_localRot * r);
}

void SceneObject::Translate(Vec3 d, bool worldSpace) {
    SetPosition(_worldPos + (worldSpace ? d : _worldRot * d));
}

Component* SceneObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->_object = this;
    if (!raw->_type) raw->_type = Registry::Get().Find(std::type_index(typeid(*raw)));
    // The flag is inherited: the walk up the base types ends at the first one that sets it.
    for (const TypeInfo* t = raw->_type; t && !raw->_aiTimed; t = t->Base()) raw->_aiTimed = t->aiTime;
    _components.push_back(std::move(c));
    // Outdates the answer kept by FirstComponent, which may be a miss that the new component would
    // turn into a match.
    ++_componentStamp;
    ++s_componentEdits;
    if (_registered)
        if (auto* rt = Runtime::Current()) rt->OnAttached(raw);
    return raw;
}

void SceneObject::SendMessage(std::string_view name, const Arg& arg) {
    if (auto* rt = Runtime::Current()) rt->SendMessage(*this, name, arg);
}

}  // namespace hp
