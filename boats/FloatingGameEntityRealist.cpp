#include "boats/FloatingGameEntityRealist.h"

#include "platform/Rendering.h"

namespace hp {
namespace {
// One function for every floating body. It reads the scene's sea on each call, so a reloaded
// scene's sea is the one read, never the last scene's.
const WaterHeightFunction& SharedWater() {
    static const WaterHeightFunction fn = &FloatingGameEntityRealist::WaterHeight;
    return fn;
}
}  // namespace

float FloatingGameEntityRealist::WaterHeight(const Vec3& p) {
    const float a = Ocean::WaterHeight(p + Vec3{-0.1f, 0, -0.1f});
    const float b = Ocean::WaterHeight(p + Vec3{0.1f, 0, -0.1f});
    const float c = Ocean::WaterHeight(p + Vec3{0, 0, 0.1f});
    return (a + b + c) * (1.0f / 3.0f);
}

FloatingGameEntityRealist::FloatingGameEntityRealist() : realist(SharedWater()) {}

void FloatingGameEntityRealist::Awake() {
    FloatingBody::Awake();
    const SceneObject& self = Transform();
    if (!buoyancyMesh.triangles.empty()) {
        BuoyancySolver::BuildCache(buoyancyMesh, Vec3{1, 1, 1}, Quat{}, Vec3{}, _triangles, wetTris, dryTris);
        return;
    }
    // The drawn mesh: this object's own, else the first drawn one below it (a hull drawn by a
    // child), each with its scale and place in the body.
    CollisionMesh mesh;
    if (auto* r = self.GetComponent<MeshRenderer>(); r && r->Triangles(mesh)) {
        BuoyancySolver::BuildCache(mesh, self.LossyScale(), Quat{}, Vec3{}, _triangles, wetTris, dryTris);
        return;
    }
    std::vector<MeshRenderer*> below;
    self.GetComponentsInChildren(below, true);
    for (MeshRenderer* r : below) {
        if (r->Object() == &self || !r->Triangles(mesh)) continue;
        const SceneObject& o = *r->Object();
        // The body moves by position and rotation only, so its hull is kept in world scale.
        const Quat inv = self.Rotation().Inverse();
        BuoyancySolver::BuildCache(mesh, o.LossyScale(), inv * o.Rotation(),
                                   inv * (o.Position() - self.Position()), _triangles, wetTris, dryTris);
        return;
    }
}

void FloatingGameEntityRealist::FixedUpdate() {
    FloatingBody::FixedUpdate();
    Rigidbody* rb = Body();
    if (!rb || rb->IsSleeping() || _triangles.indices.empty()) return;
    BuoyancySolver::TransformMesh(rb->Position(), rb->Rotation(), _triangles);
    BuoyancySolver::SplitMesh(_triangles, wetTris, dryTris, realist, nbrWet, nbrDry);
    BuoyancySolver::ApplyForces(wetTris, nbrWet, dryTris, nbrDry, MeasuredVelocity(), *rb, hydro);
}

HP_REGISTER(FloatingGameEntityRealist, "FloatingGameEntityRealist") {
    t.Base<FloatingBody>().Field("buoyancyMesh", &FloatingGameEntityRealist::buoyancyMesh);
}

}  // namespace hp
