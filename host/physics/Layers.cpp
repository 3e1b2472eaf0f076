/*
 * Keeps one table of 32 layer names, indexed by layer number, and translates between names,
 * numbers and bit masks. The table gets its built-in names on first use, and Define can later name
 * slots that are still empty. A static initializer also hands NameToLayer to the scene loader.
 */
#include <array>
#include <string>

#include "host/scene/SceneLoader.h"
#include "platform/Physics.h"

namespace hp {
namespace {

std::array<std::string, 32>& Names() {
    // Built on the first call, so code that runs during static initialization can already ask for
    // names.
    static std::array<std::string, 32> names = [] {
        std::array<std::string, 32> n;
        n[Layers::Default] = "Default";
        n[Layers::TransparentFX] = "TransparentFX";
        n[Layers::IgnoreRaycast] = "Ignore Raycast";
        n[Layers::Water] = "Water";
        n[Layers::UI] = "UI";
        n[Layers::Shootable] = "Shootable";
        n[Layers::Player] = "Player";
        n[Layers::Enemy] = "Enemy";
        n[Layers::Vehicle] = "Vehicle";
        return n;
    }();
    return names;
}

// Scene files name layers; the loader asks here.
const bool g_loaderKnowsLayers = [] {
    SceneLoader::SetLayerResolver([](std::string_view n) { return Layers::NameToLayer(n); });
    return true;
}();

}  // namespace

int Layers::NameToLayer(std::string_view name) {
    if (name.empty()) return -1;
    auto& n = Names();
    for (int i = 0; i < 32; ++i)
        if (n[static_cast<size_t>(i)] == name) return i;
    return -1;
}

std::string_view Layers::LayerToName(int layer) {
    if (layer < 0 || layer >= 32) return {};
    return Names()[static_cast<size_t>(layer)];
}

bool Layers::Define(int layer, std::string_view name) {
    if (layer < 0 || layer >= 32 || name.empty()) return false;
    auto& n = Names();
    // A named slot is never renamed and a name is never given twice, so each name leads to one
    // layer.
    if (!n[static_cast<size_t>(layer)].empty() || NameToLayer(name) >= 0) return false;
    n[static_cast<size_t>(layer)] = std::string(name);
    return true;
}

LayerMask LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    uint32_t bits = 0;
    // Unknown names add no bit; a list of nothing else gives an empty mask.
    for (auto n : names)
        if (int l = Layers::NameToLayer(n); l >= 0) bits |= 1u << l;
    return LayerMask(bits);
}

}  // namespace hp
