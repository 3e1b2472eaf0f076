#pragma once
// The brain of an enemy fighter (a gang gunman): each frame it decides whether it knows about its
// enemy (the player), picks that enemy, aims and decides whether to shoot, re-evaluates its
// tactical state (take cover, fire from cover, hide in cover, reload in cover, approach, retreat)
// and steers along a navigation path. It drives the character motor on its object with the same
// inputs a player gives, and only ever moves the body itself for a final snap onto its goal.
//
// The object must carry a CharacterMotor, a CharacterHealth and a NavMeshAgent; the enemy a
// CharacterMotor. Without side numbers all fighters are friends and the player their enemy.
//
// What it does can be watched: with the "ai" trace kind on (--trace-ai) it writes a line for each
// change of awareness, enemy, state and cover and for each burst; with debug drawing on it draws
// its sight rays, its chosen cover and the corners of its last planned path.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "ai/AISettings.h"
#include "ai/AISituation.h"
#include "platform/CharacterRegistry.h"
#include "platform/Math.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"
#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class CharacterHealth;
class CharacterMotor;
class Cover;
struct CharacterCoverSettings;

// What fighters ask of physics and navigation, kept while recording is on: the benchmark
// replays it to weigh the controller's own work against the queries it makes.
struct AIQueryLog {
    struct RayQuery {
        Vec3 origin, direction;
        float length;
        int buffer;  // hits kept
    };
    struct SphereQuery {
        Vec3 center;
        float radius;
    };
    struct PathQuery {
        Vec3 from, to;
    };
    struct SampleQuery {
        Vec3 point;
        float distance;
    };
    bool recording = false;
    std::vector<RayQuery> rays;
    std::vector<SphereQuery> spheres;
    std::vector<PathQuery> paths;
    std::vector<SampleQuery> samples;
    void Clear() {
        rays.clear();
        spheres.clear();
        paths.clear();
        samples.clear();
    }
};

class AIController : public SceneScript {
public:
    AIBehaviourSettings Behaviour;
    AIFightingSettings Fighting;
    AICharacterDistanceSettings CharacterDistances;
    AICoverSettings Cover;
    AIViewSettings View;
    AIBurstSettings WalkingBursts;
    AICoverBurstSettings CoveredApproachBursts{
        .Count = 2, .Wait = 1.2f, .Duration = 0.9f, .IntroDuration = 0.35f, .OutroDuration = 0.35f};
    AICoverBurstSettings CoveredFightingBursts{
        .Count = 4, .Wait = 1.2f, .Duration = 0.9f, .IntroDuration = 0.5f, .OutroDuration = 0.5f};

    static constexpr int HitBufferSize = 64;
    static constexpr int ApproachCorners = 16;
    static constexpr int CoverCorners = 32;

    AIController();

    // ---- what other scripts read
    bool IsAware() const { return _isAware; }
    AIState State() const { return _state; }
    const AISituation& Situation() const { return _situation; }
    float StateTime() const { return _stateTime; }
    SceneObject* Enemy() const { return _enemy.Get(); }
    // The side of the chosen tall cover it works at: negative left, positive right, 0 none.
    int32_t TargetDirection() const { return _targetDirection; }
    // The aim point last sampled, and the eased one its shots are centred on.
    Vec3 AimTarget() const { return _target; }
    Vec3 CurrentAimTarget() const { return _currentTarget; }
    // The burst settings in use: the fighting ones when it fights from covers.
    const AICoverBurstSettings& Bursts() const {
        return Behaviour.IsFightingUsingCovers ? CoveredFightingBursts : CoveredApproachBursts;
    }

    static AIQueryLog& Queries();
    // The entry's fighter, or none: the registry lists only "AIController" scripts as
    // controllers, so this needs no type check (the walks of every frame stay cheap).
    static AIController* Of(const CharacterEntry& e) {
        return static_cast<AIController*>(e.controller.Get());
    }

    // ---- messages
    // A gun or projectile hit this fighter ("OnHit"): it becomes aware and alerts its side.
    void OnHit();
    // A friend was hit ("OnFriendHit"): aware when near enough, or when it sees the friend.
    void OnFriendHit(SceneObject* friendObject);

    // ---- sight and body measures
    bool isInSight(SceneObject* enemy, float distance);
    bool isInSight(Vec3 origin, SceneObject* enemy, float distance);
    bool isInSight(Vec3 origin, Vec3 target, SceneObject* enemy, float maxDistance);
    static float characterHeight(const SceneObject* obj);
    static Vec3 characterTop(Vec3 position, const SceneObject* obj);
    static Vec3 characterTop(const SceneObject* obj);
    static bool isCrouching(const SceneObject* obj);
    bool isPossibleFriendlyFire();

    // ---- cover and movement tests
    bool isGoodAngle(const hp::Cover& cover, Vec3 positionOnCover, Vec3 enemy, bool isTall) const;
    bool isPositionTooCloseToFriends(Vec3 position) const;
    // The same question for many points of one search: the friends' goals that count, gathered
    // once (what decides which friends count does not change during the search).
    void gatherFriendGoals();
    // The colliders of covers within the search's reach, in scene order, into `found`; the
    // friends' goals gathered for the search.
    int coverCandidates(std::span<Collider*> found);
    bool isNearFriendGoal(Vec3 position) const;
    static float distanceToSegment(Vec3 point, Vec3 p0, Vec3 p1);

    // ---- hooks
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

private:
    // Situation and state (the per-frame evaluation).
    AISituation updateSituation(const AISituation& previous);
    bool isStateStillValid(AIState state, float time, const AISituation& previous,
                           const AISituation& next) const;
    AIState calcState(const AISituation& situation, AIState current, float time) const;
    void setState(AIState value, const AISituation& situation);
    void evaluateState();

    // Goals and movement.
    // A cover point that passed the search's plain tests, and what the search keeps of its best.
    struct CoverPoint {
        hp::Cover* cover = nullptr;
        Vec3 point;
        int direction = 0;
        bool tall = false;
        float enemy2 = 0, move2 = 0;  // squared distances from the enemy and from the fighter
    };
    struct CoverSearch {
        float e2 = 0;
        bool checkPassing = false, healthy = false;
        hp::Cover* current = nullptr;
        CoverPoint best;
        float bestLength = 0;
    };
    bool coverPoint(const AISituation& s, const CoverSearch& q, const CharacterCoverSettings& cs,
                    Collider* col, CoverPoint& out) const;
    bool seenFromCover(CoverPoint& cp);
    void weighCover(const AISituation& s, CoverSearch& q, const CoverPoint& cp);
    void updateCover(AISituation& situation, CharacterMotor& motor, bool isDoingAgainButIgnoringSighting);
    void updateApproachCovered(AISituation& situation, CharacterMotor& enemyMotor);
    void updateApproachFree(AISituation& situation, NavMeshAgent& agent);
    void updateRetreat(AISituation& situation, NavMeshAgent& agent);
    void updateAgent(NavMeshAgent& agent, Vec3 value);
    void followPath(CharacterMotor& motor, NavMeshAgent& agent);
    void walkToCorner(CharacterMotor& motor);

    // Awareness, aim and fire.
    void listenToFriends(const std::vector<CharacterEntry>& list, const CharacterEntry& own);
    void chooseEnemy(const std::vector<CharacterEntry>& list, const CharacterEntry& own);
    const char* notice(SceneObject* enemy, const CharacterMotor& enemyMotor);
    bool react(CharacterMotor& motor, const char* noticed, bool wasAware, float dt);
    bool friendAlarm(SceneObject* friendObject);
    bool isInViewCone(Vec3 point) const;
    void aim(CharacterMotor& motor, SceneObject& enemy, CharacterMotor& enemyMotor, bool wasAware);
    void coverStances(CharacterMotor& motor);
    void fireDecision(CharacterMotor& motor);
    void becomeAware(const char* how, SceneObject* from = nullptr);

    void traceState(AIState from, AIState to);
    void traceCover(const hp::Cover* before);
    void drawDebug(CharacterMotor& motor);
    void keepCorners(const Vec3* corners, int count);

    // Every scene query goes through these, so it can be recorded.
    int castSightRay(Vec3 origin, Vec3 direction, float length);
    float sightReach(Vec3 origin, const SceneObject& enemy, float dist);
    bool planPath(Vec3 from, Vec3 to);
    bool planAgentPath(NavMeshAgent& agent, Vec3 to);
    bool samplePoint(Vec3 point, NavMeshHit& hit, float distance);

    float health() const;
    const CharacterEntry& OwnEntry() const;
    bool inTallCover(const hp::Cover& c, const CharacterMotor& motor) const;

    static constexpr float _tallCoverAimOffset = 0.25f;
    bool _isAware = false;
    Vec3 _target{};
    Vec3 _currentTarget{};
    int32_t _targetDirection = 0;
    float _targetDelay = 0;
    Ref<SceneObject> _enemy;
    float _reaction = 0;
    bool _isGettingAware = false;
    AIState _state = AIState::none;
    AISituation _situation;
    float _stateTime = 0;
    std::array<RaycastHit, HitBufferSize> _hits;
    // The latest sight ray and its count of hits in `_hits`, with the world as it was.
    struct SightMemo {
        bool kept = false;
        uint64_t world = 0;  // Physics::ChangeCount()
        bool triggers = false;
        Vec3 origin, direction;
        float length = 0;
        int count = 0;
    };
    SightMemo _sightMemo;
    std::vector<Collider*> _enemyColliders;  // sightReach's, kept to spare the heap
    std::vector<Vec3> _friendGoals;          // gatherFriendGoals', kept to spare the heap
    // The cover points the enemy was not in sight from in the latest search, for the search again
    // without sight that may follow it at once (kept marks that it does).
    std::vector<CoverPoint> _unseen;
    bool _unseenKept = false;
    float _walkingBurstWait = 0;
    SceneObject* m_Transform = nullptr;

    bool _awareAnnounced = false;  // the trace has told that it fights
    bool _hurt = false;            // the trace has told that it is hurt down to MinHealth
    // Components of the object and the enemy, found once.
    Ref<CharacterMotor> _motor;
    CharacterMotor* _registered = nullptr;  // the motor listed with the registry, compared only
    Ref<CharacterHealth> _health;
    Ref<NavMeshAgent> _agent;
    Ref<CharacterMotor> _enemyMotor;
    Ref<CharacterHealth> _enemyHealth;
    mutable CharacterEntry _own;  // the registry's entry of this fighter, as of this frame
    // Paths and corners reused by every plan, so planning allocates nothing once they have grown.
    NavMeshPath _path;
    std::array<Vec3, CoverCorners> _corners{};
    std::array<Vec3, CoverCorners> _bestCorners{};
    int _bestCornerCount = 0;
    // The corners of the last plan, kept for debug drawing.
    std::array<Vec3, CoverCorners> _shownCorners{};
    int _shownCornerCount = 0;
};

}  // namespace hp
