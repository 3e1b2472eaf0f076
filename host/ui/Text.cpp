#include "host/trace/Trace.h"
#include "platform/Ui.h"

namespace hp {

HP_REGISTER(Text, "Text") {
    t.Base<Graphic>()
        .Property("text", &Text::InitText)
        .Field("fontSize", &Text::fontSize)
        .Field("alignment", &Text::alignment)
        .Field("font", &Text::font);
}

// Labels default to a dark grey, readable on the light panels.
Text::Text() { color = Color{50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f}; }

void Text::SetText(std::string_view text) {
    // A per-frame refresh with the same text must stay free: compare before building anything.
    if (text == _text) return;
    _text.assign(text);
    if (trace::Enabled() && Object()) trace::Line("text").Add("object", Object()->Path()).Add("text", _text);
}

}  // namespace hp
