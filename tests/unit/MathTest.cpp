// Rotations follow the game's axes: y up, z forward, x right; Euler angles turn z, then x, then y.
#include <gtest/gtest.h>

#include "platform/Math.h"
#include "support/MathExpect.h"

namespace hp {
namespace {

using test::ExpectNear;

TEST(Math, EulerOrderIsZThenXThenY) {
    // Applying the three turns one by one, z first, gives the same as the combined rotation.
    Vec3 v{0.3f, -0.2f, 1.0f};
    Quat q = Quat::Euler(30, 60, 45);
    Vec3 stepwise = Quat::AngleAxis(60, Vec3::Up()) *
                    (Quat::AngleAxis(30, Vec3::Right()) * (Quat::AngleAxis(45, Vec3::Forward()) * v));
    ExpectNear(q * v, stepwise);
    // A positive x angle tilts the view down; a positive y angle turns forward towards +x.
    EXPECT_LT((Quat::Euler(10, 0, 0) * Vec3::Forward()).y, 0.0f);
    ExpectNear(Quat::Euler(0, 90, 0) * Vec3::Forward(), Vec3::Right());
}

TEST(Math, EulerAnglesReadBackInZeroTo360) {
    struct Case {
        Vec3 in, out;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},     {{10, 20, 30}, {10, 20, 30}}, {{-10, -20, -30}, {350, 340, 330}},
        {{0, 370, 0}, {0, 10, 0}},  {{45, 180, 0}, {45, 180, 0}}, {{0, 0, 359}, {0, 0, 359}},
        {{90, 30, 0}, {90, 30, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.x << "," << c.in.y << "," << c.in.z);
        Vec3 e = Quat::Euler(c.in).EulerAngles();
        for (float a : {e.x, e.y, e.z}) {
            EXPECT_GE(a, 0.0f);
            EXPECT_LT(a, 360.0f);
        }
        ExpectNear(e, c.out, 2e-2f);
    }
}

TEST(Math, EulerAnglesRebuildTheSameRotationUpToStraightUpOrDown) {
    // Close to a 90 degree tilt the heading and roll nearly merge; what is read back must still
    // rebuild the rotation it came from.
    float worst = 0;
    for (float x = 88.0f; x <= 92.0f; x += 0.01f)
        for (float y : {0.0f, 75.0f, 200.0f})
            for (float z : {0.0f, 45.0f, 185.0f, 300.0f}) {
                Quat q = Quat::Euler(x, y, z), r = Quat::Euler(q.EulerAngles());
                for (Vec3 v : {Vec3::Right(), Vec3::Up(), Vec3::Forward()})
                    worst = std::max(worst, Vec3::Distance(q * v, r * v));
            }
    EXPECT_LT(worst, 0.1f * kDeg2Rad) << "worst difference " << worst * kRad2Deg << " degrees";
}

TEST(Math, LookRotationSlerpAndNormalise) {
    Quat q = Quat::LookRotation({1, 0, 1});
    ExpectNear(q * Vec3::Forward(), Vec3{1, 0, 1}.Normalized());
    ExpectNear(q * Vec3::Up(), Vec3::Up());
    ExpectNear(Quat::LookRotation(Vec3::Up()) * Vec3::Forward(), Vec3::Up());  // straight up still works
    Quat half = Quat::Slerp(Quat::Identity(), Quat::Euler(0, 90, 0), 0.5f);
    EXPECT_NEAR(half.EulerAngles().y, 45.0f, 1e-3f);
    EXPECT_EQ(Vec3(1e-6f, 0, 0).Normalized(), Vec3{}) << "under 1e-5 normalises to zero";
    ExpectNear(Vec3(0, 3, 4).Normalized(), Vec3{0, 0.6f, 0.8f});
    EXPECT_EQ(Quat::LookRotation(Vec3{}), Quat::Identity());
}

}  // namespace
}  // namespace hp
