#pragma once
// The light bar of the parked police car: red and blue lamps flashing in turn (or together),
// through the car's light sources and the emission of the lamp materials.

#include <cstdint>
#include <vector>

#include "platform/Math.h"
#include "platform/Ref.h"
#include "platform/Rendering.h"
#include "platform/Routine.h"
#include "platform/SceneScript.h"

namespace hp {

class PoliceLightFlasher : public SceneScript {
public:
    Ref<Light> redLight;
    Ref<Light> blueLight;
    Ref<Renderer> vehicleRenderer;
    int32_t redMaterialIndex = 0;
    int32_t blueMaterialIndex = 1;
    float flashInterval = 0.25f;  // seconds of game time per flash
    bool alternate = true;
    Color redEmissionColor{2, 0, 0, 2};
    Color blueEmissionColor{0, 0, 2, 2};
    std::vector<MaterialRef> materials;

    void SetState(bool redOn, bool blueOn);
    void SetEmission(Material& mat, Color emissionColor);
    Routine FlashLights();

    void Start() override;

private:
    Material* MaterialAt(int32_t index) const;
};

}  // namespace hp
