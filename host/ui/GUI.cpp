#include "platform/Gui.h"

namespace hp {
namespace {
std::vector<GuiDrawCall>& Calls() {
    static std::vector<GuiDrawCall> v;
    return v;
}
}  // namespace

void GUI::DrawTexture(Rect position, const Texture& texture) { DrawTexture(position, texture.name); }

void GUI::DrawTexture(Rect position, std::string_view textureName) {
    // Nothing to draw without a texture, as with a missing image.
    if (textureName.empty()) return;
    auto& calls = Calls();
    calls.emplace_back();
    GuiDrawCall& c = calls.back();
    c.rect = position;
    c.texture.assign(textureName);
    c.color = color;
}

const std::vector<GuiDrawCall>& GUI::DrawCalls() { return Calls(); }

void GUI::BeginPass() {
    // clear() keeps the capacity, so a steady pass allocates nothing.
    Calls().clear();
    color = Color::White();
}

}  // namespace hp
