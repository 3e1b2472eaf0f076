#pragma once
// Small operations for interface bindings in the scenes.

#include <string>

#include "platform/SceneScript.h"

namespace hp {

class Utils2 : public SceneScript {
public:
    void LoadScene(std::string name);
    void OpenUrl(std::string url);
    void Analytics(std::string name);
    void Quit();
    void TimeScale(float scale);
};

}  // namespace hp
