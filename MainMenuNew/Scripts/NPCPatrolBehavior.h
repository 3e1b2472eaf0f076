#pragma once
// A passer-by of the menu street: walks an endless circuit of waypoints on the navigation mesh,
// stands at each for a while, plays the point's animations (a dance, a sneeze, an argument),
// fires the point's callbacks, and walks or runs on to the next one.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Animator.h"
#include "platform/EventBinding.h"
#include "platform/Navigation.h"
#include "platform/Ref.h"
#include "platform/Registry.h"
#include "platform/Routine.h"
#include "platform/SceneScript.h"

namespace hp {

class NPCPatrolBehavior : public SceneScript {
public:
    enum class NPCActionType : int32_t { None = 0, Dance = 1, Sneeze = 2, Argue = 3 };

    struct NPCAction {
        NPCActionType type = NPCActionType::None;
        // The animation trigger to fire, and the tag its animation states carry.
        std::string triggerName = "Dance";
    };

    struct WaypointData {
        Ref<SceneObject> point;
        float waitTime = 2.0f;  // seconds of game time at the point before its actions
        bool runAfterThisPoint = false;
        std::vector<NPCAction> actions;
        EventBinding OnPoint;  // fired when the passer-by leaves the point
    };

    std::vector<WaypointData> waypoints;
    float walkSpeed = 1.5f;
    float runSpeed = 3.5f;
    std::string speedParam = "Speed";
    bool runToFirstPoint = false;
    Ref<Animator> animator;
    Ref<NavMeshAgent> agent;
    int32_t currentIndex = 0;
    // Seconds of game time an action's animation may take to begin, and again to end, before the
    // passer-by gives up on it and goes on (an animation set without that tag would hold it for good).
    float actionTimeout = 10.0f;

    Routine WaypointRoutine();

    void Awake() override;
    void Start() override;

private:
    // One frame of the arrival wait: the speed parameter follows the walk; false once arrived (the
    // path reset and the parameter 0).
    bool StillOnTheWay();
    bool InTaggedState(const std::string& tag) const;
    void SetSpeed(float v);
    Vec3 PointPosition(const WaypointData& w) const;
};

template <>
struct EnumNames<NPCPatrolBehavior::NPCActionType> {
    static std::vector<std::string_view> names() { return {"None", "Dance", "Sneeze", "Argue"}; }
};
template <>
struct StructFields<NPCPatrolBehavior::NPCAction> {
    static void Describe(StructBuilder<NPCPatrolBehavior::NPCAction>& b) {
        b.Field("type", &NPCPatrolBehavior::NPCAction::type)
            .Field("triggerName", &NPCPatrolBehavior::NPCAction::triggerName);
    }
};
template <>
struct StructFields<NPCPatrolBehavior::WaypointData> {
    static void Describe(StructBuilder<NPCPatrolBehavior::WaypointData>& b) {
        b.Field("point", &NPCPatrolBehavior::WaypointData::point)
            .Field("waitTime", &NPCPatrolBehavior::WaypointData::waitTime)
            .Field("runAfterThisPoint", &NPCPatrolBehavior::WaypointData::runAfterThisPoint)
            .Field("actions", &NPCPatrolBehavior::WaypointData::actions)
            .Field("OnPoint", &NPCPatrolBehavior::WaypointData::OnPoint);
    }
};

}  // namespace hp
