/*
 * Orbits the player's character with the mouse and aims its weapon from the resulting view.
 * Nothing moves until a first angle is set, from outside or by the fallback routine. Each
 * LateUpdate then turns the angles, follows the smoothed pivot, pulls the camera in front of walls
 * and places it; only then does it aim, since the aiming reads the new transform. The pose for the
 * character's stance is chosen last, and the eased pivot, offset and tilt show in the next frame's
 * placement. OnGUI draws the crosshair from the alpha and target distance left by that work.
 */
#include "camera/ThirdPersonCamera.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "camera/EnemyDisplayManager.h"
#include "platform/CharacterRegistry.h"
#include "platform/GameTrace.h"
#include "platform/Gui.h"
#include "platform/Gun.h"
#include "platform/Input.h"
#include "platform/Time.h"

namespace hp {

namespace {
// Into (−180, 180]: one frame's drag never turns the long way round.
float WrapDelta(float d) {
    // fmod keeps the sign of its input, so negatives are lifted first: 200 becomes -160, and -190
    // becomes 170.
    d = std::fmod(d, 360.0f);
    if (d < 0) d += 360.0f;
    if (d > 180.0f) d -= 360.0f;
    return d;
}
}  // namespace

// The 64 entries are the fixed buffer for the forward aim ray, so LookAndFireForward looks at no
// more hits than that.
ThirdPersonCamera::ThirdPersonCamera() : _hits(64) {
    // The wall-clip ray seldom meets more than a few colliders; the list keeps what it grew to.
    m_Hits.reserve(16);
    _candidates.reserve(16);
}

void ThirdPersonCamera::Awake() {
    // Starting at the default pose's offset spares the first frames an ease out from nothing.
    _offset = States.Default.Offset;
    m_Transform = &Transform();
    _camera = GetComponent<Camera>();
}

void ThirdPersonCamera::Start() {
    m_RayHitComparer = RayHitComparer{};
    StartRoutine(AwaitInitAngle());
}

Routine ThirdPersonCamera::AwaitInitAngle() {
    // The save point gives the first angle at the end of the first frame; its routine and this
    // one resume in no fixed order there, so look one frame later.
    co_await EndOfFrame{};
    co_await NextFrame{};
    // Fallback when nobody gave an angle: keep the camera's own heading and level the pitch.
    if (!isInitAngle) SetInitAngle(Quat::Euler(0, Transform().EulerAngles().y, 0));
}

// The first call wins and later ones are ignored, so a start angle cannot override the player's
// turning. Angles are stored from 0 up to 360: a heading of -90 is kept as 270.
void ThirdPersonCamera::SetInitAngle(Quat initAngle) {
    if (isInitAngle) return;
    isInitAngle = true;
    Vec3 e = initAngle.EulerAngles();
    auto to360 = [](float a) {
        a = std::fmod(a, 360.0f);
        return a < 0 ? a + 360.0f : a;
    };
    Vertical = to360(e.x);
    Horizontal = to360(e.y);
}

void ThirdPersonCamera::LateUpdate() {
    CharacterMotor* m = Target.Get();
    if (!m || !isInitAngle) return;
    const float dt = Time::DeltaTime();
    const float scale = Time::TimeScale();

    float hs = HorizontalRotateSpeed, vs = VerticalRotateSpeed;
    // Zooming scales the mouse speed by zoomAimPrecision, for both axes alike.
    if (Input::GetButton("Zoom")) {
        hs *= zoomAimPrecision;
        vs *= zoomAimPrecision;
    }
    // Multiplying by the time scale stops the mouse from turning the view while the game is paused
    // at scale 0.
    Horizontal += WrapDelta(hs * Input::GetAxis("CnMouse X") * scale);
    float v = Vertical + WrapDelta(-vs * Input::GetAxis("CnMouse Y") * scale);
    Vertical = v < angleLimitDown ? angleLimitDown : v > angleLimitUp ? angleLimitUp : v;

    const Quat R = m->CameraPivotRotation();
    _follow.Follow(*m, dt);
    // The first frame takes the pivot's rotation whole, as there is no earlier one to ease from.
    if (!_motorRotationSet) {
        _motorRotation = R;
        _motorRotationSet = true;
    } else {
        // Uses the sharpness that Follow has just updated, so rotation and position ease together
        // after a cover change. At dt 0.02 and sharpness 0.5 the weight is 0.06 + 0.94 * 0.5 =
        // 0.53; at sharpness 1 it is 1 and the rotation is taken as it is.
        _motorRotation =
            Quat::Slerp(_motorRotation, R, 3 * dt + (1 - 3 * dt) * mathf::Clamp01(_follow.sharpness));
    }

    const Quat O = Quat::Euler(Vertical, Horizontal, 0);
    // The wanted place before walls are considered: smoothed pivot, plus the pose's pivot turned
    // with the character, plus the pose's offset turned with the mouse angles.
    const Vec3 D = _follow.position + _motorRotation * _pivot + O * _offset;
    const Vec3 C = ProtectFromWallClip(D);

    // The look point lies 100 units out along the mouse direction. Aiming at a far point rather
    // than copying the angles keeps it centred even when a wall has moved the camera; _orientation
    // then adds the pose's tilt.
    const Vec3 L = _follow.position + _pivot + O * Vec3::Forward() * 100;
    const Vec3 look = Quat::Euler(_orientation) * (L - C);
    m_Transform->SetPosition(C);
    m_Transform->LookAt(C + look, Vec3::Up());

    if (autoCross)
        findTarget(C);
    else
        LookAndFireForward(C);

    float h = 0;
    const CameraPose& pose = ChoosePose(*m, h);
    _pose = &pose;
    // The share of the way covered this frame: 0.3 at dt 0.05, and the whole way from a sixth of a
    // second up, so a long frame cannot overshoot.
    const float f = mathf::Clamp01(6 * dt);
    if (Camera* cam = _camera.Get()) cam->fieldOfView = mathf::Lerp(cam->fieldOfView, pose.FOV, f);
    _crosshairAlpha = mathf::Lerp(_crosshairAlpha, h, f);
    _pivot = Vec3::Lerp(_pivot, pose.Pivot, f);
    _offset = Vec3::Lerp(_offset, pose.Offset, f);
    _orientation = Vec3::Lerp(_orientation, pose.Orientation, f);

    // Left to the end because Follow compares it with the present state; set earlier, it would
    // hide a cover change and the pivot would jump.
    _follow.wasInCover = PivotFollow::InCover(*m);
}

// The tests run from the strongest state down and the first match wins: dead, zoomed, climbing,
// peeking, in the open, then in cover. h is the alpha the crosshair eases towards; it is 1 unless
// a branch below lowers it.
const CameraPose& ThirdPersonCamera::ChoosePose(const CharacterMotor& m, float& h) const {
    h = 1;
    const bool cover = m.IsInCover();
    const bool tall = m.IsInTallCover();
    const bool left = m.IsStandingLeft();
    // Aiming back over a tall cover counts as open, the same rule as PivotFollow::InCover without
    // the call.
    const bool open = !cover || m.IsAimingBackOverTallCover();
    const CameraPoseSet& s = States;

    if (!m.IsAlive()) return s.Dead;
    if (m.IsZoomed()) {
        if (m.IsAimingAroundCorner()) {
            if (!cover) return s.RightLowCornerZoom;
            if (tall) return left ? s.LeftTallCornerZoom : s.RightTallCornerZoom;
            return left ? s.LeftLowCornerZoom : s.RightLowCornerZoom;
        }
        if (open) return m.IsCrouching() ? s.CrouchZoom : s.Zoom;
        if (tall) return s.LowCoverZoom;
        return m.IsAimingBackFromCover() ? s.LowCoverBackZoom : s.LowCoverZoom;
    }
    if (m.IsClimbing()) return s.Climb;
    const bool peek = m.CanPeekLeft() || m.CanPeekRight();
    // The left corner needs both a cover and a left stance; any other peek uses the right one.
    if (peek) return (cover && left) ? s.LeftCorner : s.RightCorner;
    if (open) {
        if (m.IsCrouching()) return s.Crouch;
        if (m.WantsToAim()) return s.Aim;
        // Standing in the open without wanting to aim is the one uncovered stance that fades the
        // crosshair out.
        h = 0;
        return s.Default;
    }
    if (!tall) return s.LowCover;
    if (m.IsAimingBackFromCover()) return s.TallCoverBack;
    // Facing into the tall wall (and at no corner) the crosshair fades out.
    const CharacterCoverSettings& cs = m.CoverSettings;
    h = m.IsInCoverFront(m.HorizontalAngle(), cs.TallWallAimFacingAngle, cs.TallWallAimOppositeAngle) ? 0 : 1;
    return left ? s.TallCoverLeft : s.TallCoverRight;
}

// Casts from the head towards the wanted position and returns that position unless something solid
// is in between. Target is read unchecked, so the caller must have made sure it is set.
Vec3 ThirdPersonCamera::ProtectFromWallClip(Vec3 oldPosition) {
    const Vec3 S = Target->Object()->Position();
    const Vec3 A = S + headPosition;
    Vec3 dir = oldPosition - A;
    // With the wanted position at the head itself there is no direction to normalize, so it stays
    // zero.
    dir = dir.Magnitude() > 1e-5f ? dir.Normalized() : Vec3{};
    const float length = (oldPosition - (S + Vec3::Up())).Magnitude();

    Physics::RaycastAll(Ray{A, dir}, m_Hits, length, Physics::DefaultRaycastLayers);
    std::sort(m_Hits.begin(), m_Hits.end(), m_RayHitComparer);

    Vec3 result = oldPosition;
    float nearest = Physics::Infinity;
    const Vec3 forward = m_Transform->Forward();  // last frame's facing: the new one comes after
    for (const RaycastHit& hit : m_Hits) {
        if (hit.distance >= nearest) continue;
        Collider* c = hit.collider.Get();
        // Triggers never block the view, nor do bodies carrying dontClipTag; skipping them before
        // nearest is set lets a wall behind them still count.
        if (!c || c->IsTrigger()) continue;
        if (Rigidbody* rb = c->AttachedRigidbody(); rb && rb->Object()->CompareTag(dontClipTag)) continue;
        nearest = hit.distance;
        // Stepping 0.21 along the view from the hit point keeps the camera off the surface itself.
        result = hit.point + forward * 0.21f;
    }
    return result;
}

// The configured gun object when it is switched on and still exists, else the camera.
Vec3 ThirdPersonCamera::GunPoint() const {
    if (useGunPosition)
        if (SceneObject* g = GunPosition.Get()) return g->Position();
    return m_Transform->Position();
}

// True means the line is clear. The first thing hit on the way to a point 1.5 above obj must
// belong to a body tagged Enemy and, when a candidate is given, be that candidate or a child of
// it. A wall or another enemy in front therefore fails it.
bool ThirdPersonCamera::CheckWall(Vec3 obj, const SceneObject* candidate) const {
    const Vec3 origin = GunPoint();
    RaycastHit hit;
    if (!Physics::Raycast(origin, (obj + Vec3{0, 1.5f, 0}) - origin, hit, Physics::Infinity,
                          Physics::DefaultRaycastLayers))
        return false;
    SceneObject* body = hit.BodyObject();
    if (!body || !body->CompareTag("Enemy")) return false;
    return !candidate || body == candidate || body->IsChildOf(candidate);
}

void ThirdPersonCamera::findTarget(Vec3 C) {
    CharacterMotor* m = Target.Get();
    const Vec3 Q = m_Transform->Position();
    const Camera* main = Camera::Main();
    const Vec3 F = main ? main->Transform().Forward() : m_Transform->Forward();
    // Comparing cosines avoids an arc cosine per fighter; a smaller angle has a larger cosine, so
    // an AutoAimPrecision of 10 asks for more than about 0.985.
    const float cosLimit = std::cos(AutoAimPrecision * kDeg2Rad);

    CharacterRegistry::RefreshIfDue();
    const std::vector<CharacterEntry>* list = CharacterRegistry::List();
    if (!list) return;

    // The best aligned fighter in range and in the cone with a clear line wins (the first in the
    // list among equals). Sorted best first, the first with a clear line is that one, so those
    // below it need neither a projection nor a ray.
    _candidates.clear();
    const SceneObject* self = m->Object();
    for (const CharacterEntry& e : *list) {
        SceneObject* obj = e.Object();
        CharacterMotor* em = e.Motor();
        if (!obj || obj == self) continue;
        // A fighter who died since the list was built is no target.
        if (!em || !em->IsAlive()) continue;
        const Vec3 p = obj->Position();
        // Range and direction are measured on the ground plane, so a height difference does not
        // count. For a level view along +z, a fighter at (3, 0, 4) from the camera has length 5
        // and d = 4 / 5 = 0.8.
        const Vec3 h{p.x - Q.x, 0, p.z - Q.z};
        const float len = h.Magnitude();
        // The lower bound also guards the division below against a fighter exactly above or
        // beneath the camera.
        if (!(len > 0 && len < AutoAimDistance)) continue;
        const float d = (F.x * h.x + F.z * h.z) / len;
        if (!(d > cosLimit && d > -1)) continue;
        // Kept in order of d, highest first, after those of the same d (a few: no heap).
        _candidates.push_back({d, &e});
        for (size_t i = _candidates.size() - 1; i > 0 && _candidates[i - 1].d < d; --i)
            std::swap(_candidates[i - 1], _candidates[i]);
    }
    bool found = false;
    Vec3 aim{};
    SceneObject* chosen = nullptr;
    // Candidates point into the registry's list, so they are good only within this call and are
    // gathered afresh in the next.
    for (const AimCandidate& c : _candidates) {
        SceneObject* obj = c.entry->Object();
        const Vec3 p = obj->Position();
        if (!c.entry->IsInSight(0.01f) || !CheckWall(p, obj)) continue;
        // Aims at 80 % of the present height, so the point sinks when the target crouches: 1.44
        // above its position at a height of 1.8.
        aim = p + Vec3::Up() * (c.entry->Motor()->CurrentHeight() * 0.8f);
        chosen = obj;
        found = true;
        break;
    }

    if (found) {
        m->InputFireFrom(GunPoint());
        if (EnemyDisplayManager* edm = EDM.Get()) edm->TargetCrossON(aim);
        m->SetLookTarget(aim);
        m->FireTarget = aim;
        NoteTarget(chosen, aim);
    } else {
        // With no target the cross goes, the normal crosshair returns and the shot follows the
        // view.
        if (EnemyDisplayManager* edm = EDM.Get()) edm->TargetCrossOFF();
        LookAndFireForward(C);
    }
}

// The character looks at a point 1000 units ahead whatever the ray meets; only the fire target
// moves to the nearest accepted hit.
void ThirdPersonCamera::LookAndFireForward(Vec3 C) {
    CharacterMotor* m = Target.Get();
    const Vec3 Q = m_Transform->Position();
    const Vec3 G = m_Transform->Forward();
    Vec3 T = Q + G * 1000;
    m->SetLookTarget(T);

    // Hits no farther from the camera than the top of the character are ignored, so things between
    // the camera and the character do not draw fire. With minD 3 and hits at 2, 6 and 9, the one
    // at 6 wins; the loop finds it whatever order the hits come in.
    const float minD = (C - m->Top()).Magnitude();
    float best = (C - T).Magnitude();
    const int n =
        Physics::RaycastNonAlloc(Ray{Q, G}, _hits, Physics::Infinity, Physics::DefaultRaycastLayers);
    const SceneObject* self = m->Object();
    // While aiming precisely the target goes one unit beyond the surface along the view.
    const Vec3 deeper = m->IsAimingPrecisely() ? G : Vec3{};
    for (int i = 0; i < n; ++i) {
        const RaycastHit& hit = _hits[static_cast<size_t>(i)];
        Collider* c = hit.collider.Get();
        if (!c || c->Object() == self || c->IsTrigger()) continue;
        const float d = (C - hit.point).Magnitude();
        if (minD < d && d < best) {
            T = hit.point + deeper;
            best = d;
        }
    }
    // OnGUI projects the gun's directions at this distance to place the crosshair.
    _lastTargetDistance = (Q - T).Magnitude();
    m->FireTarget = T;
    m->InputFireFrom(GunPoint());
    NoteTarget(nullptr, T);
}

// Hides the cross on both switches, so none is left behind when the mode ends; when it begins,
// findTarget shows it again once it holds a target.
void ThirdPersonCamera::EnableAutoCross() {
    autoCross = !autoCross;
    if (EnemyDisplayManager* edm = EDM.Get()) edm->TargetCrossOFF();
}

// Called each frame but records only changes of target. _aimNoted lets the very first note through
// even when the target is none, which stands for firing straight ahead.
void ThirdPersonCamera::NoteTarget(SceneObject* chosen, Vec3 point) {
    if (_aimNoted && _aimed.Get() == chosen) return;
    _aimNoted = true;
    _aimed = chosen;
    if (GameTrace::IsOn("aim"))
        GameTrace::Write("aim", {{"target", chosen ? chosen->Path() : std::string()}, {"point", point}});
}

void ThirdPersonCamera::OnGUI() {
    if (!Crosshair || !IsCrosshairEnabled) return;
    const float W = static_cast<float>(Screen::Width()), H = static_cast<float>(Screen::Height());
    const float size = CrosshairSize * H;
    Vec2 centre{W / 2, H / 2};
    if (CharacterMotor* m = Target.Get()) {
        const Camera* cam = _camera.Get();
        if (const Gun* g = m->Gun(); g && cam) {
            const Vec3 o = g->Origin();
            // p1 is where the gun is meant to point and p2 where it points now; their gap times
            // the recoil intensity shifts the crosshair. A gap of (10, 20) at 0.5 moves it by +5
            // in x and -10 in y, the sign turning because the drawn y runs against the projected
            // one.
            const Vec3 p1 = cam->WorldToScreenPoint(o + g->TargetDirection() * _lastTargetDistance);
            const Vec3 p2 = cam->WorldToScreenPoint(o + g->Direction() * _lastTargetDistance);
            const float k = g->RecoilIntensity();
            centre.x += (p2.x - p1.x) * k;
            centre.y -= (p2.y - p1.y) * k;
        }
    }
    // The GUI colour is shared state, so it is put back after drawing; otherwise later elements
    // would take on the crosshair's alpha.
    const Color saved = GUI::color;
    GUI::color = Color(1, 1, 1, _crosshairAlpha);
    GUI::DrawTexture(Rect{centre.x - size / 2, centre.y - size / 2, size, size}, Crosshair);
    GUI::color = saved;
}

}  // namespace hp

using namespace hp;

HP_REGISTER(ThirdPersonCamera, "ThirdPersonCamera") {
    t.Field("Target", &ThirdPersonCamera::Target)
        .Field("HorizontalRotateSpeed", &ThirdPersonCamera::HorizontalRotateSpeed)
        .Field("VerticalRotateSpeed", &ThirdPersonCamera::VerticalRotateSpeed)
        .Field("IsCrosshairEnabled", &ThirdPersonCamera::IsCrosshairEnabled)
        .Field("Crosshair", &ThirdPersonCamera::Crosshair)
        .Field("CrosshairSize", &ThirdPersonCamera::CrosshairSize)
        .Field("States", &ThirdPersonCamera::States)
        .Field("Horizontal", &ThirdPersonCamera::Horizontal)
        .Field("Vertical", &ThirdPersonCamera::Vertical)
        .Field("angleLimitDown", &ThirdPersonCamera::angleLimitDown)
        .Field("angleLimitUp", &ThirdPersonCamera::angleLimitUp)
        .Field("zoomAimPrecision", &ThirdPersonCamera::zoomAimPrecision)
        .Field("autoCross", &ThirdPersonCamera::autoCross)
        .Field("GunPosition", &ThirdPersonCamera::GunPosition)
        .Field("useGunPosition", &ThirdPersonCamera::useGunPosition)
        .Field("EDM", &ThirdPersonCamera::EDM)
        .Field("AutoAimPrecision", &ThirdPersonCamera::AutoAimPrecision)
        .Field("AutoAimDistance", &ThirdPersonCamera::AutoAimDistance)
        .Field("dontClipTag", &ThirdPersonCamera::dontClipTag)
        .Field("headPosition", &ThirdPersonCamera::headPosition);
    // Makes the two calls reachable by name, alongside the fields above.
    t.Op("SetInitAngle", &ThirdPersonCamera::SetInitAngle)
        .Op("EnableAutoCross", &ThirdPersonCamera::EnableAutoCross);
}
