/*
 * Start gathers the materials of the wired renderers into `mat`. While the script is enabled,
 * Update writes one shared grey to all of them. Stop disables the script and then writes black.
 */
#include "NewScripts/Highlighting.h"

#include "NewScripts/Arrow.h"
#include "platform/Registry.h"
#include "platform/Time.h"

namespace hp {

void Highlighting::Start() {
    SetEnabled(true);
    for (const Ref<Renderer>& r : rend) {
        Renderer* renderer = r.Get();
        if (!renderer) continue;
        // The renderer's own copies, so the glow does not spread to others sharing the material.
        for (const MaterialRef& m : renderer->Materials()) {
            if (!m) continue;
            m->EnableKeyword(kEmissionKeyword);
            mat.push_back(m);
        }
    }
}

void Highlighting::SetEmission(Color c) {
    for (const MaterialRef& m : mat) m->SetColor(kEmission, c);
}

void Highlighting::Update() {
    // The grey climbs for 1.5 seconds and falls for 1.5: at 1 s it is 0.2, and at 2 s the 0.4
    // folds back at 0.3 to 0.2 again.
    const float v = Arrow::PingPong(static_cast<float>(Time::TimeSinceStart()) * 0.2f, 0.3f);
    SetEmission({v, v, v, 1});
}

void Highlighting::Stop() {
    SetEnabled(false);
    SetEmission({0, 0, 0, 1});
}

HP_REGISTER(Highlighting, "Highlighting") {
    t.Field("rend", &Highlighting::rend);
    t.Op("Stop", &Highlighting::Stop);
}

}  // namespace hp
