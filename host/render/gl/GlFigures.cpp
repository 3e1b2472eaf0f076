/*
 * Decides which scene objects are drawn as simple figures, derives a pose for each and hands its
 * cubes and sphere to the scene. Add is the step for one object: it reads the motor, or failing
 * that the animator, advances the object's walk phase in _tracks and passes the pose to Build,
 * which chains joint matrices outwards from the pelvis. Build keeps no state of its own. EndFrame
 * belongs after the frame's last Add, because it drops the tracks that no Add has marked and
 * clears the mark on the rest.
 */
#include "host/render/gl/GlFigures.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "host/render/gl/GlScene.h"
#include "platform/Animator.h"
#include "platform/CharacterHealth.h"
#include "platform/CharacterMotor.h"
#include "platform/Gun.h"
#include "platform/Navigation.h"
#include "platform/Rendering.h"

namespace hp::gl {
namespace {

constexpr Color kSkin{0.86f, 0.68f, 0.54f, 1};
constexpr Color kDark{0.08f, 0.08f, 0.09f, 1};

// Only the text is lowered, so the word must be given in lower case: "Running" contains "run", but
// the word "Run" would never match.
bool Contains(std::string_view text, std::string_view word) {
    auto it = std::search(text.begin(), text.end(), word.begin(), word.end(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    return it != text.end();
}

// What an animator's state says about the body.
enum class Act { None, Idle, Walk, Run, Dance };
// The name is tried before the tag, and within each the order of the tests decides: a state named
// "RunToIdle" counts as Run.
Act ActOf(const Animator& a) {
    const AnimatorStateInfo s = a.GetCurrentAnimatorStateInfo(0);
    for (std::string_view t : {s.name, s.tag}) {
        if (Contains(t, "dance")) return Act::Dance;
        if (Contains(t, "run")) return Act::Run;
        if (Contains(t, "walk")) return Act::Walk;
        if (Contains(t, "idle") || Contains(t, "stand") || Contains(t, "talk")) return Act::Idle;
    }
    return Act::None;
}

// The offset is measured in the parent's frame and the turn happens at that point, so whatever is
// chained onto the result follows both.
Mat4 Joint(const Mat4& parent, Vec3 offset, Quat q) { return parent * Mat4::TRS(offset, q, {1, 1, 1}); }
// Positive angles swing a hanging limb forward (+z).
Quat Swing(float degrees) { return Quat::AngleAxis(-degrees, Vec3::Right()); }
// Positive angles swing a hanging limb towards +x, so the left arm needs the opposite sign to move
// outwards.
Quat Side(float degrees) { return Quat::AngleAxis(degrees, Vec3::Forward()); }

// A box hanging `length` down from a joint.
void Segment(GlScene& scene, const Mat4& joint, float length, float width, float depth, Color c, int layer) {
    scene.AddShape("cube",
                   joint * Mat4::TRS({0, -length * 0.5f, 0}, Quat::Identity(), {width, length, depth}), c,
                   layer);
}

Color Palette(const std::string& name) {
    static const Color shirts[] = {{0.75f, 0.7f, 0.55f, 1}, {0.3f, 0.5f, 0.35f, 1}, {0.6f, 0.35f, 0.2f, 1},
                                   {0.35f, 0.4f, 0.6f, 1},  {0.7f, 0.7f, 0.72f, 1}, {0.55f, 0.25f, 0.45f, 1}};
    // Hashing the name keeps a figure's shirt the same from frame to frame without storing it;
    // objects that share a name share the colour.
    size_t h = 1469598103u;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return shirts[h % (sizeof shirts / sizeof shirts[0])];
}

}  // namespace

bool GlFigures::IsFigure(const SceneObject& obj) {
    if (obj.GetComponent<CharacterMotor>()) {
        // A character with a model of its own is drawn by its renderers.
        return !obj.GetComponentInChildren<Renderer>();
    }
    // Walkers and dancers pose from their animator; their stand-in shapes give way to the figure.
    const Animator* a = obj.GetComponent<Animator>();
    // A disabled animator rules the figure out before its state is read, even for an object with a
    // NavMeshAgent.
    if (!a || !a->IsActiveAndEnabled()) return false;
    return obj.GetComponent<NavMeshAgent>() || ActOf(*a) != Act::None;
}

void GlFigures::Build(const Mat4& root, const Pose& p, Color shirt, Color trousers, bool cap, int layer,
                      GlScene& scene) {
    const float H = p.height;
    const float thigh = 0.25f * H, shin = 0.23f * H, torso = 0.3f * H, head = 0.13f * H;
    const float upper = 0.17f * H, fore = 0.16f * H, limbW = 0.075f * H, hipW = 0.2f * H;

    // Legs: the cycle swings them in opposite phase, more for a run; a crouch folds both.
    const float swing = (p.stride > 0.75f ? 42.0f : 28.0f) * std::min(p.stride * 2.0f, 1.0f);
    const float s = std::sin(p.phase * 2.0f * kPi);
    float hipA[2], kneeA[2];
    // At stride 0.5 and phase 0.25 the swing is 28 degrees: the left leg goes 28 forward with its
    // knee bent 30.8, and the right leg goes 28 back with a straight knee.
    for (int leg = 0; leg < 2; ++leg) {
        const float sw = leg == 0 ? s : -s;
        hipA[leg] = sw * swing + p.crouch * 70.0f;
        // The knee bends on the leg swinging forward and for a crouch.
        kneeA[leg] = std::max(0.0f, sw) * swing * 1.1f + p.crouch * 110.0f;
    }
    // The pelvis sits as high as the lower of the two feet allows.
    float hipY = 0;
    // Each leg's vertical reach is the sum of its two projected bones, and the longer reach wins.
    // Standing still gives 0.48 H; a full crouch puts the thigh at 70 degrees and the shin at -40,
    // which gives about 0.26 H.
    for (int leg = 0; leg < 2; ++leg) {
        const float a = hipA[leg] * kDeg2Rad, k = (hipA[leg] - kneeA[leg]) * kDeg2Rad;
        hipY = std::max(hipY, thigh * std::cos(a) + shin * std::cos(k));
    }
    // The bob runs twice in each turn of the arms and only lowers the pelvis, by at most 0.03 H.
    if (p.dance >= 0) hipY -= 0.03f * H * (0.5f + 0.5f * std::sin(p.dance * 4.0f * kPi));

    Mat4 body = root;
    // The fallen lie on their back, pelvis near the ground.
    if (p.dead)
        body = root * Mat4::TRS({0, 0.08f * H, -hipY}, Quat::AngleAxis(-88, Vec3::Right()), {1, 1, 1});
    // Above a stride of 0.75 the running lean replaces the crouching one; the two are not added.
    const float lean = p.stride > 0.75f ? 12.0f : p.crouch * 25.0f;
    const Mat4 pelvis = Joint(body, {0, hipY, 0}, Swing(lean));

    for (int leg = 0; leg < 2; ++leg) {
        const float x = (leg == 0 ? -1.0f : 1.0f) * hipW * 0.5f;
        // The pelvis already carries the lean, so it is taken off again here to keep the leg at
        // the angle that hipY was computed from.
        const Mat4 hip = Joint(pelvis, {x, 0, 0}, Swing(hipA[leg] - lean));
        Segment(scene, hip, thigh, limbW * 1.15f, limbW * 1.2f, trousers, layer);
        const Mat4 knee = Joint(hip, {0, -thigh, 0}, Swing(-kneeA[leg]));
        Segment(scene, knee, shin, limbW, limbW * 1.05f, trousers, layer);
        // The foot points forward from the ankle.
        const Mat4 ankle = Joint(knee, {0, -shin, 0}, Swing(kneeA[leg] - hipA[leg] + lean));
        scene.AddShape(
            "cube",
            ankle * Mat4::TRS({0, -0.02f * H, 0.04f * H}, Quat::Identity(), {limbW, 0.04f * H, 0.15f * H}),
            kDark, layer);
    }

    // Torso and head, from the pelvis up.
    const Mat4 chest = pelvis * Mat4::TRS({0, torso, 0}, Quat::Identity(), {1, 1, 1});
    scene.AddShape(
        "cube", pelvis * Mat4::TRS({0, torso * 0.5f, 0}, Quat::Identity(), {hipW * 1.25f, torso, 0.12f * H}),
        shirt, layer);
    const Mat4 neck = Joint(chest, {0, 0.02f * H, 0}, Swing(-lean * 0.5f - p.aimPitch * 0.3f));
    scene.AddShape(
        "sphere", neck * Mat4::TRS({0, head * 0.55f, 0}, Quat::Identity(), {head * 0.8f, head, head * 0.85f}),
        kSkin, layer);
    if (cap)
        scene.AddShape("cube",
                       neck * Mat4::TRS({0, head * 1.0f, 0.01f * H}, Quat::Identity(),
                                        {head * 0.85f, head * 0.22f, head * 1.05f}),
                       trousers, layer);

    // Arms: they swing against the legs, come up along the aim, kick with recoil, work the
    // gun while reloading, reach up while climbing and wave while dancing.
    for (int arm = 0; arm < 2; ++arm) {
        // The cases below run in rising priority, each overwriting the angles it sets: reloading
        // takes the left arm off the aim, climbing overrides both, dancing overrides climbing and
        // death comes last. Climbing leaves the outward angle as an earlier case set it.
        const bool right = arm == 1;
        const float side = right ? 1.0f : -1.0f;
        float shoulder = (right ? -s : s) * swing * 0.8f, outward = 6.0f, elbow = 10.0f + p.stride * 50.0f;
        if (p.aim > 0) {
            // Ninety degrees holds the arm level, and the lean comes off because the chest already
            // carries it. With a pitch of 10, full aim and no recoil the arm points at 100 degrees
            // in the body's frame. Only the shoulder blends with the aim; the other two angles
            // switch as soon as it is above 0.
            const float aimUp = 90.0f + p.aimPitch + (right ? p.recoil * 12.0f : 0.0f);
            shoulder = shoulder * (1 - p.aim) + (aimUp - lean) * p.aim;
            outward = right ? 4.0f : -14.0f;
            elbow = right ? 4.0f : 30.0f;
        }
        if (p.reload >= 0 && !right) {
            shoulder = 45.0f + 25.0f * std::sin(p.reload * 2.0f * kPi);
            outward = -20.0f;
            elbow = 70.0f;
        }
        if (p.climbing) {
            shoulder = 160.0f;
            elbow = 20.0f;
        }
        if (p.dance >= 0) {
            const float t = p.dance * 2.0f * kPi + (right ? kPi : 0.0f);
            shoulder = 100.0f + 60.0f * std::sin(t);
            outward = 30.0f;
            elbow = 40.0f + 30.0f * std::cos(t);
        }
        if (p.dead) {
            shoulder = 20.0f;
            outward = 50.0f;
            elbow = 10.0f;
        }
        const Mat4 sh = Joint(chest, {side * (hipW * 0.62f + limbW * 0.5f), -0.02f * H, 0},
                              Swing(shoulder) * Side(side * outward));
        Segment(scene, sh, upper, limbW * 0.95f, limbW, shirt, layer);
        const Mat4 el = Joint(sh, {0, -upper, 0}, Swing(elbow));
        Segment(scene, el, fore, limbW * 0.85f, limbW * 0.9f, kSkin, layer);
        // Hung from the end of the right forearm, the gun follows aim and recoil without a pose of
        // its own.
        if (right && p.gun)
            scene.AddShape(
                "cube",
                el * Mat4::TRS({0, -fore, 0.06f * H}, Quat::Identity(), {0.035f * H, 0.06f * H, 0.2f * H}),
                kDark, layer);
    }
}

void GlFigures::Add(const SceneObject& obj, float dt, double time, GlScene& scene) {
    Track& tr = _tracks[&obj];
    const Vec3 pos = obj.Position();
    // A new track has no last position yet. Without this test the first step would be the object's
    // distance from the origin, which divided by dt reads as an enormous speed.
    const bool fresh = !tr.seen && tr.phase == 0 && tr.lastPos == Vec3{};
    Vec3 moved = fresh ? Vec3{} : pos - tr.lastPos;
    tr.lastPos = pos;
    tr.seen = true;

    Pose p;
    Color shirt = Palette(obj.Name()), trousers{0.2f, 0.2f, 0.25f, 1};
    bool cap = false;
    // Movement over the ground only, so falling or riding a lift does not work the legs. With a
    // motor, its own velocity replaces this measured speed.
    float speed = dt > 0 ? Vec3{moved.x, 0, moved.z}.Magnitude() / dt : 0.0f;
    const CharacterMotor* m = obj.GetComponent<CharacterMotor>();
    if (m) {
        p.height = m->StandingHeight * 0.92f;
        const Vec3 v = m->Velocity();
        speed = Vec3{v.x, 0, v.z}.Magnitude();
        p.stride = m->RunSpeed > 0 ? std::clamp(speed / m->RunSpeed, 0.0f, 1.0f) : 0.0f;
        p.crouch = m->IsCrouching() || m->IsInLowCover() ? 1.0f : 0.0f;
        // Comes after the line above so that it wins when tall cover and a crouch apply together.
        if (m->IsInTallCover() && !m->IsAiming()) p.crouch = 0.25f;
        p.aim = m->IsAiming() ? 1.0f : 0.0f;
        if (p.aim > 0) {
            // Pitch from a point at 0.8 of the figure's height: a target 3 units away and 3 higher
            // gives 45 degrees. One almost straight above or below has no usable horizontal
            // distance and leaves the pitch at 0.
            const Vec3 to = m->LookTarget() - (pos + Vec3{0, p.height * 0.8f, 0});
            const float flat = Vec3{to.x, 0, to.z}.Magnitude();
            if (flat > 0.01f) p.aimPitch = std::clamp(std::atan2(to.y, flat) * kRad2Deg, -60.0f, 60.0f);
        }
        if (const Gun* g = m->Gun()) {
            p.gun = true;
            p.recoil = std::clamp(g->RecoilIntensity(), 0.0f, 1.0f);
            if (g->IsReloading()) p.reload = g->ReloadProgress();
        }
        p.climbing = m->IsClimbing();
        p.dead = !m->IsAlive();
        if (obj.CompareTag("Player")) {
            shirt = {0.16f, 0.26f, 0.55f, 1};
            trousers = {0.07f, 0.09f, 0.18f, 1};
            cap = true;
        } else if (obj.CompareTag("Enemy")) {
            shirt = {0.5f, 0.12f, 0.1f, 1};
            trousers = {0.14f, 0.14f, 0.14f, 1};
        }
    } else if (const Animator* a = obj.GetComponent<Animator>()) {
        const Act act = ActOf(*a);
        // A float loses fine steps as the time grows, so the double is wrapped first. The wrap is
        // a whole number of arm and bob cycles, so the dance does not jump there.
        if (act == Act::Dance) p.dance = static_cast<float>(std::fmod(time, 1000.0));
        float expected = speed;
        if (act == Act::Walk && speed < 0.2f) expected = 1.4f;  // walking on the spot still walks
        if (act == Act::Run && speed < 0.2f) expected = 4.5f;
        // A body in these states keeps its legs still even when something moves it along.
        if (act == Act::Idle || act == Act::Dance) expected = 0;
        speed = expected;
        p.stride = std::clamp(speed / 5.0f, 0.0f, 1.0f);
        if (obj.CompareTag("Player")) {
            shirt = {0.16f, 0.26f, 0.55f, 1};
            trousers = {0.07f, 0.09f, 0.18f, 1};
            cap = true;
        }
    }
    // One cycle is two steps; longer strides at speed.
    const float cycleLength = 1.1f + 0.5f * p.stride;
    // The phase follows distance, not time: at stride 0.5 a cycle covers 2.7 units, so a speed of
    // 2.7 for 0.1 seconds advances it by 0.1. It wraps at 1, where the sine in Build repeats. The
    // dead keep the phase they fell with.
    if (!p.dead) tr.phase = std::fmod(tr.phase + speed * dt / (2.0f * cycleLength), 1.0f);
    p.phase = tr.phase;
    const Vec3 scale = obj.LossyScale();
    // The object's vertical scale goes into the height, and the root matrix below has scale 1 so
    // that it is not applied twice. The floor of 0.01 keeps a zero or negative scale from
    // collapsing or inverting the figure.
    p.height *= std::max(scale.y, 0.01f);
    // Only the yaw is taken over, so the figure stays upright when its object is pitched or
    // rolled.
    const Quat yaw = Quat::AngleAxis(obj.EulerAngles().y, Vec3::Up());
    Build(Mat4::TRS(pos, yaw, {1, 1, 1}), p, shirt, trousers, cap, obj.Layer(), scene);
}

// Erasing yields the next iterator, so the loop steps forward itself only when it keeps an entry.
// The keys are not dereferenced, so an object may already be gone; dropping its track also stops a
// later object at the same address from inheriting the phase.
void GlFigures::EndFrame() {
    for (auto it = _tracks.begin(); it != _tracks.end();) {
        if (!it->second.seen) {
            it = _tracks.erase(it);
        } else {
            it->second.seen = false;
            ++it;
        }
    }
}

}  // namespace hp::gl
