/*
 * Finds components by registered type name or by an operation they offer, and runs operations by
 * name. The searches by type rely on IsA, which climbs the chain of registered bases, so a base's
 * name also matches its derived types. A failed FindFirstWithOp can go straight into Call, which
 * answers null with false.
 */
#include "NewScripts/ScriptLookup.h"

#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/SceneScript.h"

namespace hp {

bool ScriptLookup::IsA(const Component& c, std::string_view typeName) {
    for (const TypeInfo* t = c.Type(); t; t = t->Base())
        if (t->name == typeName) return true;
    return false;
}

Component* ScriptLookup::FindFirst(std::string_view typeName) {
    for (Component* c : Scene::FindAll<Component>())
        if (IsA(*c, typeName)) return c;
    return nullptr;
}

std::vector<Component*> ScriptLookup::FindAll(std::string_view typeName) {
    std::vector<Component*> out;
    for (Component* c : Scene::FindAll<Component>())
        if (IsA(*c, typeName)) out.push_back(c);
    return out;
}

Component* ScriptLookup::FindFirstWithOp(std::string_view op) {
    for (Component* c : Scene::FindAll<Component>())
        if (c->Type() && c->Type()->FindOp(op)) return c;
    return nullptr;
}

// This walks the object's own list, not the scene's, so it has to skip destroyed components
// itself.
Component* ScriptLookup::On(const SceneObject& obj, std::string_view typeName) {
    for (auto& c : obj.Components())
        if (!c->IsDestroyed() && IsA(*c, typeName)) return c.get();
    return nullptr;
}

bool ScriptLookup::Call(Component* c, std::string_view op, const Arg& arg) {
    if (!c || !c->Type()) return false;
    const OpInfo* info = c->Type()->FindOp(op);
    if (!info) return false;
    if (info->call) {
        info->call(*c, arg);
    } else if (info->routine) {
        // StartRoutine belongs to SceneScript, so a routine operation on another kind of component
        // is refused.
        auto* s = dynamic_cast<SceneScript*>(c);
        if (!s) return false;
        s->StartRoutine(op, arg);
    }
    return true;
}

}  // namespace hp
