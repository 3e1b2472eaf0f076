/*
 * Moves two noise clocks forward each frame and builds the camera's local pose from them. Each
 * pose starts from the one stored in Start, so the sway does not add up into a drift.
 */
#include "MainMenuNew/Scripts/HandheldCamera.h"

#include "platform/Noise.h"
#include "platform/Random.h"
#include "platform/Registry.h"
#include "platform/Time.h"

namespace hp {

void HandheldCamera::Start() {
    initialPosition = Transform().LocalPosition();
    initialRotation = Transform().LocalRotation();
    // Separate random starting points keep the shift and the roll from following the same stretch
    // of noise.
    posNoiseTime = Random::Range(0.0f, 100.0f);
    rotNoiseTime = Random::Range(0.0f, 100.0f);
}

void HandheldCamera::Update() {
    posNoiseTime += Time::DeltaTime() * frequency;
    rotNoiseTime += Time::DeltaTime() * frequency;
    // Noise around 0.5 becomes a signed offset: with positionAmount 0.05, a sample of 0.75 gives
    // 0.05 * 2 * 0.25 = 0.025. Swapping the arguments gives x and y different curves.
    const Vec3 offset{positionAmount * 2.0f * (Noise::Perlin(posNoiseTime, 0.0f) - 0.5f),
                      positionAmount * 2.0f * (Noise::Perlin(0.0f, posNoiseTime) - 0.5f), 0.0f};
    Transform().SetLocalPosition(initialPosition + offset);
    const float roll = rotationAmount * 2.0f * (Noise::Perlin(rotNoiseTime, rotNoiseTime) - 0.5f);
    // Multiplied on the right, the roll turns about the camera's own forward axis.
    Transform().SetLocalRotation(initialRotation * Quat::AngleAxis(roll, Vec3::Forward()));
}

HP_REGISTER(HandheldCamera, "HandheldCamera") {
    t.Field("positionAmount", &HandheldCamera::positionAmount)
        .Field("rotationAmount", &HandheldCamera::rotationAmount)
        .Field("frequency", &HandheldCamera::frequency);
}

}  // namespace hp
