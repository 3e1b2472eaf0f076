/*
 * Walks, turns, crouches, takes cover, climbs and fires for one character, driven by inputs that
 * are written between steps. Step runs it all in a fixed order: weapon change, then either a climb
 * under way or cover, stance, velocity, sweep, ground and corners, and last turning, firing and
 * the pivot. Inputs are cleared at its end and must be given anew for every step. The methods
 * share _cover, _velocity and _height, so the order matters: stance reads the corner flags left by
 * the previous step, while turning reads the velocity just worked out.
 */
#include "platform/CharacterMotor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "host/characters/CharacterSystem.h"
#include "platform/CharacterHealth.h"
#include "platform/CharacterRegistry.h"
#include "platform/Cover.h"
#include "platform/Gun.h"
#include "platform/Physics.h"
#include "platform/PlayerExperience.h"

namespace hp {

HP_REGISTER(CharacterMotor, "CharacterMotor") {
    t.Field("Side", &CharacterMotor::Side)
        .Field("WalkSpeed", &CharacterMotor::WalkSpeed)
        .Field("RunSpeed", &CharacterMotor::RunSpeed)
        .Field("CrouchSpeed", &CharacterMotor::CrouchSpeed)
        .Field("CoverSpeed", &CharacterMotor::CoverSpeed)
        .Field("TurnSpeed", &CharacterMotor::TurnSpeed)
        .Field("Acceleration", &CharacterMotor::Acceleration)
        .Field("StandingHeight", &CharacterMotor::StandingHeight)
        .Field("CrouchHeight", &CharacterMotor::CrouchHeight)
        .Field("Radius", &CharacterMotor::Radius)
        .Field("StepHeight", &CharacterMotor::StepHeight)
        .Field("MaxSlope", &CharacterMotor::MaxSlope)
        .Field("ClimbTime", &CharacterMotor::ClimbTime)
        .Field("EquipTime", &CharacterMotor::EquipTime)
        .Field("PivotOffset", &CharacterMotor::PivotOffset)
        .Field("CoverSettings", &CharacterMotor::CoverSettings)
        .Field("Weapons", &CharacterMotor::Weapons)
        .Field("Weapon", &CharacterMotor::Weapon)
        .Field("FireTarget", &CharacterMotor::FireTarget);
    t.Op("SetCurrentWeapon", &CharacterMotor::SetCurrentWeapon);
}

namespace {
constexpr float kSkin = 0.02f;  // gap kept from what the capsule sweeps against
constexpr float kCornerSlack = 0.05f;
// Trigger colliders neither block a sweep nor count as ground.
constexpr QueryTriggerInteraction kSolid = QueryTriggerInteraction::Ignore;

Vec3 Level(Vec3 v) { return Vec3{v.x, 0, v.z}; }
// Degrees from +z towards +x, so a direction of (1, 0, 0) gives 90.
float YawOf(Vec3 d) { return std::atan2(d.x, d.z) * kRad2Deg; }
// The shortest turn, above -180 and up to 180: from 350 to 10 the remainder is -340, which becomes
// 20.
float DeltaAngle(float from, float to) {
    float d = std::fmod(to - from, 360.0f);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}
}  // namespace

// ---------------------------------------------------------------- lifecycle

void CharacterMotor::Awake() {
    _capsule = GetComponent<CapsuleCollider>();
    if (!_capsule) _capsule = Object()->AddComponent<CapsuleCollider>();
    // ResizeCapsule reads _height, so this comes first.
    _height = StandingHeight;
    ResizeCapsule();
    _lookYaw = YawOf(Forward());
    // Only the chosen weapon is in hand.
    for (int i = 0; i < WeaponCount(); ++i)
        if (hp::Gun* g = Weapons[static_cast<size_t>(i)].Get()) {
            g->SetOwner(this);
            // Weapon counts from 1. A gun that sits on the character's own object is left alone,
            // since switching that object off would switch off the character.
            if (g->Object() != Object()) g->Object()->SetActive(i + 1 == Weapon);
        }
    // With both numbers equal the first UpdateWeapon sees no change, so the starting gun is ready
    // without an equip delay. A number out of range means empty hands.
    _heldNumber = Weapon;
    _held =
        (Weapon >= 1 && Weapon <= WeaponCount()) ? Weapons[static_cast<size_t>(Weapon - 1)] : Ref<hp::Gun>();
    UpdatePivot();
}

void CharacterMotor::OnEnable() {
    CharacterRegistry::Register(this);
    CharacterSystem::Add(this);
    if (Transform().CompareTag("Enemy")) {
        // Enemy damage rises by one for every eight experience points: 20 points give floor(2.5) +
        // 1 = 3.
        float damage = std::floor(PlayerExperience::CurrentExperiencePoints() / 8.0f) + 1.0f;
        for (auto& g : Weapons)
            if (g) g->Damage = damage;
    }
}

void CharacterMotor::OnDisable() {
    CharacterRegistry::Unregister(this);
    CharacterSystem::Remove(this);
}

CharacterHealth* CharacterMotor::Health() const { return GetComponent<CharacterHealth>(); }

// A character without a health component counts as alive.
bool CharacterMotor::IsAlive() const {
    CharacterHealth* h = Health();
    return !h || !h->IsDead();
}

// The last test covers a new Weapon number that UpdateWeapon has not yet acted on: the gun still
// in hand must not fire then.
bool CharacterMotor::IsGunReady() const {
    hp::Gun* g = _held.Get();
    return g && _equipLeft <= 0 && !g->IsReloading() && _heldNumber == Weapon;
}

void CharacterMotor::InputFireFrom(Vec3 p) {
    if (hp::Gun* g = _held.Get()) g->SetFireFrom(p);
}

hp::Cover* CharacterMotor::LeftAdjacentCover() const {
    hp::Cover* c = _cover.Get();
    return c ? c->LeftAdjacent() : nullptr;
}

hp::Cover* CharacterMotor::RightAdjacentCover() const {
    hp::Cover* c = _cover.Get();
    return c ? c->RightAdjacent() : nullptr;
}

// `facing` limits the angle towards the middle of the wall and `opposite` the angle away from it.
// For a cover at yaw 90 and an angle of 120, a character at the left end needs `facing` to be at
// least 30, one at the right end needs `opposite` to be at least 30.
bool CharacterMotor::IsInCoverFront(float angle, float facing, float opposite) const {
    hp::Cover* c = _cover.Get();
    if (!c) return false;
    // Positive towards the wall's middle, seen from the side the character stands at.
    float d = DeltaAngle(c->Yaw(), angle);
    float s = _standingLeft ? d : -d;
    return s <= facing && s >= -opposite;
}

// ---------------------------------------------------------------- the step

void CharacterMotor::Step(float dt) {
    if (!IsAlive()) {
        // A body no longer stops shots or walkers.
        if (auto* c = _capsule.Get(); c && c->Enabled()) c->SetEnabled(false);
        _cover = nullptr;
        _isAiming = _wantsToAim = _isZoomed = _isPeeking = _isAimingBack = false;
        _velocity = {};
        Movement = {};
        _in = {};
        UpdatePivot();
        return;
    }
    // Comes before the weapon change, so a reload asked for together with a change is cancelled
    // along with the old gun.
    if (_in.reload)
        if (hp::Gun* g = _held.Get()) g->Reload();
    UpdateWeapon(dt);

    Vec3 move = Level(Movement.Direction).Normalized();
    float magnitude = std::clamp(Movement.Magnitude, 0.0f, 1.0f);
    // A direction that is zero once levelled must not leave a pace behind, or the tests for
    // pushing in UpdateCover would see movement.
    if (move == Vec3{}) magnitude = 0;

    if (_climbLeft > 0) {
        _climbLeft -= dt;
        float t = std::clamp(1.0f - _climbLeft / std::max(ClimbTime, 1e-3f), 0.0f, 1.0f);
        Vec3 p = Vec3::Lerp(_climbFrom, _climbTo, t);
        // The body is carried along a line without sweeps or gravity, raised by a half sine:
        // halfway through it is 0.6 above the line, and at both ends it is on it.
        p.y += std::sin(t * 3.14159265f) * 0.6f;
        Transform().SetPosition(p);
        if (_climbLeft <= 0) {
            _climbLeft = 0;
            Transform().SetPosition(_climbTo);
            // Clears any fall speed from before the climb, so Ground starts afresh at the landing
            // point.
            _verticalSpeed = 0;
        }
    } else {
        UpdateCover(move, magnitude);
        UpdateStance();

        Vec3 desired{};
        if (hp::Cover* c = _cover.Get()) {
            // Full cover speed is reached at half pace; a magnitude of 0.25 straight along the
            // wall gives half of it.
            float lateral = Vec3::Dot(move, c->Right()) * std::min(magnitude * 2, 1.0f);
            desired = c->Right() * (lateral * CoverSpeed);
        } else {
            // Half pace walks, full pace runs.
            float speed = magnitude <= 0.5f ? WalkSpeed * magnitude * 2
                                            : WalkSpeed + (RunSpeed - WalkSpeed) * (magnitude - 0.5f) * 2;
            if (_isCrouching) speed = CrouchSpeed * std::min(magnitude * 2, 1.0f);
            desired = move * speed;
        }
        Vec3 dv = desired - _velocity;
        // Limits speeding up, braking and changing direction alike: an Acceleration of 20 with a
        // dt of 0.02 changes the velocity by at most 0.4 per step.
        float maxDv = Acceleration * dt;
        if (dv.Magnitude() > maxDv) dv = dv.Normalized() * maxDv;
        _velocity += dv;
        // Speed left over from walking up to the wall would otherwise keep pressing into it.
        if (_cover) _velocity = _cover->Right() * Vec3::Dot(_velocity, _cover->Right());

        // Sideways first, so that Ground looks for the floor under the new spot; the corners come
        // last because they correct where the body ended up along the face.
        Move(_velocity * dt, dt);
        Ground(dt);
        UpdateCorners();
    }
    Turn(dt);
    Fire();
    if (hp::Gun* g = _held.Get()) g->Tick(dt);
    UpdatePivot();
    Movement = {};
    _in = {};
}

void CharacterMotor::UpdateWeapon(float dt) {
    if (Weapon != _heldNumber) {
        if (hp::Gun* old = _held.Get()) {
            // The old gun is put away with its reload dropped. The equip delay applies only when
            // there is a new gun to draw, and IsGunReady stays false until it has run out.
            old->CancelReload();
            if (old->Object() != Object()) old->Object()->SetActive(false);
        }
        _heldNumber = Weapon;
        _held = (Weapon >= 1 && Weapon <= WeaponCount()) ? Weapons[static_cast<size_t>(Weapon - 1)]
                                                         : Ref<hp::Gun>();
        if (hp::Gun* g = _held.Get()) {
            g->SetOwner(this);
            if (g->Object() != Object()) g->Object()->SetActive(true);
            _equipLeft = EquipTime;
        } else {
            _equipLeft = 0;
        }
    }
    if (_equipLeft > 0) _equipLeft = std::max(0.0f, _equipLeft - dt);
}

// ---------------------------------------------------------------- cover

hp::Cover* CharacterMotor::FindCoverAhead(Vec3 dir, bool anyDirection) const {
    Vec3 p = Position();
    hp::Cover* best = nullptr;
    float bestGap = 1e9f;
    for (hp::Cover* c : hp::Cover::All()) {
        if (!c->IsActiveAndEnabled()) continue;
        // Cover's Forward points into the wall, so `dir` has to head towards it within 60 degrees,
        // where the dot product of unit vectors is 0.5.
        if (!anyDirection && Vec3::Dot(dir, c->Forward()) < 0.5f) continue;
        // Measured from the body's surface, not its centre: a centre 0.5 from the face with a
        // Radius of 0.3 leaves a gap of 0.2. The slightly negative limit below still accepts a
        // body pressed a little into the face.
        float gap = c->DistanceFromFace(p) - Radius;
        if (gap < -0.1f || gap > CoverSettings.EnterDistance) continue;
        if (!c->IsInFront(p)) continue;
        // Something to hide behind: above the knees, not over the head.
        if (c->Top() < p.y + 0.5f || c->Bottom() > p.y + StandingHeight) continue;
        if (gap < bestGap) {
            bestGap = gap;
            best = c;
        }
    }
    return best;
}

void CharacterMotor::UpdateCover(Vec3 move, float magnitude) {
    hp::Cover* c = _cover.Get();
    if (c) {
        // Walked (or was put) away from it.
        float gap = c->DistanceFromFace(Position()) - Radius;
        bool away = !_in.keepCover && magnitude > 0.1f && Vec3::Dot(move, c->Forward()) < -0.5f;
        // Leaving needs 0.3 more gap than entering, so a character near the limit does not drop
        // and retake the cover by turns.
        if (away || gap > CoverSettings.EnterDistance + 0.3f || !c->IsInFront(Position(), Radius + 0.6f) ||
            !c->IsActiveAndEnabled()) {
            // The search below runs in the same step, so another cover can be taken at once. One
            // just walked away from is not found again, as it fails the direction test.
            _cover = nullptr;
            c = nullptr;
        } else {
            bool pushing = magnitude > 0.5f && Vec3::Dot(move, c->Forward()) > 0.7f;
            // Climbing takes a fresh push above half pace: walking into a cover only takes it.
            if (pushing && _coverSettled && !_in.keepCover && !_inTallCover &&
                std::fabs(c->Lateral(Position())) < c->HalfWidth()) {
                StartClimb();
                return;
            }
            // Set once the push that led into the cover has eased off; until then no push can
            // start a climb.
            if (!pushing) _coverSettled = true;
        }
    }
    if (!c) {
        bool pushing = magnitude > 0.1f;
        // With keepCover the search takes any direction, so even a character standing still can
        // take cover; otherwise only covers it walks towards count.
        if (pushing || _in.keepCover) c = FindCoverAhead(move, !pushing || _in.keepCover);
        if (!c) return;
        _cover = c;
        _coverSettled = false;
        float lateral = Vec3::Dot(move, c->Right());
        // The sideways part of the walk picks the end to stand at; when heading nearly straight
        // in, the half of the wall it is on decides.
        _standingLeft = std::fabs(lateral) > 0.1f ? lateral < 0 : c->Lateral(Position()) < 0;
        _velocity = {};
    }
    _inTallCover = c->IsTall(CoverSettings.TallThreshold);
    float lateral = Vec3::Dot(move, c->Right()) * magnitude;
    if (lateral < -0.1f) _standingLeft = true;
    if (lateral > 0.1f) _standingLeft = false;
    // Explicit requests come after the steering and override it; if both are set, right wins.
    if (_in.standLeft) _standingLeft = true;
    if (_in.standRight) _standingLeft = false;
}

void CharacterMotor::UpdateCorners() {
    _nearLeft = _nearRight = false;
    hp::Cover* c = _cover.Get();
    if (!c) return;
    Vec3 p = Position();
    float half = c->HalfWidth();
    float lateral = c->Lateral(p);
    // Along the face onto a neighbour, or held at the end.
    if (lateral < -half && c->LeftAdjacent()) {
        _cover = c->LeftAdjacent();
        c = _cover.Get();
    } else if (lateral > half && c->RightAdjacent()) {
        _cover = c->RightAdjacent();
        c = _cover.Get();
    }
    // Measured again because the cover may just have changed to a neighbour, with its own width
    // and middle.
    half = c->HalfWidth();
    lateral = c->Lateral(p);
    float peekOut = _isPeeking ? Radius + 0.3f : 0.0f;
    // Only the end being peeked from is opened up. With a half width of 1 and a Radius of 0.3, the
    // left limit moves from -1 to -1.6.
    float lo = -half - (_isPeeking && _standingLeft ? peekOut : 0.0f);
    float hi = half + (_isPeeking && !_standingLeft ? peekOut : 0.0f);
    float clamped = std::clamp(lateral, lo, hi);
    // Keep the body at the face.
    Vec3 target = c->FaceCenter(p.y) + c->Right() * clamped - c->Forward() * (Radius + kSkin);
    if (_isPeeking) {
        // Step out past the corner to aim, through the world like any walk.
        Vec3 out =
            c->FaceCenter(p.y) + c->Right() * (_standingLeft ? lo : hi) - c->Forward() * (Radius + kSkin);
        Move(out - p, 0);
    } else if ((target - p).SqrMagnitude() > 1e-8f) {
        Move(target - p, 0);
    }
    // Read again because Move may have been stopped short by something in the way, and the flags
    // must describe where the body really is.
    p = Position();
    lateral = c->Lateral(p);
    _inTallCover = c->IsTall(CoverSettings.TallThreshold);
    // A little slack: fighters walk to the point exactly the trigger distance in from an end and
    // stop a hair short of it against the face.
    float trigger = CoverSettings.CornerAimTriggerDistance + kCornerSlack;
    // An end that continues into a neighbour is no corner. With a half width of 1 and a trigger
    // distance of 0.2, the left flag is set from -0.75 outwards.
    _nearLeft = !c->LeftAdjacent() && lateral <= -half + trigger;
    _nearRight = !c->RightAdjacent() && lateral >= half - trigger;
}

void CharacterMotor::StartClimb() {
    hp::Cover* c = _cover.Get();
    Vec3 p = Position();
    // Lands on the far side, clear of the wall: a distance to the face of 0.35, a depth of 0.4, a
    // Radius of 0.3 and the 0.1 margin make 1.15 forward.
    Vec3 to = p + c->Forward() * (c->DistanceFromFace(p) + c->Depth() + Radius + 0.1f);
    Vec3 lo = to + Vec3::Up() * (Radius + StepHeight);
    Vec3 hi = to + Vec3::Up() * std::max(StandingHeight - Radius, Radius + StepHeight);
    // Without room beyond the wall nothing changes and the character stays in cover.
    if (!HasRoom(lo, hi, Radius - kSkin)) return;
    _cover = nullptr;
    _climbFrom = p;
    _climbTo = to;
    // Kept above zero because Step takes a positive _climbLeft as the sign of a climb; with a
    // ClimbTime of zero the climb would never run.
    _climbLeft = std::max(ClimbTime, 1e-3f);
    _velocity = {};
}

// ---------------------------------------------------------------- stance and aim

void CharacterMotor::UpdateStance() {
    hp::Cover* c = _cover.Get();
    Vec3 p = Position();
    Vec3 look = _hasLookTarget ? Level(_lookTarget - p).Normalized() : Level(Forward()).Normalized();
    if (look != Vec3{}) _lookYaw = YawOf(look);
    _wantsToAim = _in.aim;
    // Looking more than about 100 degrees away from the wall counts as aiming back, which needs no
    // corner.
    _isAimingBack = c && look != Vec3{} && Vec3::Dot(look, c->Forward()) < -0.2f;

    bool wasPeeking = _isPeeking;
    _isPeeking = false;
    // On a wall so short that both ends are near, the side it stands at decides; otherwise the
    // only near end is used, and _standingLeft follows it.
    if (c && _inTallCover && (_in.aim || _in.cornerPeek) && !_isAimingBack) {
        // Around the corner on the side it stands at, or the one it is asked to peek from.
        if (_nearLeft && (_standingLeft || !_nearRight)) {
            _standingLeft = true;
            _isPeeking = true;
        } else if (_nearRight) {
            _standingLeft = false;
            _isPeeking = true;
        }
    }
    // Stepping back in from a corner starts from rest.
    if (wasPeeking && !_isPeeking && c) _velocity = {};

    // Tall cover blocks aiming unless the character leans out or faces away from it; over low
    // cover it can aim directly.
    bool canAim = _held && (!c || !_inTallCover || _isPeeking || _isAimingBack);
    _isAiming = _in.aim && canAim;
    _isZoomed = _in.zoom && _isAiming;

    // Low cover hides only a crouching body, so aiming from it means standing up.
    bool crouch = _in.crouch || (c && !_inTallCover && !_isAiming);
    if (crouch != _isCrouching || _height != (crouch ? CrouchHeight : StandingHeight)) {
        if (!crouch) {
            // Stand up only where there is room.
            float r = Radius - kSkin;
            Vec3 lo = p + Vec3::Up() * (_height + r);
            // Only the space above the present head is tested. Going from 1.0 to 1.8 with r =
            // 0.28, the ends lie at 1.28 and 1.52, so the capsule spans just 1.0 to 1.8.
            Vec3 hi = p + Vec3::Up() * std::max(StandingHeight - r, _height + r);
            if (!c && _height < StandingHeight - 1e-3f && !HasRoom(lo, hi, r)) crouch = true;
        }
        _isCrouching = crouch;
        _height = crouch ? CrouchHeight : StandingHeight;
        ResizeCapsule();
    }
}

bool CharacterMotor::HasRoom(Vec3 lo, Vec3 hi, float radius) const {
    // Whether a capsule of space is free of everything but the body itself (its own capsule
    // touches the space over its head) and what it carries.
    std::array<Collider*, 16> found;
    int n = Physics::OverlapCapsuleNonAlloc(lo, hi, radius, found, Physics::DefaultRaycastLayers, kSolid);
    for (int i = 0; i < n; ++i) {
        SceneObject* o = found[static_cast<size_t>(i)]->Object();
        if (o && o != Object() && !o->IsChildOf(Object())) return false;
    }
    return true;
}

void CharacterMotor::Turn(float dt) {
    Vec3 want{};
    Vec3 p = Position();
    hp::Cover* c = _cover.Get();
    // Aiming back faces the target too, but only after cover and walking had their turn.
    if ((_isAiming || _wantsToAim) && _hasLookTarget)
        want = Level(_lookTarget - p);  // NOLINT(bugprone-branch-clone): the order matters
    else if (c && !_isAimingBack)
        want = c->Forward();
    else if (Level(_velocity).SqrMagnitude() > 0.01f)
        want = Level(_velocity);
    else if (_hasLookTarget && _isAimingBack)
        want = Level(_lookTarget - p);
    // Having nothing to face leaves the heading as it is.
    want = want.Normalized();
    if (want == Vec3{}) return;
    float current = ForwardYaw();
    float d = DeltaAngle(current, YawOf(want));
    // TurnSpeed is in degrees per second: 360 with a dt of 0.02 allows 7.2 degrees in this step,
    // taken the shorter way round.
    float maxTurn = TurnSpeed * dt;
    float turn = std::clamp(d, -maxTurn, maxTurn);
    Transform().SetRotation(YawRotation(current + turn));
}

// Works the yaw out again only when x or z of the forward vector has changed, compared bit for
// bit; y plays no part because YawOf ignores it.
float CharacterMotor::ForwardYaw() {
    const Vec3 f = Forward();
    const auto x = std::bit_cast<uint32_t>(f.x), z = std::bit_cast<uint32_t>(f.z);
    if (!_yawKnown || x != _yawForX || z != _yawForZ) {
        _forwardYaw = YawOf(f);
        _yawForX = x;
        _yawForZ = z;
        _yawKnown = true;
    }
    return _forwardYaw;
}

// Keeps the last rotation, since Turn and UpdatePivot often ask for the same yaw while a character
// holds its heading.
Quat CharacterMotor::YawRotation(float yaw) {
    const auto bits = std::bit_cast<uint32_t>(yaw);
    if (!_rotationKnown || bits != _rotationFor) {
        _yawRotation = Quat::Euler(0, yaw, 0);
        _rotationFor = bits;
        _rotationKnown = true;
    }
    return _yawRotation;
}

// The target is handed to the gun on every step, not just when firing. A shot needs the trigger,
// an aim that the cover allows and a gun that is neither being drawn nor reloading.
void CharacterMotor::Fire() {
    hp::Gun* g = _held.Get();
    if (!g) return;
    g->SetTarget(FireTarget);
    if (_in.fire && _isAiming && IsGunReady()) g->TryFire();
}

// ---------------------------------------------------------------- moving through the world

void CharacterMotor::ResizeCapsule() {
    // The object's position is at the feet, so the centre lies half the height above it. A capsule
    // cannot be shorter than its two round ends, hence the minimum of two radii.
    if (CapsuleCollider* c = _capsule.Get()) {
        c->SetRadius(Radius);
        c->SetHeight(std::max(_height, 2 * Radius));
        c->SetCenter(Vec3{0, std::max(_height, 2 * Radius) * 0.5f, 0});
    }
}

// hitDist and normal are written only on a hit. The capsule is thinner by the skin and cast
// further by the same amount, so a wall the body already rests against is still found. With a
// Radius and StepHeight of 0.3, its lowest point is 0.32 above the feet.
bool CharacterMotor::SweepCapsule(Vec3 feet, Vec3 dir, float dist, float& hitDist, Vec3& normal) const {
    // The lowest StepHeight is left out: steps and small bumps go under and are climbed by Ground.
    Vec3 lo = feet + Vec3::Up() * (Radius + StepHeight);
    Vec3 hi = feet + Vec3::Up() * std::max(_height - Radius, Radius + StepHeight);
    RaycastHit hit;
    if (!Physics::CapsuleCast(lo, hi, Radius - kSkin, dir, hit, dist + kSkin, Physics::DefaultRaycastLayers,
                              kSolid))
        return false;
    hitDist = hit.distance;
    normal = hit.normal;
    return true;
}

// Changes only the level position; height belongs to Ground.
void CharacterMotor::Move(Vec3 delta, float) {
    Vec3 p = Position();
    Vec3 remaining = Level(delta);
    // Slide along what it meets, a few times at most.
    for (int i = 0; i < 3; ++i) {
        float dist = remaining.Magnitude();
        if (dist < 1e-6f) break;
        Vec3 dir = remaining / dist;
        float hitDist;
        Vec3 normal;
        if (!SweepCapsule(p, dir, dist, hitDist, normal)) {
            p += remaining;
            break;
        }
        // Stops a skin short of the contact: a hit at 0.5 allows 0.48.
        float go = std::max(0.0f, hitDist - kSkin);
        p += dir * std::min(go, dist);
        remaining = remaining - dir * std::min(go, dist);
        Vec3 n = Level(normal).Normalized();
        if (n == Vec3{}) break;
        // Removes the part that heads into the wall. A remainder of (1, 0, 1) against a normal of
        // (-1, 0, 0) becomes (0, 0, 1), which the next round sweeps again.
        remaining = remaining - n * Vec3::Dot(remaining, n);
    }
    Transform().SetPosition(p);
}

void CharacterMotor::Ground(float dt) {
    Vec3 p = Position();
    Vec3 g = Physics::Gravity();
    _verticalSpeed += g.y * dt;
    // Limits how far one long step can drop a body that was standing.
    if (_grounded && _verticalSpeed < 0) _verticalSpeed = std::max(_verticalSpeed, -1.0f);
    float fall = std::max(0.0f, -_verticalSpeed * dt);
    float r = Radius - kSkin;
    Vec3 origin = p + Vec3::Up() * (Radius + StepHeight);
    // The first part brings the sphere down to the feet. While grounded it looks another
    // StepHeight lower, so walking down stairs keeps contact; in the air it looks only as far as
    // this step's fall, so the body is not pulled down early.
    float reach = (Radius + StepHeight) - r + (_grounded ? StepHeight : 0.0f) + fall + kSkin;
    RaycastHit hit;
    bool found = Physics::SphereCast(origin, r, Vec3::Down(), hit, reach, Physics::DefaultRaycastLayers,
                                     kSolid, _ground);
    float cosSlope = std::cos(MaxSlope / kRad2Deg);
    // The normal's y is the cosine of the slope, about 0.707 at 45 degrees. Steeper ground counts
    // as none, and the body goes on falling.
    if (found && hit.normal.y >= cosSlope - 1e-4f) {
        // The lowest point of the sphere where it stopped. This also lifts the body onto steps
        // that the sweep passed over.
        float groundY = origin.y - hit.distance - r;
        p.y = groundY;
        _grounded = true;
        _verticalSpeed = 0;
    } else {
        _grounded = false;
        p.y -= fall;
    }
    Transform().SetPosition(p);
}

// In cover the pivot is held within the wall's width, so it stays at the corner while the body
// leans out past it, and it takes the wall's yaw rather than the body's. PivotOffset is added in
// world axes and does not turn with the character.
void CharacterMotor::UpdatePivot() {
    Vec3 p = Position();
    if (hp::Cover* c = _cover.Get()) {
        float half = c->HalfWidth();
        float lateral = std::clamp(c->Lateral(p), -half, half);
        _pivotPosition = c->FaceCenter(p.y) + c->Right() * lateral - c->Forward() * Radius + PivotOffset;
        _pivotRotation = Quat::Euler(0, c->Yaw(), 0);
    } else {
        _pivotPosition = p + PivotOffset;
        _pivotRotation = YawRotation(ForwardYaw());
    }
}

}  // namespace hp
