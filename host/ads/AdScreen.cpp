/*
 * Builds the ad's interface tree once in the constructor and afterwards changes it only through
 * Update, which rewrites the countdown and adjusts the close button as time runs out. It keeps
 * handles to the few elements that change later, and its destructor removes the whole tree through
 * the root. What a click means is not decided here: the backdrop and the close button each call a
 * function passed in by the owner.
 */
#include "host/ads/AdScreen.h"

#include <string>

#include "host/scene/Runtime.h"
#include "platform/Scene.h"
#include "platform/Ui.h"

namespace hp {
namespace {

const Color kInk{1, 1, 1, 1};

// An element anchored to a point of the screen, `offset` pixels from it.
SceneObject* Element(SceneObject* parent, const char* name, Vec2 anchor, Vec2 offset, Vec2 size) {
    SceneObject* o = Scene::CreateObject(name, parent);
    auto* rt = o->AddComponent<RectTransform>();
    rt->size = size;
    rt->offset = offset;
    rt->SetAnchor(anchor);
    rt->ApplyAnchor();
    return o;
}

Text* Label(SceneObject* o, const char* text, int fontSize) {
    auto* t = o->AddComponent<Text>();
    t->InitText(text);
    t->fontSize = fontSize;
    t->alignment = TextAnchor::MiddleCenter;
    t->color = kInk;
    // Labels let the pointer through, so a click on the headline reaches the backdrop and one on
    // the close label reaches its button.
    t->raycastTarget = false;
    return t;
}

}  // namespace

AdScreen::AdScreen(AdFormat format, bool demoUnit, std::function<void()> onClose,
                   std::function<void()> onClick)
    : _format(format) {
    SceneObject* root = Scene::CreateObject("AdScreen");
    // The ad has to outlast a scene load that happens while it is up.
    Scene::DontDestroyOnLoad(root);
    auto* canvas = root->AddComponent<Canvas>();
    canvas->sortingOrder = kSortingOrder;
    canvas->overrideSorting = true;
    _root = root;

    // The backdrop covers everything below it, so no click reaches the game.
    SceneObject* back = Scene::CreateObject("Backdrop", root);
    back->AddComponent<RectTransform>()->stretch = true;
    back->AddComponent<Image>()->color = Color{0.04f, 0.11f, 0.2f, 1};
    auto* backButton = back->AddComponent<Button>();
    backButton->onClick.AddListener(backButton, std::move(onClick));

    Label(Element(root, "Badge", {0, 1}, {70, -40}, {120, 44}), demoUnit ? "Test ad" : "Ad", 20);
    Label(Element(root, "Headline", {0.5f, 0.62f}, {}, {1000, 110}), "Harbor Patrol", 64);
    Label(Element(root, "Body", {0.5f, 0.47f}, {}, {1100, 60}),
          format == AdFormat::Rewarded ? "Watch to the end and get back in the fight."
                                       : "The gang moves through the port tonight. Back on patrol!",
          28);
    _countdown = Label(Element(root, "Countdown", {0.5f, 0.28f}, {}, {600, 50}), "", 28);

    // Anchored to a corner, so the negative offsets point back into the screen.
    SceneObject* close = Element(root, "Close", {1, 1}, {-80, -50}, {130, 60});
    close->AddComponent<Image>()->color = Color{0.85f, 0.85f, 0.85f, 1};
    auto* closeButton = close->AddComponent<Button>();
    closeButton->onClick.AddListener(closeButton, std::move(onClose));
    SceneObject* label = Scene::CreateObject("Label", close);
    label->AddComponent<RectTransform>()->stretch = true;
    _closeLabel = Label(label, format == AdFormat::Rewarded ? "Skip" : "Close", 24);
    _closeLabel->color = Color{0.1f, 0.1f, 0.1f, 1};
    _close = close;
    // An interstitial can be closed once its countdown is over; a rewarded video at any time,
    // at the cost of its reward.
    if (format == AdFormat::Interstitial) close->SetActive(false);
}

AdScreen::~AdScreen() {
    // The handle is empty when the root is already gone, and without a current runtime there is no
    // scene left to remove it from.
    if (SceneObject* r = _root.Get(); r && Runtime::Current()) Scene::Destroy(r);
}

void AdScreen::Update(int secondsLeft, bool rewardEarned) {
    // One number stands for what is on display, so the texts are touched only when it changes: 5
    // for five seconds left, -2 for over with a reward, -3 for over without. The starting -1
    // equals none of these, so the first call is not taken for a repeat.
    const int key = secondsLeft > 0 ? secondsLeft : (rewardEarned ? -2 : -3);
    if (key == _shownSeconds || !_countdown) return;
    _shownSeconds = key;
    const bool rewarded = _format == AdFormat::Rewarded;
    if (secondsLeft > 0) {
        _countdown->SetText((rewarded ? "Reward in " : "Close in ") + std::to_string(secondsLeft));
        return;
    }
    if (rewarded) {
        _countdown->SetText(rewardEarned ? "Reward earned" : "Video over");
        if (_closeLabel) _closeLabel->SetText("Close");
    } else {
        _countdown->SetText("");
        if (SceneObject* c = _close.Get()) c->SetActive(true);
    }
}

}  // namespace hp
