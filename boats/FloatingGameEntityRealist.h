#pragma once
// Makes a rigid body float: each physics step its hull is moved to where the body is, cut at the
// water line, and the water's pressure and drag pushed onto the body.

#include <cstdint>
#include <vector>

#include "platform/Floating.h"
#include "platform/Physics.h"

namespace hp {

class FloatingGameEntityRealist : public FloatingBody {
public:
    // A hull for the water other than the drawn mesh (a simpler one, say); optional.
    CollisionMesh buoyancyMesh;
    HullCache _triangles;
    std::vector<HullPiece> wetTris;
    std::vector<HullPiece> dryTris;
    uint32_t nbrWet = 0;
    uint32_t nbrDry = 0;
    WaterHeightFunction realist;

    FloatingGameEntityRealist();
    void Awake() override;
    void FixedUpdate() override;

    // The sea's height at a point, smoothed over three samples around it.
    static float WaterHeight(const Vec3& p);
};

}  // namespace hp
