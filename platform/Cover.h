#pragma once
// A cover: a wall or a low obstacle characters stand behind. The cover's object carries a
// BoxCollider; its forward (+z) points from the side characters stand on over the cover towards
// the enemy. The face is the box's back side (−z); its left and right ends are the face's
// ends along the cover's right axis (+x). Covers whose ends meet are neighbours.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/Math.h"
#include "platform/Registry.h"
#include "platform/SceneScript.h"

namespace hp {

class BoxCollider;
class Collider;

class Cover : public Component {
public:
    // Ends of two covers closer than this adjoin.
    float AdjoinDistance = 0.5f;

    Vec3 Forward() const;
    Vec3 Right() const;
    Vec3 Left() const { return -Right(); }
    // Angle of the forward direction about the vertical axis, degrees (0 along +z, 90 along +x).
    float Yaw() const;

    // Heights of the top and bottom of the collider's world bounds.
    float Top() const;
    float Bottom() const;
    float Height() const { return Top() - Bottom(); }
    // Thickness of the cover from its face to its far side.
    float Depth() const;
    bool IsTall(float threshold) const { return Height() > threshold; }

    // The end of the face, moved outward along the cover by `offset`, at world height `height`.
    Vec3 LeftCorner(float height, float offset = 0) const;
    Vec3 RightCorner(float height, float offset = 0) const;
    // Of the two ends, each moved along the cover by −r (inward for r > 0) at height 0, the one
    // nearer to `point`: `side` −1 for the left end, +1 for the right one (right on a tie).
    Vec3 NearestCorner(Vec3 point, float r, int& side) const;
    // The point of the face nearest to `point`, at least `sideMargin` from both ends and
    // `frontDistance` out from the face, at the height of `point`.
    Vec3 ClosestPointTo(Vec3 point, float sideMargin, float frontDistance) const;
    // Whether `point` still lies in front of the face (between its ends).
    bool IsInFront(Vec3 point, float margin = 0) const;
    // Signed distance of `point` from the face plane, positive on the side characters stand.
    float DistanceFromFace(Vec3 point) const;
    // Position of `point` along the face: 0 at the centre, −HalfWidth at the left end.
    float Lateral(Vec3 point) const;
    float HalfWidth() const;
    // The middle of the face at the height of `point`.
    Vec3 FaceCenter(float height) const;

    // Adjoining covers at the left and right end, or none.
    Cover* LeftAdjacent() const;
    Cover* RightAdjacent() const;

    // Every live cover of the scene.
    static const std::vector<Cover*>& All();
    // Every collider on an object that carries a cover (enabled or not), each once: where a
    // search for covers need look, instead of at every collider near.
    static std::span<Collider* const> Colliders();

    Cover();
    ~Cover() override;
    Cover(const Cover&) = delete;
    Cover& operator=(const Cover&) = delete;

    void OnEnable() override;
    void OnDisable() override;

private:
    // What the questions above are worked out from, kept while the object's transform and the
    // colliders' shapes stay as they were (covers rarely move, and fighters ask many times a frame).
    struct Placed {
        bool valid = false;
        uint32_t version = 0;  // the object's transform version
        const BoxCollider* box = nullptr;
        const Collider* collider = nullptr;  // the first collider, for the heights
        uint32_t boxGeometry = 0, colliderGeometry = 0;
        bool heightsKept = false;   // a mesh's bounds are asked anew each time
        Vec3 forward, right, face;  // face: the middle of the face, before its height is set
        float halfWidth = 0, depth = 0, top = 0, bottom = 0;
    };
    const Placed& Place() const;
    const BoxCollider* Box() const;
    static void FindNeighbours();
    mutable Placed _placed;
    mutable Ref<const BoxCollider> _box;
    mutable Ref<const Collider> _collider;
    mutable Ref<Cover> _left, _right;
};

}  // namespace hp
