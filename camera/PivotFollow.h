#pragma once
// The smoothed copy of a character's camera pivot that both player cameras orbit or follow: it
// sits on the pivot every frame while the character stands freely, and eases in after the
// character enters or leaves a cover, where the pivot jumps to the cover's face.

#include "platform/CharacterMotor.h"
#include "platform/Math.h"

namespace hp {

struct PivotFollow {
    Vec3 position{};
    float sharpness = 1;  // 0..1; back to 0 on each change of the cover flag
    bool wasInCover = false;

    // In cover for the cameras: not while aiming back over a tall cover, which is an open stance.
    static bool InCover(const CharacterMotor& m) { return m.IsInCover() && !m.IsAimingBackOverTallCover(); }

    // Sharpens, resets on a cover change, and moves the copy towards the pivot. The caller sets
    // `wasInCover` when its frame is done.
    void Follow(const CharacterMotor& m, float dt) {
        sharpness += (1 - sharpness) * mathf::Clamp01(5 * dt);
        if (InCover(m) != wasInCover) sharpness = 0;
        const float t = mathf::Clamp01(5 * dt + (1 - 5 * dt) * mathf::Clamp01(sharpness));
        position = Vec3::Lerp(position, m.CameraPivotPosition(), t);
    }
};

}  // namespace hp
