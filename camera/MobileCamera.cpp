/*
 * Places a follow camera at an eased offset from the smoothed pivot of its target, once a frame
 * after the updates. The look direction and last frame's danger scale set the offset and look
 * shift; the danger check then moves the scale for the next frame. The eased offset also defines
 * the screen's forward, which goes to the target's PlayerController.
 */
#include "camera/MobileCamera.h"

#include "platform/CharacterRegistry.h"
#include "platform/Cover.h"
#include "platform/PlayerController.h"
#include "platform/Rendering.h"
#include "platform/Time.h"

namespace hp {

// With an offset of (-3, 9, -3) this is (0.707, 0, 0.707). It is zero until the first LateUpdate
// has moved the offset from its start at zero.
Vec3 MobileCamera::Forward() const {
    const Vec3 f{-_offset.x, 0, -_offset.z};
    return f.Magnitude() > 1e-5f ? f.Normalized() : Vec3{};
}

// Goes by distance alone, with both ends left out: in the default band of 5 to 10, a character at
// 4 does not count.
bool MobileCamera::InDanger(const CharacterMotor& m) const {
    CharacterRegistry::RefreshIfDue();
    const std::vector<CharacterEntry>* list = CharacterRegistry::List();
    if (!list) return false;
    const SceneObject* self = m.Object();
    const Vec3 p = m.Position();
    for (const CharacterEntry& e : *list) {
        const SceneObject* obj = e.Object();
        if (!obj || obj == self) continue;
        const float d = Vec3::Distance(obj->Position(), p);
        if (EnemyDistances.Min < d && d < EnemyDistances.Max) return true;
    }
    return false;
}

void MobileCamera::OnDisable() {
    if (CharacterMotor* m = Target.Get())
        if (auto* controller = m->GetComponent<PlayerController>()) controller->Forward = {};
}

void MobileCamera::LateUpdate() {
    CharacterMotor* m = Target.Get();
    if (!m) return;
    const float dt = Time::DeltaTime();

    const Cover* cover = m->CurrentCover();
    _lookVector =
        (!cover || m->IsAimingBackOverTallCover() || m->IsAiming()) ? m->Forward() : cover->Forward();

    const Vec3 perfectOffset = Vec3::Lerp(CalmOffset, DangerOffset, _offsetScale);
    const float step = OffsetSpeed * dt;
    _offset = Vec3::Lerp(_offset, perfectOffset, step);
    const Vec3 f = Forward(), r = Right();
    const float along = Vec3::Dot(f, _lookVector), side = Vec3::Dot(r, _lookVector);
    const LookOffsets& o = TargetOffsets;
    // Clamping drops the negative weights, so at most two neighbouring shifts blend. With default
    // offsets, facing +z gives 0.707 of Up and 0.707 of Left, together (0, 0, 1.41).
    const Vec3 perfectShift = o.Up * mathf::Clamp01(along) + o.Down * mathf::Clamp01(-along) +
                              o.Right * mathf::Clamp01(side) + o.Left * mathf::Clamp01(-side);
    _targetOffset = Vec3::Lerp(_targetOffset, perfectShift, step);

    if (auto* controller = m->GetComponent<PlayerController>()) controller->Forward = Forward();

    // Danger refills the hold, which then drains over ZoomDelay seconds: at 0.5 and dt 0.02 it
    // loses 0.04 a frame. The scale keeps climbing until the hold is empty.
    if (InDanger(*m))
        _zoom = 1;
    else if (ZoomDelay > 0)
        _zoom = mathf::Clamp01(_zoom - dt / ZoomDelay);
    else
        _zoom = 0;  // no delay: the ease back starts at once (a negative one would hold it for good)
    _offsetScale = mathf::Clamp01(_zoom > 0 ? _offsetScale + step : _offsetScale - step);

    _follow.Follow(*m, dt);

    SceneObject& self = Transform();
    self.SetPosition(_follow.position + _offset);
    self.LookAt(_follow.position + _targetOffset, Vec3::Up());

    if (Camera* cam = GetComponent<Camera>()) cam->fieldOfView = mathf::Lerp(cam->fieldOfView, FOV, 6 * dt);
    // Must come after Follow, which finds a cover change by comparing with this flag.
    _follow.wasInCover = PivotFollow::InCover(*m);
}

}  // namespace hp

using namespace hp;

HP_REGISTER(MobileCamera, "MobileCamera") {
    t.Field("Target", &MobileCamera::Target)
        .Field("CalmOffset", &MobileCamera::CalmOffset)
        .Field("DangerOffset", &MobileCamera::DangerOffset)
        .Field("OffsetSpeed", &MobileCamera::OffsetSpeed)
        .Field("ZoomDelay", &MobileCamera::ZoomDelay)
        .Field("FOV", &MobileCamera::FOV)
        .Field("EnemyDistances", &MobileCamera::EnemyDistances)
        .Field("TargetOffsets", &MobileCamera::TargetOffsets);
}
