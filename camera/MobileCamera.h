#pragma once
// A high follow camera at a fixed world direction, looking steeply down on the character. It
// pulls back and up while other characters are within a distance band of the character and
// eases back in a moment after they leave; the point it looks at leads the way the character
// faces. It tells the character's movement controller which way is forward on screen.

#include "camera/PivotFollow.h"
#include "platform/CharacterMotor.h"
#include "platform/Math.h"
#include "platform/Ref.h"
#include "platform/Registry.h"
#include "platform/SceneScript.h"

namespace hp {

class Camera;

struct DistanceBand {
    float Min = 5;
    float Max = 10;
};

struct LookOffsets {
    Vec3 Up{1, 0, 1};
    Vec3 Down{-1, 0, -1};
    Vec3 Left{-1, 0, 1};
    Vec3 Right{1, 0, -1};
};

template <>
struct StructFields<DistanceBand> {
    static void Describe(StructBuilder<DistanceBand>& b) {
        b.Field("Min", &DistanceBand::Min).Field("Max", &DistanceBand::Max);
    }
};

template <>
struct StructFields<LookOffsets> {
    static void Describe(StructBuilder<LookOffsets>& b) {
        b.Field("Up", &LookOffsets::Up)
            .Field("Down", &LookOffsets::Down)
            .Field("Left", &LookOffsets::Left)
            .Field("Right", &LookOffsets::Right);
    }
};

class MobileCamera : public SceneScript {
public:
    Ref<CharacterMotor> Target;
    Vec3 CalmOffset{-3, 9, -3};
    Vec3 DangerOffset{-4, 14, -4};
    float OffsetSpeed = 2;
    float ZoomDelay = 0.5f;
    float FOV = 45;
    DistanceBand EnemyDistances;
    LookOffsets TargetOffsets;

    // The level direction from the camera towards the character; zero when there is none.
    Vec3 Forward() const;
    Vec3 Right() const {
        Vec3 f = Forward();
        return {f.z, 0, -f.x};
    }
    // Calm (0) to danger (1), and the danger hold-over.
    float OffsetScale() const { return _offsetScale; }
    float ZoomHold() const { return _zoom; }
    Vec3 CurrentOffset() const { return _offset; }
    Vec3 CurrentLookShift() const { return _targetOffset; }

    void LateUpdate() override;
    // Hands the screen's forward back to the main camera's view.
    void OnDisable() override;

private:
    bool InDanger(const CharacterMotor& m) const;

    PivotFollow _follow;
    Vec3 _lookVector{0, 0, 1};
    Vec3 _offset{};
    Vec3 _targetOffset{};
    float _offsetScale = 0;
    float _zoom = 0;
};

}  // namespace hp
