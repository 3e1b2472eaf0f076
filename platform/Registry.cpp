/*
 * Finds registered types by name or C++ type and makes components from them. Field and operation
 * lookups start at the type itself and climb its bases through the registry, so a derived type's
 * entry hides a base's of the same name.
 */
#include "platform/Registry.h"

#include "platform/SceneScript.h"

namespace hp {

Registry& Registry::Get() {
    // Built on first use, because registrations run during static initialisation, in no fixed
    // order between source files.
    static Registry r;
    return r;
}

const TypeInfo* Registry::Find(std::string_view name) const {
    auto it = _byName.find(name);
    return it == _byName.end() ? nullptr : it->second;
}

const TypeInfo* Registry::Find(std::type_index t) const {
    auto it = _byType.find(t);
    return it == _byType.end() ? nullptr : it->second;
}

std::unique_ptr<Component> Registry::Create(const TypeInfo& t) const {
    if (!t.create) return nullptr;
    auto c = t.create();
    if (c && c->_isScript) c->_hooks = t.hooks;
    // A mark on the type or a base is enough; the walk stops at the first.
    for (const TypeInfo* b = &t; c && b && !c->_aiTimed; b = b->Base()) c->_aiTimed = b->aiTime;
    return c;
}

const TypeInfo* TypeInfo::Base() const {
    // void stands for no base; an unregistered base also gives null and ends the walk.
    if (baseType == std::type_index(typeid(void))) return nullptr;
    return Registry::Get().Find(baseType);
}

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
    for (const TypeInfo* t = this; t; t = t->Base())
        for (auto& f : t->fields)
            if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* TypeInfo::FindOp(std::string_view n) const {
    for (const TypeInfo* t = this; t; t = t->Base())
        for (auto& o : t->ops)
            if (o.name == n) return &o;
    return nullptr;
}

Component* FieldCodecs::ResolveComponent(const FieldValue& v, const std::type_info&,
                                         bool (*isA)(Component*)) {
    if (!v.target) return nullptr;
    for (auto& c : v.target->Components()) {
        if (c->IsDestroyed() || !isA(c.get())) continue;
        // A given type name must match exactly, so a component of a derived type is passed over.
        if (!v.componentType.empty() && c->TypeName() != v.componentType) continue;
        return c.get();
    }
    return nullptr;
}

}  // namespace hp
