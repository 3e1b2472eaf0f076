/*
 * Runs a counted routine and a one-shot delayed call side by side, both started by name, so those
 * strings must match the ops registered at the end.
 */
#include "demo/DemoTicker.h"

#include "platform/Device.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/Time.h"

namespace hp {

void DemoTicker::Start() {
    Debug::Log("demo: started in scene " + Scene::ActiveSceneName());
    StartRoutine("Tick");
    Invoke("Delayed", 1.0f);
}

Routine DemoTicker::Tick() {
    // With the defaults the ticks come about 0.5, 1 and 1.5 seconds in; a count of zero or less
    // logs none.
    for (int i = 1; i <= ticks; ++i) {
        co_await WaitSeconds{interval};
        Debug::Log("demo: tick " + std::to_string(i) + " at frame " + std::to_string(Time::FrameCount()));
    }
}

void DemoTicker::Delayed() {
    Debug::Log("demo: delayed call after 1 s");
    if (auto* l = listener.Get()) l->SendMessage("Greet", greeting);
}

HP_REGISTER(DemoTicker, "DemoTicker") {
    t.Field("ticks", &DemoTicker::ticks)
        .Field("interval", &DemoTicker::interval)
        .Field("greeting", &DemoTicker::greeting)
        .Field("listener", &DemoTicker::listener)
        .Op("Tick", &DemoTicker::Tick)
        .Op("Delayed", &DemoTicker::Delayed);
}

}  // namespace hp
