#pragma once
// The player's orbit camera: follows the character from behind and above, turns by the look pad,
// glides between the poses of the character's stance, keeps in front of walls, and then aims for
// the player: the best enemy in the view cone (auto-aim) or straight along the view. The
// crosshair is drawn in the immediate-mode GUI pass, kicked by the gun's recoil.
//
// It stays idle until the save point of the stored progress gives it its first angle. A scene
// with no such save point (or a damaged stored id) would leave it idle for good, so when no first
// angle has come by the end of the first frame it starts from its own heading, level.

#include <vector>

#include "camera/PivotFollow.h"
#include "platform/CharacterMotor.h"
#include "platform/Math.h"
#include "platform/Physics.h"
#include "platform/Ref.h"
#include "platform/Registry.h"
#include "platform/Rendering.h"
#include "platform/SceneScript.h"

namespace hp {

class EnemyDisplayManager;

struct CameraPose {
    Vec3 Pivot;        // in the motor's pivot rotation
    Vec3 Offset;       // in the orbit rotation
    Vec3 Orientation;  // angles turning the look direction
    float FOV = 60;    // vertical, degrees
};

struct CameraPoseSet {
    CameraPose Default{{0, 2, 0}, {0.64f, 0.1f, -2.5f}, {}, 60};
    CameraPose Aim{{0, 2, 0}, {0.86f, -0.23f, -1.7f}, {}, 60};
    CameraPose Crouch{{0, 2, 0}, {0.75f, -0.8f, -1}, {}, 60};
    CameraPose LowCover{{0, 2, 0}, {0.5f, -0.3f, -1.5f}, {}, 60};
    CameraPose TallCoverLeft{{0, 2, 0}, {-0.5f, -0.3f, -1.5f}, {}, 60};
    CameraPose TallCoverRight{{0, 2, 0}, {0.5f, -0.3f, -1.5f}, {}, 60};
    CameraPose TallCoverBack{{0, 1.6f, 0}, {0.65f, -0.3f, -1.5f}, {}, 60};
    CameraPose LeftCorner{{0, 2, 0}, {-1.5f, -0.44f, -2.4f}, {}, 60};
    CameraPose RightCorner{{0, 2, 0}, {1.5f, -0.44f, -2.4f}, {}, 60};
    CameraPose Climb{{0, 2, 0}, {0.6f, -0.75f, -1.75f}, {}, 60};
    CameraPose Dead{{0, 0, 0}, {0, 1, -2.5f}, {}, 60};
    CameraPose Zoom{{0, 2, 0}, {0.5f, -0.25f, -1}, {}, 40};
    CameraPose CrouchZoom{{0, 2, 0}, {0.5f, -0.78f, -1}, {}, 40};
    CameraPose LowCoverZoom{{0, 2.2f, 0}, {0.4f, -0.4f, -0.6f}, {}, 40};
    CameraPose LowCoverBackZoom{{0, 2, 0}, {0.5f, -0.8f, -0.6f}, {}, 40};
    CameraPose LeftLowCornerZoom{{0, 2, 0}, {-0.45f, -1, -0.8f}, {}, 40};
    CameraPose RightLowCornerZoom{{0, 2, 0}, {0.6f, -1, -0.6f}, {}, 40};
    CameraPose LeftTallCornerZoom{{0, 2, 0}, {-0.45f, -0.4f, -0.88f}, {}, 40};
    CameraPose RightTallCornerZoom{{0, 2, 0}, {0.6f, -0.4f, -0.6f}, {}, 40};
};

template <>
struct StructFields<CameraPose> {
    static void Describe(StructBuilder<CameraPose>& b) {
        b.Field("Pivot", &CameraPose::Pivot)
            .Field("Offset", &CameraPose::Offset)
            .Field("Orientation", &CameraPose::Orientation)
            .Field("FOV", &CameraPose::FOV);
    }
};

template <>
struct StructFields<CameraPoseSet> {
    static void Describe(StructBuilder<CameraPoseSet>& b) {
        b.Field("Default", &CameraPoseSet::Default)
            .Field("Aim", &CameraPoseSet::Aim)
            .Field("Crouch", &CameraPoseSet::Crouch)
            .Field("LowCover", &CameraPoseSet::LowCover)
            .Field("TallCoverLeft", &CameraPoseSet::TallCoverLeft)
            .Field("TallCoverRight", &CameraPoseSet::TallCoverRight)
            .Field("TallCoverBack", &CameraPoseSet::TallCoverBack)
            .Field("LeftCorner", &CameraPoseSet::LeftCorner)
            .Field("RightCorner", &CameraPoseSet::RightCorner)
            .Field("Climb", &CameraPoseSet::Climb)
            .Field("Dead", &CameraPoseSet::Dead)
            .Field("Zoom", &CameraPoseSet::Zoom)
            .Field("CrouchZoom", &CameraPoseSet::CrouchZoom)
            .Field("LowCoverZoom", &CameraPoseSet::LowCoverZoom)
            .Field("LowCoverBackZoom", &CameraPoseSet::LowCoverBackZoom)
            .Field("LeftLowCornerZoom", &CameraPoseSet::LeftLowCornerZoom)
            .Field("RightLowCornerZoom", &CameraPoseSet::RightLowCornerZoom)
            .Field("LeftTallCornerZoom", &CameraPoseSet::LeftTallCornerZoom)
            .Field("RightTallCornerZoom", &CameraPoseSet::RightTallCornerZoom);
    }
};

struct CharacterEntry;

class ThirdPersonCamera : public SceneScript {
public:
    // Orders ray hits nearest first.
    class RayHitComparer {
    public:
        float Compare(const RaycastHit& x, const RaycastHit& y) const { return x.distance - y.distance; }
        bool operator()(const RaycastHit& x, const RaycastHit& y) const { return Compare(x, y) < 0; }
    };

    Ref<CharacterMotor> Target;
    float HorizontalRotateSpeed = 0.9f;
    float VerticalRotateSpeed = 1.0f;
    bool IsCrosshairEnabled = true;
    Texture Crosshair;
    float CrosshairSize = 0.05f;
    CameraPoseSet States;
    float Horizontal = 0;
    float Vertical = 0;
    float angleLimitDown = -35;
    float angleLimitUp = 70;
    float zoomAimPrecision = 0.5f;
    bool autoCross = true;
    Ref<SceneObject> GunPosition;
    bool useGunPosition = true;
    Ref<EnemyDisplayManager> EDM;
    bool isInitAngle = false;
    float AutoAimPrecision = 30;
    float AutoAimDistance = 100;
    std::string dontClipTag = "Player";
    Vec3 headPosition{0, 1.7f, 0};

    ThirdPersonCamera();

    // The first angle, from the save point the player starts at; later calls change nothing.
    void SetInitAngle(Quat initAngle);
    // The wall-safe camera position for a desired one.
    Vec3 ProtectFromWallClip(Vec3 oldPosition);
    // Whether a ray from the gun point towards 1.5 units above `obj` first meets an enemy; with a
    // candidate, only that candidate's own body counts (another enemy in front does not).
    bool CheckWall(Vec3 obj, const SceneObject* candidate = nullptr) const;
    // The aiming step: the best enemy in the view cone, else forward.
    void findTarget(Vec3 C);
    void LookAndFireForward(Vec3 C);
    // The on-screen auto-aim toggle.
    void EnableAutoCross();

    // What the camera currently blends towards, for the tests and the trace.
    const CameraPose* CurrentPose() const { return _pose; }
    float CrosshairAlpha() const { return _crosshairAlpha; }
    // The smoothed copy of the motor's pivot the camera orbits.
    Vec3 Anchor() const { return _follow.position; }
    float LastTargetDistance() const { return _lastTargetDistance; }
    // The enemy the auto-aim holds this frame; none when it aims forward.
    SceneObject* AimedEnemy() const { return _aimed.Get(); }

    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void OnGUI() override;

private:
    Routine AwaitInitAngle();
    const CameraPose& ChoosePose(const CharacterMotor& m, float& h) const;
    Vec3 GunPoint() const;
    // Traces a change of the auto-aim's choice (none for forward aiming).
    void NoteTarget(SceneObject* chosen, Vec3 point);

    Vec3 _pivot{};
    Vec3 _offset{};
    Vec3 _orientation{};
    float _crosshairAlpha = 0;
    PivotFollow _follow;  // the smoothed pivot, its follow sharpness and last cover flag
    Quat _motorRotation{0, 0, 0, 0};
    bool _motorRotationSet = false;
    float _lastTargetDistance = 0;
    std::vector<RaycastHit> _hits;
    // The auto-aim's fighters in range and in the cone this frame, best aligned first.
    struct AimCandidate {
        float d;
        const CharacterEntry* entry;
    };
    std::vector<AimCandidate> _candidates;
    SceneObject* m_Transform = nullptr;
    std::vector<RaycastHit> m_Hits;
    RayHitComparer m_RayHitComparer;
    Ref<Camera> _camera;
    const CameraPose* _pose = nullptr;
    Ref<SceneObject> _aimed;
    bool _aimNoted = false;
};

}  // namespace hp
