#pragma once
// Small operations for interface bindings in the scenes.

#include <string>

#include "platform/SceneScript.h"

namespace hp {

class Utils2 : public SceneScript {
public:
    void LoadScene(const std::string& name);
    void OpenUrl(const std::string& url);
    void Analytics(const std::string& name);
    void Quit();
    void TimeScale(float scale);
};

}  // namespace hp
