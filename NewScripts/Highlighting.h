#pragma once
// A slow glow pulse on the surfaces of something to use: the emission colour of the renderers'
// own materials rises from black to 0.3 grey and back every 3 seconds until Stop.

#include <vector>

#include "platform/Ref.h"
#include "platform/Rendering.h"
#include "platform/SceneScript.h"

namespace hp {

class Highlighting : public SceneScript {
public:
    static constexpr const char* kEmission = "_EmissionColor";
    static constexpr const char* kEmissionKeyword = "_EMISSION";

    std::vector<Ref<Renderer>> rend;
    std::vector<MaterialRef> mat;

    void Start() override;
    void Update() override;
    // Ends the pulse and leaves the surfaces without glow.
    void Stop();

private:
    void SetEmission(Color c);
};

}  // namespace hp
