#pragma once
// Characters drawn as articulated low-poly figures (head, torso, arms and legs in two parts),
// posed from what their motor reports: idle, walk and run cycles by speed, crouch, cover, aim,
// fire recoil, reload, climbing and death. Passers-by and dancers without a motor pose from
// their animator's state (its name or tag: walk, run, dance, idle) and how fast they move.

#include <unordered_map>

#include "host/render/gl/GlMath.h"
#include "platform/Math.h"

namespace hp {
class SceneObject;
class CharacterMotor;
class Animator;
}  // namespace hp

namespace hp::gl {

class GlScene;

class GlFigures {
public:
    // Whether `obj` is drawn as a figure: a character without a model of its own, or an
    // animated walker or dancer (whose own renderers below it are then not drawn).
    static bool IsFigure(const SceneObject& obj);
    void Add(const SceneObject& obj, float dt, double time, GlScene& scene);
    // Forgets the walk cycles of figures not seen this frame.
    void EndFrame();

    struct Pose {
        float height = 1.8f;
        float phase = 0;     // walk cycle, 0..1
        float stride = 0;    // 0 still, 0.5 walk, 1 run
        float crouch = 0;    // 0 standing, 1 fully crouched
        float aim = 0;       // 1: arms up along the aim
        float aimPitch = 0;  // degrees, up positive
        float recoil = 0;    // 0..1
        float reload = -1;   // 0..1 while reloading
        float dance = -1;    // dance cycle time while dancing
        bool climbing = false;
        bool dead = false;
        bool gun = false;
    };
    // The figure's parts for a pose, placed by `root` (feet on the ground at the origin, facing +z).
    static void Build(const Mat4& root, const Pose& pose, Color shirt, Color trousers, bool cap, int layer,
                      GlScene& scene);

private:
    struct Track {
        float phase = 0;
        Vec3 lastPos;
        float deathTime = 0;
        bool seen = false;
    };
    std::unordered_map<const SceneObject*, Track> _tracks;
};

}  // namespace hp::gl
