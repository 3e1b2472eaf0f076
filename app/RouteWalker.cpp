// A stand-in for the player's legs in scripted runs (content/scenes/town.json): each named
// on-screen button walks the object in a straight line to its stop, so a headless --input
// timeline can take the player from one save point to the next through the real trigger volumes.
#include <string>
#include <vector>

#include "platform/Input.h"
#include "platform/Math.h"
#include "platform/Ref.h"
#include "platform/Registry.h"
#include "platform/SceneScript.h"
#include "platform/Time.h"

namespace hp {

struct WalkStop {
    std::string button;
    Ref<SceneObject> point;
};

template <>
struct StructFields<WalkStop> {
    static void Describe(StructBuilder<WalkStop>& b) {
        b.Field("button", &WalkStop::button).Field("point", &WalkStop::point);
    }
};

class RouteWalker : public SceneScript {
public:
    std::vector<WalkStop> stops;
    // World units per second of game time.
    float speed = 10.0f;

    void Update() override {
        for (const WalkStop& stop : stops) {
            if (stop.point && Input::GetButtonDown(stop.button)) {
                _target = stop.point->Position();
                _walking = true;
            }
        }
        if (!_walking) return;
        SceneObject& self = Transform();
        self.SetPosition(Vec3::MoveTowards(self.Position(), _target, speed * Time::DeltaTime()));
        if (self.Position() == _target) _walking = false;
    }

private:
    Vec3 _target{};
    bool _walking = false;
};

}  // namespace hp

using namespace hp;

HP_REGISTER(RouteWalker, "RouteWalker") {
    t.Field("stops", &RouteWalker::stops).Field("speed", &RouteWalker::speed);
}
