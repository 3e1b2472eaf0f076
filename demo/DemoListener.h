#pragma once
// The demo scene's listener: it logs the message the ticker sends it.

#include <string>

#include "platform/SceneScript.h"

namespace hp {

class DemoListener : public SceneScript {
public:
    void Greet(const std::string& text);
};

}  // namespace hp
