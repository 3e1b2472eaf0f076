// Scripts of the demo scene (content/scenes/demo.json): they show the loop running with a
// routine, a delayed call and a message, and nothing else depends on them.
#include "platform/Device.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/SceneScript.h"
#include "platform/Time.h"

namespace hp {

// On start the ticker logs the active scene and sets off two independent strands by name: a
// coroutine that logs once per interval, and a one-second call that messages the listener object,
// where DemoListener logs the greeting.
class DemoTicker : public SceneScript {
public:
    int ticks = 3;
    float interval = 0.5f;
    std::string greeting = "hello";
    Ref<SceneObject> listener;

    void Start() override {
        Debug::Log("demo: started in scene " + Scene::ActiveSceneName());
        StartRoutine("Tick");
        Invoke("Delayed", 1.0f);
    }

    // The wait comes before each line, so the defaults log at about 0.5, 1.0 and 1.5 s; zero or
    // negative ticks log nothing.
    Routine Tick() {
        for (int i = 1; i <= ticks; ++i) {
            co_await WaitSeconds{interval};
            Debug::Log("demo: tick " + std::to_string(i) + " at frame " + std::to_string(Time::FrameCount()));
        }
    }

    void Delayed() {
        Debug::Log("demo: delayed call after 1 s");
        if (auto* l = listener.Get()) l->SendMessage("Greet", greeting);
    }
};

class DemoListener : public SceneScript {
public:
    void Greet(std::string text) { Debug::Log("demo: message received: " + text); }
};

}  // namespace hp

using namespace hp;

// The Op names must match the strings given to StartRoutine and Invoke, which the compiler can't
// check.
HP_REGISTER(DemoTicker, "DemoTicker") {
    t.Field("ticks", &DemoTicker::ticks)
        .Field("interval", &DemoTicker::interval)
        .Field("greeting", &DemoTicker::greeting)
        .Field("listener", &DemoTicker::listener)
        .Op("Tick", &DemoTicker::Tick)
        .Op("Delayed", &DemoTicker::Delayed);
}

HP_REGISTER(DemoListener, "DemoListener") { t.Op("Greet", &DemoListener::Greet); }
