#pragma once
// The character motor of the cover shooter: a capsule that walks, runs and crouches through the
// physics world, takes cover, peeks, aims and fires. The player's controller and the AI give it
// the same inputs each frame; the motor acts on them after all per-frame hooks of the frame
// (before the scripts' after-frame hooks, so cameras read the final pose). One-frame inputs
// (movement, aim, fire, reload, stances) are cleared after each step; the look target, the fire
// target and the weapon choice stay until changed.
//
// Taking cover: walking into a cover's face (or asking to keep to cover next to one) puts the
// character in that cover; walking away from it leaves. In cover it moves along the face and
// passes to an adjoining cover at an end. A cover higher than TallThreshold (its own height) is tall:
// the character stands with its back to it and aims around a corner when near one; behind a low
// cover it crouches and rises to aim over it, and a fresh push towards it climbs over.

#include <cstdint>
#include <vector>

#include "platform/Math.h"
#include "platform/Physics.h"
#include "platform/Ref.h"
#include "platform/Registry.h"
#include "platform/SceneScript.h"

namespace hp {

class CapsuleCollider;
class CharacterHealth;
class Cover;
class Gun;

struct CharacterMovement {
    Vec3 Direction;       // world direction; its vertical part is ignored
    float Magnitude = 0;  // 0 stands, 0.5 walks (half pace), 1 runs (full pace); in between blends
};

struct CharacterCoverSettings {
    float TallThreshold = 1.5f;             // covers higher than this are tall
    float CornerAimTriggerDistance = 0.6f;  // how near an open end counts as at the corner
    float LowSideEnterRadius = 0.5f;        // margin from the ends kept behind a low cover
    float EnterDistance = 0.6f;             // gap between body and face within which cover is taken
    float TallWallAimFacingAngle = 90;      // front sector of a tall wall, towards the wall
    float TallWallAimOppositeAngle = 10;    // and towards the open side
};

template <>
struct StructFields<CharacterCoverSettings> {
    static void Describe(StructBuilder<CharacterCoverSettings>& b) {
        b.Field("TallThreshold", &CharacterCoverSettings::TallThreshold)
            .Field("CornerAimTriggerDistance", &CharacterCoverSettings::CornerAimTriggerDistance)
            .Field("LowSideEnterRadius", &CharacterCoverSettings::LowSideEnterRadius)
            .Field("EnterDistance", &CharacterCoverSettings::EnterDistance)
            .Field("TallWallAimFacingAngle", &CharacterCoverSettings::TallWallAimFacingAngle)
            .Field("TallWallAimOppositeAngle", &CharacterCoverSettings::TallWallAimOppositeAngle);
    }
};

class CharacterMotor : public SceneScript {
public:
    // ---- settings (scene fields)
    int Side = -1;  // side number; negative: none
    float WalkSpeed = 2.0f;
    float RunSpeed = 5.0f;
    float CrouchSpeed = 1.2f;
    float CoverSpeed = 1.5f;
    float TurnSpeed = 720;    // degrees per second
    float Acceleration = 20;  // units per second², horizontal
    float StandingHeight = 2.0f;
    float CrouchHeight = 1.2f;
    float Radius = 0.35f;
    float StepHeight = 0.35f;
    float MaxSlope = 45;  // degrees
    float ClimbTime = 0.6f;
    float EquipTime = 0.3f;     // seconds to change weapons
    Vec3 PivotOffset{0, 0, 0};  // camera pivot relative to the feet
    CharacterCoverSettings CoverSettings;
    // The weapon list; weapon number n is Weapons[n − 1], 0 is none.
    std::vector<Ref<hp::Gun>> Weapons;
    int Weapon = 0;

    // ---- inputs
    CharacterMovement Movement;  // this frame's movement, written directly or by InputMovement
    Vec3 FireTarget{};           // the point its shots go to

    void InputMovement(CharacterMovement m) { Movement = m; }
    // The point it turns and aims towards; until one is set it keeps its own facing.
    void SetLookTarget(Vec3 p) {
        _lookTarget = p;
        _hasLookTarget = true;
    }
    Vec3 LookTarget() const { return _lookTarget; }
    void InputAim() { _in.aim = true; }
    void InputFire() { _in.fire = true; }
    void InputReload() { _in.reload = true; }
    void InputCrouch() { _in.crouch = true; }
    void InputZoom() { _in.zoom = true; }
    void InputStandLeft() { _in.standLeft = true; }
    void InputStandRight() { _in.standRight = true; }
    void InputKeepCover() { _in.keepCover = true; }
    void InputCornerPeek() { _in.cornerPeek = true; }
    // Where the held gun's shots start this frame; nothing without a gun.
    void InputFireFrom(Vec3 p);
    // Chooses a weapon by number (0 none); the change takes EquipTime.
    void InputWeapon(int number) { Weapon = number; }
    void SetCurrentWeapon(int number) { Weapon = number; }

    // ---- reports
    bool IsAlive() const;
    CharacterHealth* Health() const;
    Vec3 Position() const { return Transform().Position(); }
    Vec3 Forward() const { return Transform().Forward(); }
    float CurrentHeight() const { return _height; }
    Vec3 Top() const { return Position() + Vec3::Up() * _height; }
    bool IsGrounded() const { return _grounded; }
    Vec3 Velocity() const { return _velocity; }
    bool IsCrouching() const { return _isCrouching; }
    bool IsZoomed() const { return _isZoomed; }
    bool IsAimingPrecisely() const { return _isZoomed; }
    bool IsAiming() const { return _isAiming; }
    bool WantsToAim() const { return _wantsToAim; }
    bool IsAimingBackFromCover() const { return _isAimingBack; }
    bool IsAimingBackOverTallCover() const { return _isAimingBack && _isAiming && _inTallCover; }
    bool IsClimbing() const { return _climbLeft > 0; }
    bool IsInCover() const { return _cover.Get() != nullptr; }
    bool IsInTallCover() const { return IsInCover() && _inTallCover; }
    bool IsInLowCover() const { return IsInCover() && !_inTallCover; }
    hp::Cover* CurrentCover() const { return _cover.Get(); }
    hp::Cover* LeftAdjacentCover() const;
    hp::Cover* RightAdjacentCover() const;
    bool IsStandingLeft() const { return _standingLeft; }
    bool IsNearLeftCorner() const { return _nearLeft; }
    bool IsNearRightCorner() const { return _nearRight; }
    bool CanPeekLeft() const { return _nearLeft && _inTallCover; }
    bool CanPeekRight() const { return _nearRight && _inTallCover; }
    bool IsAimingAroundCorner() const { return _isPeeking; }
    // Yaw of the look direction, degrees (0 along +z, 90 along +x).
    float HorizontalAngle() const { return _lookYaw; }
    // Whether a yaw lies in the front sector of the current cover: up to `facing` degrees
    // from the cover's forward towards the wall's middle, `opposite` towards the open side.
    bool IsInCoverFront(float angle, float facing, float opposite) const;
    Vec3 CameraPivotPosition() const { return _pivotPosition; }
    Quat CameraPivotRotation() const { return _pivotRotation; }
    // A weapon in hand, no weapon change and no reload under way.
    bool IsGunReady() const;
    // The gun of the chosen weapon (in hand, or being drawn), or none.
    hp::Gun* Gun() const { return _held.Get(); }
    int WeaponCount() const { return static_cast<int>(Weapons.size()); }

    // ---- lifecycle (the character service steps every live motor after the per-frame hooks)
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Step(float dt);

private:
    struct Inputs {
        bool aim = false, fire = false, reload = false, crouch = false, zoom = false;
        bool standLeft = false, standRight = false, keepCover = false, cornerPeek = false;
    };
    void UpdateWeapon(float dt);
    void UpdateCover(Vec3 move, float magnitude);
    void UpdateCorners();
    void UpdateStance();
    bool HasRoom(Vec3 lo, Vec3 hi, float radius) const;
    void Turn(float dt);
    void Move(Vec3 velocity, float dt);
    bool SweepCapsule(Vec3 feet, Vec3 dir, float dist, float& hitDist, Vec3& normal) const;
    void Ground(float dt);
    void StartClimb();
    void UpdatePivot();
    float ForwardYaw();
    Quat YawRotation(float yaw);
    void Fire();
    void ResizeCapsule();
    hp::Cover* FindCoverAhead(Vec3 dir, bool anyDirection) const;

    Inputs _in;
    Vec3 _lookTarget{};
    bool _hasLookTarget = false;
    Ref<CapsuleCollider> _capsule;
    Ref<hp::Gun> _held;
    int _heldNumber = 0;
    float _equipLeft = 0;
    Ref<hp::Cover> _cover;
    bool _inTallCover = false;
    bool _coverSettled = false;  // the push that took the cover has let go
    bool _standingLeft = false;
    bool _nearLeft = false, _nearRight = false;
    bool _isPeeking = false;
    bool _isCrouching = false;
    bool _isZoomed = false;
    bool _isAiming = false;
    bool _wantsToAim = false;
    bool _isAimingBack = false;
    bool _grounded = false;
    SweepMemo _ground;  // the ground check's last answer, for frames it stands still
    float _height = 2.0f;
    float _verticalSpeed = 0;
    Vec3 _velocity{};
    float _lookYaw = 0;
    float _climbLeft = 0;
    Vec3 _climbFrom{}, _climbTo{};
    Vec3 _pivotPosition{};
    Quat _pivotRotation{};
    // Turning and the camera pivot ask for the same yaw and rotation most steps.
    bool _yawKnown = false, _rotationKnown = false;
    uint32_t _yawForX = 0, _yawForZ = 0, _rotationFor = 0;
    float _forwardYaw = 0;
    Quat _yawRotation{};
};

}  // namespace hp
