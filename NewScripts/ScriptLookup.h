#pragma once
// Reaching scripts of other parts of the game by their registered name (the orbit camera, the
// mini-map, the audio manager, the rifle pick-up, ...), so a save point or a menu can call them
// when the scene holds them without depending on their classes.

#include <string_view>
#include <vector>

#include "platform/SceneObject.h"

namespace hp {

class Component;

class ScriptLookup {
public:
    // Whether the component's registered type, or one of its registered bases, has the name.
    static bool IsA(const Component& c, std::string_view typeName);
    // The first live (enabled, on an active object) component of the type in the scene; none.
    static Component* FindFirst(std::string_view typeName);
    static std::vector<Component*> FindAll(std::string_view typeName);
    // The first live component whose type offers the named operation; none. For scripts known by
    // what they do (the orbit camera's first angle, the mini-map's next sector, ...).
    static Component* FindFirstWithOp(std::string_view op);
    // The first component of the type on `obj` (enabled or not); none.
    static Component* On(const SceneObject& obj, std::string_view typeName);
    // Calls the named operation of `c` (a routine operation is started on it); false when `c`
    // is none or has no such operation.
    static bool Call(Component* c, std::string_view op, const Arg& arg = {});
};

}  // namespace hp
