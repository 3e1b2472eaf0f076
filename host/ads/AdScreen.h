#pragma once
// A house ad on screen, built from interface elements on a canvas above every other: the
// backdrop (a click on it is a click on the ad), the headline, the countdown and the close
// button. The window draws it like any interface; a headless run traces its texts.

#include <functional>

#include "platform/Ads.h"
#include "platform/Ref.h"

namespace hp {

class SceneObject;
class Text;

class AdScreen {
public:
    AdScreen(AdFormat format, bool demoUnit, std::function<void()> onClose, std::function<void()> onClick);
    ~AdScreen();
    AdScreen(const AdScreen&) = delete;
    AdScreen& operator=(const AdScreen&) = delete;

    // `secondsLeft` of the countdown (an interstitial's until it can be closed, a rewarded
    // video's until its reward); 0 once it is over.
    void Update(int secondsLeft, bool rewardEarned);
    SceneObject* Root() const { return _root.Get(); }

    static constexpr int kSortingOrder = 30000;

private:
    AdFormat _format;
    Ref<SceneObject> _root;
    Ref<SceneObject> _close;
    Ref<Text> _countdown;
    Ref<Text> _closeLabel;
    int _shownSeconds = -1;
};

}  // namespace hp
