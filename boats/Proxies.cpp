#include "boats/Proxies.h"

#include "platform/Registry.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"

namespace hp {

void Proxies::Awake() {
    // The mesh is held by its renderer here, so removing the renderer removes both.
    if (auto* r = GetComponent<MeshRenderer>()) Scene::DestroyImmediate(r);
    Scene::Destroy(this);
}

HP_REGISTER(Proxies, "Proxies") {}

}  // namespace hp
