/*
 * Leads a navigation agent round a list of waypoints in one endless routine, with an animator
 * following along. Start sends the agent to the first point and starts WaypointRoutine, which
 * waits for arrival, stands, plays the point's actions, invokes its callback and sets the next
 * destination. StillOnTheWay is polled each frame of a walk and passes the speed to the animator.
 */
#include "MainMenuNew/Scripts/NPCPatrolBehavior.h"

#include <algorithm>

#include "platform/Device.h"
#include "platform/Time.h"

namespace hp {

void NPCPatrolBehavior::Awake() {
    animator = GetComponent<Animator>();
    agent = GetComponent<NavMeshAgent>();
}

void NPCPatrolBehavior::Start() {
    // The routine takes indices modulo the size of the list, so it must not start with an empty
    // one.
    if (waypoints.empty()) {
        Debug::LogWarning("No waypoints assigned!");
        SetEnabled(false);
        return;
    }
    if (NavMeshAgent* a = agent.Get()) {
        a->speed = runToFirstPoint ? runSpeed : walkSpeed;
        a->SetDestination(PointPosition(waypoints[0]));
    }
    StartRoutine(WaypointRoutine());
}

Vec3 NPCPatrolBehavior::PointPosition(const WaypointData& w) const {
    // A point that was never set (or is gone) leaves the passer-by where it is.
    if (SceneObject* p = w.point.Get()) return p->Position();
    return Transform().Position();
}

void NPCPatrolBehavior::SetSpeed(float v) {
    if (Animator* a = animator.Get()) a->SetFloat(speedParam, v);
}

// Looks at animator layer 0 only. Without an animator the answer is false, so an action waits out
// its first time limit and skips the second.
bool NPCPatrolBehavior::InTaggedState(const std::string& tag) const {
    Animator* a = animator.Get();
    return a && a->GetCurrentAnimatorStateInfo(0).IsTag(tag);
}

bool NPCPatrolBehavior::StillOnTheWay() {
    NavMeshAgent* a = agent.Get();
    // A path still being worked out counts as on the way, since its remaining distance cannot be
    // relied on yet. Without an agent the passer-by counts as arrived.
    if (a && (a->PathPending() || a->RemainingDistance() > 0.2f)) {
        // Capped at the agent's set speed, so a short burst above it does not reach the animation.
        SetSpeed(std::min(a->Velocity().Magnitude(), a->speed));
        return true;
    }
    if (a) a->ResetPath();
    SetSpeed(0.0f);
    return false;
}

Routine NPCPatrolBehavior::WaypointRoutine() {
    while (true) {
        // Waypoints are scene content and stay as loaded; a copy of the index is all that is needed.
        const size_t here = static_cast<size_t>(currentIndex) % waypoints.size();
        // Tested before waiting, so an agent that is already there goes on in the same frame.
        while (StillOnTheWay()) co_await NextFrame{};
        co_await WaitSeconds{waypoints[here].waitTime};

        const std::vector<NPCAction>& actions = waypoints[here].actions;
        if (!actions.empty()) {
            for (const NPCAction& action : actions) {
                if (action.type == NPCActionType::None) continue;
                if (Animator* a = animator.Get()) a->SetTrigger(action.triggerName);
                float waited = 0.0f;
                // The tagged state may not be current right after the trigger, so its beginning is
                // awaited first; otherwise the next loop could end at once. Each loop has its own
                // limit: with 10 s, one action can hold the passer-by for about 20 s.
                while (!InTaggedState(action.triggerName) && waited < actionTimeout) {
                    co_await NextFrame{};
                    waited += Time::DeltaTime();
                }
                waited = 0.0f;
                while (InTaggedState(action.triggerName) && waited < actionTimeout) {
                    co_await NextFrame{};
                    waited += Time::DeltaTime();
                }
            }
            // Follows any non-empty action list, even one whose entries are all None.
            co_await WaitSeconds{0.3f};
        }

        waypoints[here].OnPoint.Invoke();
        // Wraps round at the end: with three points, index 2 leads to (2 + 1) % 3 = 0.
        currentIndex = static_cast<int32_t>((here + 1) % waypoints.size());
        if (NavMeshAgent* a = agent.Get()) {
            // The point being left, not the one ahead, decides between running and walking.
            a->speed = waypoints[here].runAfterThisPoint ? runSpeed : walkSpeed;
            a->SetDestination(PointPosition(waypoints[static_cast<size_t>(currentIndex)]));
        }
        while (StillOnTheWay()) co_await NextFrame{};
    }
}

HP_REGISTER(NPCPatrolBehavior, "NPCPatrolBehavior") {
    t.CountsAsAi()
        .Field("waypoints", &NPCPatrolBehavior::waypoints)
        .Field("walkSpeed", &NPCPatrolBehavior::walkSpeed)
        .Field("runSpeed", &NPCPatrolBehavior::runSpeed)
        .Field("speedParam", &NPCPatrolBehavior::speedParam)
        .Field("runToFirstPoint", &NPCPatrolBehavior::runToFirstPoint)
        .Field("currentIndex", &NPCPatrolBehavior::currentIndex)
        .Field("actionTimeout", &NPCPatrolBehavior::actionTimeout);
}

}  // namespace hp
