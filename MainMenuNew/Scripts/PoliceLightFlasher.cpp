#include "MainMenuNew/Scripts/PoliceLightFlasher.h"

#include "platform/Registry.h"

namespace hp {

void PoliceLightFlasher::Start() {
    if (Renderer* r = vehicleRenderer.Get()) materials = r->Materials();
    StartRoutine(FlashLights());
}

Routine PoliceLightFlasher::FlashLights() {
    while (true) {
        if (alternate) {
            SetState(true, false);
            co_await WaitSeconds{flashInterval};
            SetState(false, true);
            co_await WaitSeconds{flashInterval};
        } else {
            SetState(true, true);
            co_await WaitSeconds{flashInterval};
            SetState(false, false);
            co_await WaitSeconds{flashInterval};
        }
    }
}

Material* PoliceLightFlasher::MaterialAt(int32_t index) const {
    // An index the renderer does not have is a lamp the car does not have: skipped.
    if (index < 0 || static_cast<size_t>(index) >= materials.size()) return nullptr;
    return materials[static_cast<size_t>(index)].get();
}

void PoliceLightFlasher::SetState(bool redOn, bool blueOn) {
    if (Light* l = redLight.Get()) l->SetEnabled(redOn);
    if (Light* l = blueLight.Get()) l->SetEnabled(blueOn);
    constexpr Color kBlack{0, 0, 0, 1};
    if (Material* m = MaterialAt(redMaterialIndex)) SetEmission(*m, redOn ? redEmissionColor : kBlack);
    if (Material* m = MaterialAt(blueMaterialIndex)) SetEmission(*m, blueOn ? blueEmissionColor : kBlack);
    // The list is the renderer's own copies, changed in place: handing it back is needed only if
    // the renderer's list was replaced meanwhile, and skipping it keeps each flash free of copies.
    if (Renderer* r = vehicleRenderer.Get(); r && r->Materials() != materials) r->SetMaterials(materials);
}

void PoliceLightFlasher::SetEmission(Material& mat, Color emissionColor) {
    mat.SetColor("_EmissionColor", emissionColor);
    const float dr = emissionColor.r, dg = emissionColor.g, db = emissionColor.b, da = emissionColor.a - 1.0f;
    if (dr * dr + dg * dg + db * db + da * da < 1e-10f) {
        mat.DisableKeyword("_EMISSION");
    } else {
        mat.EnableKeyword("_EMISSION");
    }
}

HP_REGISTER(PoliceLightFlasher, "PoliceLightFlasher") {
    t.Field("redLight", &PoliceLightFlasher::redLight)
        .Field("blueLight", &PoliceLightFlasher::blueLight)
        .Field("vehicleRenderer", &PoliceLightFlasher::vehicleRenderer)
        .Field("redMaterialIndex", &PoliceLightFlasher::redMaterialIndex)
        .Field("blueMaterialIndex", &PoliceLightFlasher::blueMaterialIndex)
        .Field("flashInterval", &PoliceLightFlasher::flashInterval)
        .Field("alternate", &PoliceLightFlasher::alternate)
        .Field("redEmissionColor", &PoliceLightFlasher::redEmissionColor)
        .Field("blueEmissionColor", &PoliceLightFlasher::blueEmissionColor);
}

}  // namespace hp
