#include "ai/AIController.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "platform/CharacterHealth.h"
#include "platform/CharacterMotor.h"
#include "platform/CharacterRegistry.h"
#include "platform/Cover.h"
#include "platform/DebugDraw.h"
#include "platform/GameTrace.h"
#include "platform/Gun.h"
#include "platform/Random.h"
#include "platform/Rendering.h"
#include "platform/Time.h"

namespace hp {

HP_REGISTER(AIController, "AIController") {
    t.CountsAsAi()
        .Field("Behaviour", &AIController::Behaviour)
        .Field("Fighting", &AIController::Fighting)
        .Field("CharacterDistances", &AIController::CharacterDistances)
        .Field("Cover", &AIController::Cover)
        .Field("View", &AIController::View)
        .Field("WalkingBursts", &AIController::WalkingBursts)
        .Field("CoveredApproachBursts", &AIController::CoveredApproachBursts)
        .Field("CoveredFightingBursts", &AIController::CoveredFightingBursts);
    t.Op("OnHit", &AIController::OnHit);
    t.Op("OnFriendHit", &AIController::OnFriendHit);
}

namespace {
// The smallest positive float: timers below it have run out.
constexpr float kRunOut = std::numeric_limits<float>::denorm_min();
constexpr float kTiny = std::numeric_limits<float>::min();
constexpr char kTraceKind[] = "ai";

constexpr Color32 kSightClear{60, 220, 60, 255};
constexpr Color32 kSightBlocked{230, 60, 50, 255};
constexpr Color32 kCoverGoal{250, 210, 40, 255};
constexpr Color32 kOpenGoal{80, 170, 250, 255};
constexpr Color32 kPathColor{240, 240, 240, 255};

float AngleBetween(Vec3 unitA, Vec3 unitB) {
    // Rounding can push a dot product of unit vectors just past ±1.
    return std::acos(std::clamp(Vec3::Dot(unitA, unitB), -1.0f, 1.0f)) * kRad2Deg;
}

float Sqr(float v) { return v * v; }

// Equal to the bit: -0 and +0 steer a ray's slab tests differently.
bool SameBits(Vec3 a, Vec3 b) {
    return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
           std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
           std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z);
}

bool IsMoving(AIState s) {
    return s == AIState::takeCover || s == AIState::approach || s == AIState::retreat;
}

std::string PathOf(const SceneObject* o) { return o ? o->Path() : std::string(); }

bool IsAliveWith(const CharacterHealth* h, const CharacterMotor& m) { return h ? h->IsAlive() : m.IsAlive(); }
}  // namespace

AIController::AIController() = default;

AIQueryLog& AIController::Queries() {
    static AIQueryLog log;
    return log;
}

int AIController::castSightRay(Vec3 origin, Vec3 direction, float length) {
    // The same ray again while nothing it could meet has changed (a fighter at its goal looks
    // from there twice a frame): `_hits` still holds the answer, only this writes it.
    SightMemo& m = _sightMemo;
    if (m.kept && SameBits(m.origin, origin) && SameBits(m.direction, direction) &&
        std::bit_cast<uint32_t>(m.length) == std::bit_cast<uint32_t>(length) &&
        m.triggers == Physics::queriesHitTriggers && m.world == Physics::ChangeCount())
        return m.count;
    AIQueryLog& q = Queries();
    if (q.recording) q.rays.push_back({origin, direction, length, HitBufferSize});
    const int n = Physics::RaycastNonAlloc(Ray(origin, direction), _hits, length);
    // (A query changes nothing, so the world it saw is the world now.)
    m = {true, Physics::ChangeCount(), Physics::queriesHitTriggers, origin, direction, length, n};
    return n;
}

bool AIController::planPath(Vec3 from, Vec3 to) {
    AIQueryLog& q = Queries();
    if (q.recording) q.paths.push_back({from, to});
    return NavMesh::CalculatePath(from, to, NavMesh::AllAreas, _path);
}

bool AIController::planAgentPath(NavMeshAgent& agent, Vec3 to) {
    AIQueryLog& q = Queries();
    if (q.recording) q.paths.push_back({agent.NextPosition(), to});
    return agent.CalculatePath(to, _path);
}

bool AIController::samplePoint(Vec3 point, NavMeshHit& hit, float distance) {
    AIQueryLog& q = Queries();
    if (q.recording) q.samples.push_back({point, distance});
    return NavMesh::SamplePosition(point, hit, distance, NavMesh::AllAreas);
}

// ---------------------------------------------------------------- hooks

void AIController::OnEnable() {
    _motor = GetComponent<CharacterMotor>();
    _registered = _motor.Get();
    if (_registered) CharacterRegistry::Register(_registered);
}

void AIController::OnDisable() {
    // By identity: when the scene goes the motor may be gone first, and its listing must still
    // leave, or the registry keeps the dead scene's list into the next one.
    if (_registered) CharacterRegistry::Unregister(_registered);
    _registered = nullptr;
}

void AIController::Start() {
    m_Transform = Object();
    _motor = GetComponent<CharacterMotor>();
    _health = GetComponent<CharacterHealth>();
    _agent = GetComponent<NavMeshAgent>();
}

void AIController::Update() {
    // 1. The registry and the own entry.
    CharacterRegistry::RefreshIfDue();
    _own = CharacterRegistry::Get(Object());
    const CharacterEntry& own = _own;
    const std::vector<CharacterEntry>* list = CharacterRegistry::List();
    const float dt = Time::DeltaTime();

    // 2.
    _stateTime += dt;

    // 3.
    if (!_isAware && list) listenToFriends(*list, own);

    // 4.
    const bool wasAware = _isAware;

    // 5. The agent only plans and simulates; the motor walks the body after its walker.
    NavMeshAgent* agent = _agent.Get();
    if (agent) {
        agent->updatePosition = false;
        agent->updateRotation = false;
        agent->updateUpAxis = false;
        agent->autoRepath = true;
        agent->autoBraking = false;
    }

    // 6.
    CharacterMotor* motor = _motor.Get();
    if (!motor || !IsAliveWith(_health.Get(), *motor)) {
        _state = AIState::none;
        if (agent) agent->SetEnabled(false);
        return;
    }
    if (agent) agent->SetEnabled(true);

    // 7.
    if (!_enemy) {
        if (list) chooseEnemy(*list, own);
        if (!_enemy) return;
    }
    SceneObject* enemy = _enemy.Get();

    // 8. A dead enemy gets no inputs at all.
    CharacterMotor* enemyMotor = _enemyMotor.Get();
    if (!enemyMotor) {
        _enemyMotor = enemy->GetComponent<CharacterMotor>();
        _enemyHealth = enemy->GetComponent<CharacterHealth>();
        enemyMotor = _enemyMotor.Get();
    }
    if (!enemyMotor || !IsAliveWith(_enemyHealth.Get(), *enemyMotor)) return;

    // 9 and 10.
    const char* noticed = notice(enemy, *enemyMotor);
    if (!react(*motor, noticed, wasAware, dt)) return;

    // 11 to 14.
    aim(*motor, *enemy, *enemyMotor, wasAware);
    coverStances(*motor);
    fireDecision(*motor);
    _walkingBurstWait += dt;
    if (_walkingBurstWait > WalkingBursts.Wait + WalkingBursts.Duration) _walkingBurstWait = 0;

    // 15 and 16.
    evaluateState();
    if (agent && IsMoving(_state)) followPath(*motor, *agent);

    if (DebugDraw::IsOn()) drawDebug(*motor);
}

// ---------------------------------------------------------------- awareness

// Friends that fight alert this one when they are near or seen.
void AIController::listenToFriends(const std::vector<CharacterEntry>& list, const CharacterEntry& own) {
    for (const CharacterEntry& e : list) {
        // The list is rebuilt once a second, so a character may have gone since.
        if (!e.Object() || e.Object() == Object()) continue;
        AIController* c = Of(e);
        if (!c || !c->_isAware || !CharacterRegistry::IsSameSide(e, own)) continue;
        if (friendAlarm(e.Object())) becomeAware("friend", e.Object());
    }
}

// The first character of another side becomes the enemy, for good.
void AIController::chooseEnemy(const std::vector<CharacterEntry>& list, const CharacterEntry& own) {
    for (const CharacterEntry& e : list)
        // (the list refreshes on its own clock, so a character gone since has no object)
        if (e.Object() && e.Object() != Object() && !CharacterRegistry::IsSameSide(e, own)) {
            _enemy = e.Object();
            _enemyMotor = e.Motor() ? e.Motor() : e.Object()->GetComponent<CharacterMotor>();
            _enemyHealth = e.Object()->GetComponent<CharacterHealth>();
            if (GameTrace::IsOn(kTraceKind))
                GameTrace::Write(
                    kTraceKind,
                    {{"fighter", PathOf(Object())}, {"event", "enemy"}, {"enemy", PathOf(e.Object())}});
            return;
        }
}

// Noticing: an upright enemy close by in any direction, otherwise only by sight. Says how this
// frame's noticing came about, or none.
const char* AIController::notice(SceneObject* enemy, const CharacterMotor& enemyMotor) {
    const char* noticed = nullptr;
    const Vec3 p = Transform().Position();
    const float d2 = (enemy->Position() - p).SqrMagnitude();
    if (d2 < Sqr(View.NoticeDistance) && !enemyMotor.IsCrouching()) {
        if (!_isAware) noticed = "near";
        _isAware = true;
    } else if (d2 < Sqr(View.SightDistance) && !_isAware && isInViewCone(enemy->Position()) &&
               isInSight(enemy, View.SightDistance)) {
        noticed = "sight";
        _isAware = true;
    }
    return noticed;
}

// Reaction: a fighter that noticed the enemy by itself holsters for at least a frame. False while
// it is not (yet) aware: it does nothing else this frame.
bool AIController::react(CharacterMotor& motor, const char* noticed, bool wasAware, float dt) {
    if (_isGettingAware) {
        if (_reaction < kRunOut) {
            _isGettingAware = false;
            becomeAware(noticed ? noticed : "reaction");
        } else {
            _reaction -= dt;
            if (!_isAware) {
                motor.InputWeapon(0);
                return false;
            }
            becomeAware(noticed ? noticed : "reaction");
        }
    } else if (_isAware && !wasAware) {
        _isGettingAware = true;
        _isAware = false;
        _reaction = Fighting.ReactionTime;
        motor.InputWeapon(0);
        if (GameTrace::IsOn(kTraceKind))
            GameTrace::Write(
                kTraceKind,
                {{"fighter", PathOf(Object())}, {"event", "notice"}, {"how", noticed ? noticed : "near"}});
        return false;
    } else if (!_isAware) {
        motor.InputWeapon(0);
        return false;
    }
    return true;
}

void AIController::becomeAware(const char* how, SceneObject* from) {
    _isAware = true;
    if (_awareAnnounced || !GameTrace::IsOn(kTraceKind)) return;
    _awareAnnounced = true;
    if (from)
        GameTrace::Write(
            kTraceKind,
            {{"fighter", PathOf(Object())}, {"event", "aware"}, {"how", how}, {"from", PathOf(from)}});
    else
        GameTrace::Write(kTraceKind, {{"fighter", PathOf(Object())}, {"event", "aware"}, {"how", how}});
}

bool AIController::isInViewCone(Vec3 point) const {
    Vec3 d = (point - Transform().Position()).Normalized();
    return AngleBetween(d, Transform().Forward()) <= View.FieldOfView * 0.5f;
}

bool AIController::friendAlarm(SceneObject* f) {
    if (!f) return false;
    const float d2 = (f->Position() - Transform().Position()).SqrMagnitude();
    if (d2 < Sqr(View.CommunicationDistance)) return true;
    return d2 < Sqr(View.SightDistance) && !_isAware && isInViewCone(f->Position()) &&
           isInSight(f, View.NoticeDistance);
}

void AIController::OnFriendHit(SceneObject* friendObject) {
    if (friendAlarm(friendObject)) becomeAware(friendObject == Object() ? "hit" : "alarm", friendObject);
}

void AIController::OnHit() {
    becomeAware("hit");
    const std::vector<CharacterEntry>* list = CharacterRegistry::List();
    if (!list) return;
    const CharacterEntry own = CharacterRegistry::Get(Object());
    // The handlers only read the list, so it stays as it is while the alarm goes round.
    for (const CharacterEntry& e : *list)
        if (e.HasController() && CharacterRegistry::IsSameSide(e, own))
            if (SceneObject* o = e.Object()) o->SendMessage("OnFriendHit", Object());
}

// ---------------------------------------------------------------- body measures and sight

float AIController::characterHeight(const SceneObject* obj) {
    if (obj)
        if (auto* m = obj->GetComponent<CharacterMotor>()) return m->StandingHeight;
    return 2;
}

Vec3 AIController::characterTop(Vec3 position, const SceneObject* obj) {
    return position + Vec3::Up() * characterHeight(obj);
}

Vec3 AIController::characterTop(const SceneObject* obj) { return characterTop(obj->Position(), obj); }

bool AIController::isCrouching(const SceneObject* obj) {
    if (!obj) return false;
    auto* m = obj->GetComponent<CharacterMotor>();
    return m && m->IsCrouching();
}

bool AIController::isInSight(Vec3 origin, Vec3 target, SceneObject* enemy, float maxDistance) {
    if (!enemy) return false;
    const float ownHeight = _motor ? _motor->StandingHeight : characterHeight(Object());
    const CharacterMotor* em =
        enemy == _enemy.Get() ? _enemyMotor.Get() : enemy->GetComponent<CharacterMotor>();
    const Vec3 s = origin + Vec3::Up() * ownHeight;
    const Vec3 f = target + Vec3::Up() * (em ? em->StandingHeight : 2.0f);
    const float dist = (s - f).Magnitude();
    if (dist > maxDistance) return false;
    float enemyDistance = dist;
    float obstacleDistance = dist + 10;
    const int n = castSightRay(s, f - s, std::min(maxDistance, sightReach(s, *enemy, dist)));
    for (int i = 0; i < n; ++i) {
        const RaycastHit& hit = _hits[static_cast<size_t>(i)];
        Collider* c = hit.collider.Get();
        if (!c) continue;
        const float h = (hit.point - s).Magnitude();
        SceneObject* o = c->Object();
        if (o == enemy)
            enemyDistance = h;
        else if (!c->IsTrigger() && o != Object() && h < obstacleDistance)
            obstacleDistance = h;
    }
    const bool seen = enemyDistance < obstacleDistance;
    if (DebugDraw::IsOn()) DebugDraw::Line(s, f, seen ? kSightClear : kSightBlocked);
    return seen;
}

// How far the sight ray need go: hits past the enemy's far side cannot change what it sees (an
// obstacle there is behind the enemy, and the enemy's own hits lie inside its colliders' bounds),
// and a shorter ray keeps the same nearest hits.
float AIController::sightReach(Vec3 origin, const SceneObject& enemy, float dist) {
    float reach2 = dist * dist;
    _enemyColliders.clear();
    enemy.GetComponents(_enemyColliders);
    for (const Collider* c : _enemyColliders) {
        const Bounds b = c->GetBounds();
        const Vec3 lo = b.Min() - origin, hi = b.Max() - origin;
        const Vec3 far{std::max(std::fabs(lo.x), std::fabs(hi.x)), std::max(std::fabs(lo.y), std::fabs(hi.y)),
                       std::max(std::fabs(lo.z), std::fabs(hi.z))};
        reach2 = std::max(reach2, far.SqrMagnitude());
    }
    return std::sqrt(reach2) + 1.0f;  // a unit more for rounding
}

bool AIController::isInSight(Vec3 origin, SceneObject* enemy, float distance) {
    if (!enemy) return false;
    const CharacterMotor* em =
        enemy == _enemy.Get() ? _enemyMotor.Get() : enemy->GetComponent<CharacterMotor>();
    // An enemy peeking round a corner is also seen a unit beside its position.
    if (em)
        if (const hp::Cover* c = em->CurrentCover()) {
            if (em->IsNearLeftCorner() && isInSight(origin, enemy->Position() + c->Left(), enemy, distance))
                return true;
            if (em->IsNearRightCorner() && isInSight(origin, enemy->Position() + c->Right(), enemy, distance))
                return true;
        }
    return isInSight(origin, enemy->Position(), enemy, distance);
}

bool AIController::isInSight(SceneObject* enemy, float distance) {
    return isInSight(Transform().Position(), enemy, distance);
}

bool AIController::isPossibleFriendlyFire() {
    CharacterMotor* m = _motor.Get();
    if (!m) return false;
    hp::Gun* g = m->Gun();
    if (!g) return false;
    RaycastHit hit;
    if (AIQueryLog& q = Queries(); q.recording) q.rays.push_back({g->Origin(), g->Direction(), g->Range, 1});
    if (!g->AimRaycast(hit)) return false;
    SceneObject* o = hit.Object();
    if (!o) return false;
    const CharacterEntry* listed = CharacterRegistry::Find(o);
    return CharacterRegistry::IsSameSide(OwnEntry(), listed ? *listed : CharacterRegistry::Get(o));
}

// ---------------------------------------------------------------- aim, stances, fire

void AIController::aim(CharacterMotor& motor, SceneObject& enemy, CharacterMotor& em, bool wasAware) {
    const Vec3 p = Transform().Position();
    const Vec3 e = enemy.Position();
    const float dt = Time::DeltaTime();

    // 1, 2. Higher at an enemy whose cover faces this fighter (its head shows over it).
    float k;
    if (em.IsInCover()) {
        const hp::Cover* c = em.CurrentCover();
        const float facing = c ? Vec3::Dot(c->Forward(), (e - p).Normalized()) : 0.0f;
        k = facing < -0.1f ? 0.8f : 0.3f;
    } else {
        k = em.IsCrouching() ? 0.3f : 0.8f;
    }
    const Vec3 a = e + Vec3{0, k * em.StandingHeight * 0.8f, 0};

    // 3. Sampled once per reaction time, fresh when the fight starts.
    bool sample = false;
    if (wasAware) {
        if (_targetDelay < kRunOut)
            sample = true;
        else
            _targetDelay -= dt;
    } else {
        _currentTarget = _target;
        _targetDelay = 0;
        sample = true;
    }
    if (sample) {
        _target = a;
        _targetDelay = Fighting.ReactionTime;
    }

    // 4.
    _currentTarget = _currentTarget + (_target - _currentTarget) * std::clamp(10 * dt, 0.0f, 1.0f);

    // 5.
    motor.InputWeapon(Fighting.WeaponToUse >= 1 ? std::min(Fighting.WeaponToUse, motor.WeaponCount()) : 0);

    // 6. Too near to turn towards precisely: look past the aim point.
    const float hx = a.x - p.x, hz = a.z - p.z;
    if (hx * hx + hz * hz < 4)
        motor.SetLookTarget(Vec3{a.x + 2 * hx, a.y, a.z + 2 * hz});
    else
        motor.SetLookTarget(a);

    // 7. Spread grows with distance; each axis offset is −r, 0 or +r, so shots centre on the target.
    const AITargetRadius& tr = Fighting.TargetRadius;
    const float span = tr.MaxDistance - tr.MinDistance;
    const float dist = (e - p).Magnitude();
    const float s = span != 0 ? std::clamp((dist - tr.MinDistance) / span, 0.0f, 1.0f)
                              : (dist >= tr.MaxDistance ? 1.0f : 0.0f);
    const float r = tr.Min + (tr.Max - tr.Min) * s;
    const int nx = Random::Range(-1, 2), ny = Random::Range(-1, 2), nz = Random::Range(-1, 2);
    motor.FireTarget =
        _currentTarget + Vec3{static_cast<float>(nx), static_cast<float>(ny), static_cast<float>(nz)} * r;
}

void AIController::coverStances(CharacterMotor& motor) {
    if (motor.IsInTallCover()) {
        if (_targetDirection < 0)
            motor.InputStandLeft();
        else if (_targetDirection > 0)
            motor.InputStandRight();
    }
    if (_situation.IsTargetCoverGood && (_state == AIState::fireInCover || _state == AIState::hideInCover))
        motor.InputKeepCover();
    walkToCorner(motor);
}

void AIController::walkToCorner(CharacterMotor& motor) {
    // The motor takes a cover at first touch, so a fighter that reached a tall cover at an angle
    // stands wherever it touched it: it walks along the face to the corner it chose to fire from.
    if (IsMoving(_state) || _targetDirection == 0 || !motor.IsInTallCover()) return;
    hp::Cover* c = motor.CurrentCover();
    if (!c || c != _situation.TargetCover.Get()) return;
    const bool left = _targetDirection < 0;
    if (left ? (motor.IsNearLeftCorner() || c->LeftAdjacent())
             : (motor.IsNearRightCorner() || c->RightAdjacent()))
        return;
    motor.InputMovement({left ? c->Left() : c->Right(), 0.5f});
}

void AIController::fireDecision(CharacterMotor& motor) {
    const Vec3 p = Transform().Position();
    // 1.
    if (Behaviour.OnlyFireWhenSeen) {
        bool seen = false;
        if (Camera* cam = Camera::Main())
            for (Vec3 q : {p, p + Vec3::Up() * 2.0f}) {
                Vec3 v = cam->WorldToViewportPoint(q);
                if (v.z >= 0 && v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= 1) seen = true;
            }
        if (!seen) return;
    }
    // 2.
    const AICoverBurstSettings& b = Bursts();
    const bool peekOpen = _state != AIState::fireInCover ||
                          (b.IntroDuration < _stateTime && _stateTime < b.IntroDuration + b.Duration);
    const bool walkGate = !IsMoving(_state);
    // 3. (Its ray after the plain tests of 4 and 5 and the sight of 7, which is most often the
    // one that fails: all of them must hold, and none changes what the fighter does.)
    if (!Behaviour.CanFire) return;
    // 4.
    if (walkGate && _walkingBurstWait >= WalkingBursts.Duration) return;
    // 5.
    if (_situation.IsTargetCoverGood) {
        if ((_target - _currentTarget).SqrMagnitude() >= 0.25f) return;
        if (_state == AIState::hideInCover) return;
        if (_state == AIState::takeCover && motor.CurrentCover()) return;
    }
    // 6.
    Vec3 origin = p;
    if (motor.IsInTallCover() && _situation.IsTargetCoverGood)
        if (const hp::Cover* c = motor.CurrentCover())
            origin = _targetDirection < 0 ? c->LeftCorner(p.y, _tallCoverAimOffset)
                                          : c->RightCorner(p.y, _tallCoverAimOffset);
    // 7.
    if (!isInSight(origin, _enemy.Get(), 9999)) return;
    if (isPossibleFriendlyFire()) return;
    if (motor.IsInTallCover() && (motor.IsNearLeftCorner() || motor.IsNearRightCorner()))
        motor.InputCornerPeek();
    motor.InputAim();
    if (peekOpen) motor.InputFire();
}

// ---------------------------------------------------------------- situation and state

float AIController::health() const {
    // Without a health component (a wiring fault) the fighter counts as unhurt.
    const CharacterHealth* h = _health.Get();
    return h ? h->Health : std::numeric_limits<float>::max();
}

bool AIController::inTallCover(const hp::Cover& c, const CharacterMotor& motor) const {
    return c.IsTall(motor.CoverSettings.TallThreshold);
}

AISituation AIController::updateSituation(const AISituation& previous) {
    AISituation r = previous;
    CharacterMotor* motor = _motor.Get();
    // 1. Arrived when in the target cover or one adjoining it.
    hp::Cover* current = motor ? motor->CurrentCover() : nullptr;
    hp::Cover* target = previous.TargetCover.Get();
    if (target && motor &&
        (target == current || target == motor->LeftAdjacentCover() || target == motor->RightAdjacentCover()))
        r.CurrentCover = target;
    else
        r.CurrentCover = current;
    // 2.
    r.CurrentPosition = Transform().Position();
    // 3. No held gun is never ready.
    const hp::Gun* gun = motor ? motor->Gun() : nullptr;
    r.IsGunReady =
        gun && motor->IsGunReady() &&
        Fighting.ReloadFraction * static_cast<float>(gun->ClipSize) <= static_cast<float>(gun->ShotsInClip);
    // 4.
    SceneObject* enemy = _enemy.Get();
    r.IsRetreating = enemy && health() <= Fighting.MinHealth;
    // 5.
    if (enemy) {
        r.EnemyPosition = enemy->Position();
        const CharacterMotor* em = _enemyMotor.Get();
        r.IsEnemyInCover = em && em->IsInCover();
    }
    // 6.
    if (hp::Cover* tc = r.TargetCover.Get()) {
        const float d2 = (r.TargetPosition - r.EnemyPosition).SqrMagnitude();
        r.IsTargetCoverGood =
            d2 >= Sqr(CharacterDistances.MinEnemy) && d2 >= Sqr(Cover.MinCoverToEnemyDistance) &&
            isGoodAngle(*tc, r.TargetPosition, r.EnemyPosition, motor && inTallCover(*tc, *motor)) &&
            !isPositionTooCloseToFriends(r.TargetPosition);
    }
    // 7. From a tall cover the fighter looks past the end it works at, standing on the cover's
    // own ground (a pier or a deck as well as the street).
    Vec3 origin = r.TargetPosition;
    if (hp::Cover* tc = r.TargetCover.Get(); tc && motor && inTallCover(*tc, *motor))
        origin = _targetDirection < 0 ? tc->LeftCorner(tc->Bottom(), _tallCoverAimOffset)
                                      : tc->RightCorner(tc->Bottom(), _tallCoverAimOffset);
    // 8.
    r.CanSeeFromTargetPosition = isInSight(origin, enemy, 9999);
    // 9. TargetCover, TargetPosition, IsNewCover and BurstCount stay as they were.
    if (r.IsRetreating != _hurt) {
        _hurt = r.IsRetreating;
        if (_hurt && GameTrace::IsOn(kTraceKind))
            GameTrace::Write(kTraceKind,
                             {{"fighter", PathOf(Object())}, {"event", "hurt"}, {"health", health()}});
    }
    return r;
}

bool AIController::isStateStillValid(AIState state, float time, const AISituation& previous,
                                     const AISituation& next) const {
    const bool changed = (previous.EnemyPosition - next.EnemyPosition).SqrMagnitude() > 16 ||
                         previous.IsEnemyInCover != next.IsEnemyInCover;
    const bool usesCovers =
        next.IsRetreating ? Behaviour.IsRetreatingUsingCovers : Behaviour.IsApproachingUsingCovers;
    const bool canAct = next.CanSeeFromTargetPosition || next.IsRetreating;
    const AICoverBurstSettings& bursts = Bursts();
    switch (state) {
        case AIState::takeCover:
            return !changed && usesCovers && next.IsTargetCoverGood && canAct &&
                   next.CurrentCover.Get() != next.TargetCover.Get();
        case AIState::fireInCover:
            return !changed && usesCovers && time <= bursts.TotalPeekDuration() && next.IsTargetCoverGood &&
                   canAct;
        case AIState::hideInCover:
            return !changed && usesCovers && time <= bursts.Wait && next.IsTargetCoverGood && canAct;
        case AIState::reloadInCover:
            return !next.IsGunReady;
        case AIState::approach:
            return canAct && !next.IsRetreating &&
                   !(Behaviour.IsFightingUsingCovers && Behaviour.IsApproachingUsingCovers);
        case AIState::retreat:
            // Retreat is chosen only without covers; it holds while the fighter is hurt, so its
            // path is kept rather than planned again every frame.
            return next.IsRetreating && !Behaviour.IsRetreatingUsingCovers;
        default:
            return false;
    }
}

AIState AIController::calcState(const AISituation& n, AIState current, float time) const {
    const AICoverBurstSettings& bursts = Bursts();
    // 1.
    bool closeByTarget = false, closeByCurrent = false;
    if (!Behaviour.IsFightingUsingCovers) {
        const float near2 = Sqr(CharacterDistances.MaxApproach);
        closeByTarget =
            (n.CurrentCover && !n.IsNewCover) || (n.TargetPosition - n.EnemyPosition).SqrMagnitude() < near2;
        closeByCurrent = (n.CurrentPosition - n.EnemyPosition).SqrMagnitude() < near2;
    }
    // 2.
    bool skipToCover = false;
    if (n.IsRetreating) {
        if (!Behaviour.IsRetreatingUsingCovers) return AIState::retreat;
        skipToCover = true;
    }
    // 3.
    if (!skipToCover && (closeByTarget || closeByCurrent || !Behaviour.IsApproachingUsingCovers))
        return AIState::approach;
    // 4.
    if (!n.CurrentCover || n.CurrentCover.Get() != n.TargetCover.Get() ||
        (!n.IsRetreating && !(n.IsTargetCoverGood && n.CanSeeFromTargetPosition)))
        return AIState::takeCover;
    // 5.
    if (!n.IsGunReady) return AIState::reloadInCover;
    // 6.
    if (current == AIState::fireInCover) {
        if (time <= bursts.TotalPeekDuration()) return AIState::fireInCover;
        return n.BurstCount < bursts.Count ? AIState::hideInCover : AIState::takeCover;
    }
    // 7.
    if (current == AIState::hideInCover) {
        if (time <= bursts.Wait) return AIState::hideInCover;
        return n.BurstCount < bursts.Count ? AIState::fireInCover : AIState::takeCover;
    }
    // 8.
    return AIState::hideInCover;
}

void AIController::setState(AIState value, const AISituation& situation) {
    const AIState before = _state;
    _situation = situation;
    if (value != AIState::reloadInCover) {
        // Leaving a reload keeps the timer of the state before it running.
        if (_state != AIState::reloadInCover) _stateTime = 0;
        if (value == AIState::fireInCover && _state != AIState::fireInCover)
            _situation.BurstCount += 1;
        else if (IsMoving(value))
            _situation.BurstCount = 0;
    }
    _state = value;
    _walkingBurstWait = 0;
    if (!GameTrace::IsOn(kTraceKind)) return;
    if (value != before)
        GameTrace::Write(kTraceKind, {{"fighter", PathOf(Object())},
                                      {"event", "state"},
                                      {"state", AIStateName(value)},
                                      {"from", AIStateName(before)},
                                      {"retreating", _situation.IsRetreating},
                                      {"health", health()}});
    if (value == AIState::fireInCover && before != AIState::fireInCover)
        GameTrace::Write(
            kTraceKind,
            {{"fighter", PathOf(Object())}, {"event", "burst"}, {"count", _situation.BurstCount}});
}

void AIController::evaluateState() {
    AISituation next = updateSituation(_situation);
    if (isStateStillValid(_state, _stateTime, _situation, next)) return;
    const AIState value = calcState(next, _state, _stateTime);
    const Ref<hp::Cover> coverBefore = _situation.TargetCover;
    const Vec3 goalBefore = _situation.TargetPosition;
    setState(value, next);

    CharacterMotor* motor = _motor.Get();
    NavMeshAgent* agent = _agent.Get();
    switch (value) {
        case AIState::takeCover:
            if (motor) updateCover(_situation, *motor, false);
            break;
        case AIState::reloadInCover:
            if (motor) motor->InputReload();
            break;
        case AIState::approach:
            if (_situation.IsEnemyInCover && _enemyMotor)
                updateApproachCovered(_situation, *_enemyMotor.Get());
            else if (agent)
                updateApproachFree(_situation, *agent);
            break;
        case AIState::retreat:
            if (agent) updateRetreat(_situation, *agent);
            break;
        default:
            break;
    }
    if (agent) updateAgent(*agent, _situation.TargetPosition);

    if (GameTrace::IsOn(kTraceKind) && (_situation.TargetCover.Get() != coverBefore.Get() ||
                                        (!_situation.TargetCover && IsMoving(value) &&
                                         (_situation.TargetPosition - goalBefore).SqrMagnitude() > 0.01f)))
        traceCover(coverBefore.Get());
}

void AIController::traceCover(const hp::Cover*) {
    const hp::Cover* c = _situation.TargetCover.Get();
    GameTrace::Write(kTraceKind, {{"fighter", PathOf(Object())},
                                  {"event", c ? "cover" : "goal"},
                                  {"cover", c ? PathOf(c->Object()) : std::string()},
                                  {"tall", c && _motor && inTallCover(*c, *_motor.Get())},
                                  {"side", _targetDirection},
                                  {"position", _situation.TargetPosition}});
}

// ---------------------------------------------------------------- cover and movement tests

bool AIController::isGoodAngle(const hp::Cover& cover, Vec3 positionOnCover, Vec3 enemy, bool isTall) const {
    const Vec3 d = (enemy - positionOnCover).Normalized();
    return AngleBetween(d, cover.Forward()) <= (isTall ? Cover.MaxTallAngle : Cover.MaxLowAngle);
}

const CharacterEntry& AIController::OwnEntry() const {
    // Taken at the start of each frame; before the first, looked up now.
    if (_own.Object() != Object()) _own = CharacterRegistry::Get(Object());
    return _own;
}

bool AIController::isPositionTooCloseToFriends(Vec3 position) const {
    const std::vector<CharacterEntry>* list = CharacterRegistry::List();
    if (!list) return false;
    const CharacterEntry& me = OwnEntry();
    const Vec3 p = Transform().Position();
    const float comm2 = Sqr(View.CommunicationDistance), friend2 = Sqr(CharacterDistances.MinFriend);
    // The cheap tests first; all must hold.
    for (const CharacterEntry& e : *list) {
        SceneObject* o = e.Object();
        if (!o || o == Object()) continue;
        const AIController* c = Of(e);
        if (!c || (c->_situation.TargetPosition - position).SqrMagnitude() > friend2) continue;
        if ((o->Position() - p).SqrMagnitude() > comm2) continue;
        if (CharacterRegistry::IsSameSide(e, me)) return true;
    }
    return false;
}

void AIController::gatherFriendGoals() {
    // isPositionTooCloseToFriends' tests that do not depend on the point, in its order.
    _friendGoals.clear();
    const std::vector<CharacterEntry>* list = CharacterRegistry::List();
    if (!list) return;
    const CharacterEntry& me = OwnEntry();
    const Vec3 p = Transform().Position();
    const float comm2 = Sqr(View.CommunicationDistance);
    for (const CharacterEntry& e : *list) {
        SceneObject* o = e.Object();
        if (!o || o == Object()) continue;
        const AIController* c = Of(e);
        if (!c || (o->Position() - p).SqrMagnitude() > comm2 || !CharacterRegistry::IsSameSide(e, me))
            continue;
        _friendGoals.push_back(c->_situation.TargetPosition);
    }
}

bool AIController::isNearFriendGoal(Vec3 position) const {
    const float friend2 = Sqr(CharacterDistances.MinFriend);
    for (const Vec3& g : _friendGoals)
        if (!((g - position).SqrMagnitude() > friend2)) return true;
    return false;
}

float AIController::distanceToSegment(Vec3 point, Vec3 p0, Vec3 p1) {
    const Vec3 d = p1 - p0;
    const float len2 = d.SqrMagnitude();
    Vec3 nearest = p0;
    if (len2 >= kRunOut) {
        const float s = std::clamp(Vec3::Dot(point - p0, d) / len2, 0.0f, 1.0f);
        nearest = p0 + d * s;
    }
    return (point - nearest).Magnitude();
}

// ---------------------------------------------------------------- goals

int AIController::coverCandidates(std::span<Collider*> found) {
    if (AIQueryLog& q = Queries(); q.recording)
        q.spheres.push_back({Transform().Position(), Cover.MaxDistance});
    gatherFriendGoals();
    return Physics::OverlapSphereAmong(Transform().Position(), Cover.MaxDistance, hp::Cover::Colliders(),
                                       found);
}

// Steps 3 to 11 of the search for one candidate: the point it offers, unless a plain test drops it.
bool AIController::coverPoint(const AISituation& s, const CoverSearch& q, const CharacterCoverSettings& cs,
                              Collider* col, CoverPoint& out) const {
    // 3.
    SceneObject* co = col ? col->Object() : nullptr;
    hp::Cover* c = co ? co->GetComponent<hp::Cover>() : nullptr;
    if (!c || c == q.current) return false;
    // 4. (Each of the cover's measures checks that its geometry is current: asked once each.)
    const float bottom = c->Bottom();
    const bool tall = c->Top() - bottom > cs.TallThreshold;
    // 5.
    Vec3 p;
    int k = 0;
    if (tall)
        p = c->NearestCorner(s.CurrentPosition, cs.CornerAimTriggerDistance, k);
    else
        p = c->ClosestPointTo(s.CurrentPosition, cs.LowSideEnterRadius, 0.3f);
    // 6. Away from friends' goals, along the cover away from this fighter.
    const Vec3 right = c->Right();
    const Vec3 side = Vec3::Dot((p - s.CurrentPosition).Normalized(), right) > 0 ? right : -right;
    while (isNearFriendGoal(p)) {
        const Vec3 next = p + side * 0.5f;
        if (!c->IsInFront(next)) return false;
        p = next;
    }
    // 7.
    if (std::isnan(p.x) || std::isnan(p.z)) return false;
    // 8.
    p.y = bottom;
    // 9.
    if (!isGoodAngle(*c, p, s.EnemyPosition, tall)) return false;
    // 10.
    const float d2 = (p - s.EnemyPosition).SqrMagnitude();
    if (d2 < Sqr(CharacterDistances.MinEnemy) || d2 < Sqr(Cover.MinCoverToEnemyDistance)) return false;
    // 11.
    const float move2 = (s.CurrentPosition - p).SqrMagnitude();
    if (q.current && move2 < Sqr(Cover.MinSwitchDistance)) return false;
    out = {c, p, k, tall, d2, move2};
    return true;
}

// Step 12: the enemy must be in sight from there: past the corner of a tall cover, standing on the
// cover's own ground.
// (The corner looked from gives the side the fighter will work at.)
bool AIController::seenFromCover(CoverPoint& cp) {
    Vec3 origin = cp.point;
    if (cp.tall) {
        origin = cp.cover->NearestCorner(cp.point, -_tallCoverAimOffset, cp.direction);
        origin.y = cp.cover->Bottom();
    }
    return isInSight(origin, _enemy.Get(), 9999);
}

// Steps 13 to 17: whether the point can be reached, and whether it is the best so far.
void AIController::weighCover(const AISituation& s, CoverSearch& q, const CoverPoint& cp) {
    // 13.
    if (cp.move2 > Sqr(q.current ? Cover.MaxSwitchDistance : Cover.MaxDistance)) return;
    // 14. Only a cover it can reach counts: a partial path would hold it at its end for good.
    if (!planPath(s.CurrentPosition, cp.point) || _path.Status() != NavMeshPathStatus::PathComplete) return;
    const int corners = _path.GetCornersNonAlloc(std::span<Vec3>(_corners.data(), CoverCorners));
    if (corners < 2) return;
    // 15.
    float length = 0;
    for (int j = 1; j < corners; ++j) {
        const Vec3 a = _corners[static_cast<size_t>(j - 1)], b = _corners[static_cast<size_t>(j)];
        if (q.checkPassing && distanceToSegment(s.EnemyPosition, a, b) <= CharacterDistances.MinPassing)
            return;
        length += (b - a).Magnitude();
    }
    // 16. A healthy fighter moves up on the enemy; a hurt one falls back.
    if (q.current) {
        if (q.healthy) {
            if (q.checkPassing && cp.enemy2 >= q.e2) return;
        } else if (cp.enemy2 <= q.e2) {
            return;
        }
    }
    // 17.
    if (!q.best.cover || length < q.bestLength) {
        q.best = cp;
        q.bestLength = length;
        _bestCorners = _corners;
        _bestCornerCount = corners;
    }
}

void AIController::updateCover(AISituation& s, CharacterMotor& motor, bool ignoreSight) {
    // 1.
    const float e = (s.CurrentPosition - s.EnemyPosition).Magnitude();
    CoverSearch q;
    q.e2 = e * e;
    q.checkPassing = e > CharacterDistances.MinEnemy && e > Cover.MinCoverToEnemyDistance;
    q.healthy = health() > Fighting.MinHealth;
    q.current = s.CurrentCover.Get();
    q.best.point = s.CurrentPosition;
    _bestCornerCount = 0;

    const bool again = ignoreSight && _unseenKept;
    _unseenKept = false;
    if (again) {
        // The search again without sight, straight after the one with it: nothing it looks at
        // has changed, so the plain tests would drop the same candidates and every point the
        // enemy was in sight from was weighed already and failed. Only the others are left.
        for (const CoverPoint& cp : _unseen) weighCover(s, q, cp);
    } else {
        _unseen.clear();
        // 2. The sphere's colliders share one buffer: the search never runs inside another.
        static std::array<Collider*, 1024> found;
        const int count = coverCandidates(found);
        const CharacterCoverSettings& cs = motor.CoverSettings;
        for (int i = 0; i < count; ++i) {
            CoverPoint cp;
            if (!coverPoint(s, q, cs, found[static_cast<size_t>(i)], cp)) continue;
            CoverPoint seen = cp;
            if (q.healthy && !ignoreSight && !seenFromCover(seen)) {
                _unseen.push_back(cp);
                continue;
            }
            weighCover(s, q, seen);
        }
    }

    _targetDirection = q.best.direction;
    if (q.best.cover) {
        s.TargetCover = q.best.cover;
        s.IsNewCover = true;
        s.TargetPosition = q.best.point;
        keepCorners(_bestCorners.data(), _bestCornerCount);
    } else if (ignoreSight || !Behaviour.IsFightingUsingCovers) {
        s.IsNewCover = false;
        s.TargetPosition = s.CurrentPosition;
    } else {
        _unseenKept = true;
        updateCover(s, motor, true);
    }
}

void AIController::updateApproachCovered(AISituation& s, CharacterMotor& enemyMotor) {
    SceneObject* enemy = _enemy.Get();
    const hp::Cover* ec = enemyMotor.CurrentCover();
    // The enemy has left its cover since the situation was assessed: approach it in the open.
    if (!enemy || !ec) {
        if (NavMeshAgent* agent = _agent.Get()) updateApproachFree(s, *agent);
        return;
    }
    const Vec3 e = enemy->Position();
    const Vec3 p = Transform().Position();
    Vec3 bestPoint = e;
    float bestLength = 9999;
    _bestCornerCount = 0;
    // Half a circle round the enemy on the far side of its cover's forward direction.
    const float start = 180.0f - ec->Yaw();
    for (int i = 0; i < 18; ++i) {
        const float a = (start + 10.0f * static_cast<float>(i)) / kRad2Deg;
        const Vec3 q = e + Vec3{std::cos(a), 0, std::sin(a)} * CharacterDistances.MinEnemy;
        NavMeshHit h;
        if (!samplePoint(q, h, 1)) continue;
        if (!isInSight(h.position, enemy, 9999)) continue;
        if (!planPath(p, h.position) || _path.Status() != NavMeshPathStatus::PathComplete) continue;
        if (isPositionTooCloseToFriends(h.position)) continue;
        const int n = _path.GetCornersNonAlloc(std::span<Vec3>(_corners.data(), ApproachCorners));
        float length = 0;
        for (int j = 1; j < n; ++j)
            length += (_corners[static_cast<size_t>(j)] - _corners[static_cast<size_t>(j - 1)]).Magnitude();
        if (length < bestLength) {
            // The point that was checked, not the circle point beside it.
            bestPoint = h.position;
            bestLength = length;
            _bestCorners = _corners;
            _bestCornerCount = n;
        }
    }
    s.TargetCover = nullptr;
    s.TargetPosition = bestPoint;
    keepCorners(_bestCorners.data(), _bestCornerCount);
}

void AIController::updateApproachFree(AISituation& s, NavMeshAgent& agent) {
    // 1.
    s.TargetCover = nullptr;
    s.TargetPosition = s.CurrentPosition;
    SceneObject* enemy = _enemy.Get();
    if (!enemy) return;
    const Vec3 e = enemy->Position();
    const Vec3 p = Transform().Position();
    // 2.
    planAgentPath(agent, e);
    const int n = _path.GetCornersNonAlloc(std::span<Vec3>(_corners.data(), ApproachCorners));
    if (n < 2) return;
    keepCorners(_corners.data(), n);
    // 3. The walking point: where the walked length equals the straight distance to the enemy
    // less the fighting distance.
    int k = 0;
    Vec3 a = _corners[0], b = _corners[1];
    float t = 1;
    float d = (p - e).Magnitude();
    const float fight = CharacterDistances.MaxWalkingFight;
    if (d > fight) {
        for (;;) {
            const float len = (b - a).Magnitude();
            if (len >= d - fight) {
                t = (d - fight) / len;
                break;
            }
            if (k == n - 2) {
                // The path ends before that: only its end is left to try.
                t = 1;
                break;
            }
            d -= len;
            ++k;
            a = _corners[static_cast<size_t>(k)];
            b = _corners[static_cast<size_t>(k) + 1];
        }
    }
    // 4. From the walking point on towards the enemy, segment by segment, the first point with
    // the enemy in sight.
    const Vec3 p0 = p;
    for (int j = k; j + 1 < n; ++j) {
        a = _corners[static_cast<size_t>(j)];
        b = _corners[static_cast<size_t>(j) + 1];
        float f = t;
        do {
            const Vec3 q = a + (b - a) * f;
            if (isInSight(q, enemy, 9999)) {
                s.TargetPosition = q;
                return;
            }
            f += 0.2f;
        } while (f < 1);
        if (isInSight(b, enemy, 9999)) {
            s.TargetPosition = b;
            return;
        }
        t = 0;
    }
    // 5.
    s.TargetPosition = p0;
}

void AIController::updateRetreat(AISituation& s, NavMeshAgent& agent) {
    s.TargetCover = nullptr;
    s.TargetPosition = s.CurrentPosition;
    const Vec3 away = (Transform().Position() - s.EnemyPosition).Normalized();
    for (int i = 0; i < 20; ++i) {
        const Vec3 q = s.EnemyPosition + away * (CharacterDistances.MinRetreat + static_cast<float>(i));
        planAgentPath(agent, q);
        if (_path.Status() != NavMeshPathStatus::PathInvalid) {
            s.TargetPosition = q;
            keepCorners(_corners.data(),
                        _path.GetCornersNonAlloc(std::span<Vec3>(_corners.data(), CoverCorners)));
            return;
        }
    }
}

void AIController::updateAgent(NavMeshAgent& agent, Vec3 value) {
    if (!agent.IsActiveAndEnabled()) return;
    agent.Warp(Transform().Position());
    agent.ResetPath();
    agent.SetDestination(value);
}

void AIController::followPath(CharacterMotor& motor, NavMeshAgent& agent) {
    const Vec3 g = _situation.TargetPosition;
    const Vec3 p = Transform().Position();
    const Vec3 d = g - p;
    if (d.SqrMagnitude() > 1) {
        // The agent's walker runs ahead; the body runs after it.
        Vec3 v = agent.NextPosition() - p;
        const float l = v.Magnitude();
        if (l > kTiny) v = v / l;
        // Far off, or close but stuck: plan again.
        if (l > 4 || (l > 1.5f && agent.Velocity().SqrMagnitude() < 0.01f)) updateAgent(agent, g);
        agent.speed = l < 1.5f ? (motor.CurrentCover() ? 1.8f : 3.5f) : 0.0f;
        motor.InputMovement({v, 1});
    } else if (d.SqrMagnitude() > 0.0025f) {
        motor.InputMovement({d.Normalized(), 0.5f});
    } else {
        Transform().SetPosition(g);
    }
}

// ---------------------------------------------------------------- debug drawing

void AIController::keepCorners(const Vec3* corners, int count) {
    _shownCornerCount = std::clamp(count, 0, CoverCorners);
    std::copy(corners, corners + _shownCornerCount, _shownCorners.begin());
}

void AIController::drawDebug(CharacterMotor&) {
    const Vec3 lift{0, 0.1f, 0};
    if (_situation.TargetCover || IsMoving(_state)) {
        const Color32 c = _situation.TargetCover ? kCoverGoal : kOpenGoal;
        DebugDraw::Line(Transform().Position() + lift, _situation.TargetPosition + lift, c);
        DebugDraw::Cross(_situation.TargetPosition + lift, 0.6f, c);
    }
    for (int i = 1; i < _shownCornerCount; ++i)
        DebugDraw::Line(_shownCorners[static_cast<size_t>(i - 1)] + lift,
                        _shownCorners[static_cast<size_t>(i)] + lift, kPathColor);
}

}  // namespace hp
