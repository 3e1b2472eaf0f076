#pragma once
// A guidance arrow over something to use or pick up: it spins about `axis` and bobs from
// `point1` to halfway towards `point2` and back, `speedPingPong` times a second.

#include "platform/Math.h"
#include "platform/Ref.h"
#include "platform/SceneScript.h"

namespace hp {

class Arrow : public SceneScript {
public:
    Vec3 axis{0, 1, 0};
    float speedRotate = 90;
    float speedPingPong = 0.5f;
    Ref<SceneObject> point1;
    Ref<SceneObject> point2;
    Ref<SceneObject> m_transform;

    // Rises from 0 to `length` and falls back every 2 * `length` of `t`.
    static float PingPong(float t, float length);

    void Start() override;
    void Update() override;
};

}  // namespace hp
