#pragma once
// The living characters of the scene in a stable order. Motors join the motor list when they
// are enabled and leave it when disabled (an AI fighter also registers its own motor; a motor
// listed twice still makes one entry). The list is rebuilt from the motor list, keeping only
// the living, when a script asks for a refresh and a second of real time has passed since the
// last rebuild, so every walk of the list in between reads the same entries.
//
// Sides: two entries are on the same side when both carry a side number and the numbers are
// equal; when either has none, exactly when both or neither have an AIController.

#include <optional>
#include <vector>

#include "platform/Math.h"
#include "platform/Ref.h"
#include "platform/SceneObject.h"
#include "platform/SceneScript.h"

namespace hp {

class CharacterMotor;

struct CharacterEntry {
    Ref<SceneObject> object;
    Ref<CharacterMotor> motor;
    Ref<SceneScript> controller;  // the object's "AIController" script, or none
    std::optional<int> side;

    SceneObject* Object() const { return object.Get(); }
    CharacterMotor* Motor() const { return motor.Get(); }
    bool HasController() const { return controller.Get() != nullptr; }
    // The controller as the game's own type (none when absent or of another type).
    template <class T>
    T* Controller() const {
        return dynamic_cast<T*>(controller.Get());
    }
    // The main camera's projection of the position: x, y 0..1 from the bottom left, z the depth
    // in front of the camera; (0, 0, 0) with no main camera or no object.
    Vec3 ViewportPoint() const;
    // On screen within a margin m (a share of the screen height): depth > 0,
    // x within [−m·H/W, 1 + m·H/W] and y within [−m, 1 + m]. False with no camera or object.
    bool IsInSight(float margin) const;
    // The same test for a viewport point already worked out (ViewportPoint's).
    static bool OnScreen(Vec3 viewport, float margin);
};

class CharacterRegistry {
public:
    CharacterRegistry() = delete;

    static void Register(CharacterMotor* motor);
    // Removes one listing of the motor.
    static void Unregister(CharacterMotor* motor);

    // Rebuilds the list if it was never built, the motor list emptied since, or a second of
    // real time has passed since the last rebuild.
    static void RefreshIfDue();
    // Rebuilds now.
    static void Refresh();

    // The list as last built; none before the first refresh.
    static const std::vector<CharacterEntry>* List();
    // The list's entry of an object, or an entry made for it (its controller, its motor's side)
    // when it is not listed; a null object gives an empty entry.
    static CharacterEntry Get(const SceneObject* obj);
    // The listed entry of an object, or none.
    static const CharacterEntry* Find(const SceneObject* obj);

    static bool IsSameSide(const CharacterEntry& a, const CharacterEntry& b);

    // The motors as registered, in order (listings repeat when registered twice).
    static const std::vector<Ref<CharacterMotor>>& Motors();
};

}  // namespace hp
