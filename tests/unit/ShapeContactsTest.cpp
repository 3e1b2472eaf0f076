// Box against capsule without Bullet's closest-point algorithms, checked against them.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "host/physics/ShapeContacts.h"

namespace hp::test {
namespace {

struct Bullet {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDispatcherInfo info;
    ShapeContacts contacts{dispatcher, info};
};

btTransform RandomPose(std::mt19937& rng, float spread) {
    std::uniform_real_distribution<float> u(-1, 1);
    btQuaternion q(u(rng), u(rng), u(rng), u(rng) + 1.5f);
    q.normalize();
    return btTransform(q, btVector3(u(rng), u(rng), u(rng)) * spread);
}

TEST(ShapeContactsTest, SegmentToBoxDistanceIsTheLeastAlongTheSegment) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int i = 0; i < 2000; ++i) {
        const btVector3 h(0.05f + std::fabs(u(rng)) * 2, 0.05f + std::fabs(u(rng)) * 2,
                          0.05f + std::fabs(u(rng)));
        const btVector3 a(u(rng) * 4, u(rng) * 4, u(rng) * 4);
        // Some segments along an axis or of no length: the cases without every crossing.
        btVector3 d(u(rng) * 6, u(rng) * 6, u(rng) * 6);
        if (i % 7 == 0) d = btVector3(0, d.y(), 0);
        if (i % 11 == 0) d = btVector3(0, 0, 0);
        const float got = std::sqrt(ShapeContacts::SegmentBoxSq(a, d, h));
        float least = 1e30f;
        for (int k = 0; k <= 4000; ++k) {
            const btVector3 p = a + d * (static_cast<float>(k) / 4000.0f);
            const btVector3 q(std::clamp(p.x(), -h.x(), h.x()), std::clamp(p.y(), -h.y(), h.y()),
                              std::clamp(p.z(), -h.z(), h.z()));
            least = std::min(least, (p - q).length());
        }
        ASSERT_LE(got, least + 1e-4f) << i;
        ASSERT_GE(got, least - d.length() / 4000.0f - 1e-4f) << i;
    }
}

TEST(ShapeContactsTest, BoxAgainstCapsuleGivesBulletsAnswerWhereverItGivesOne) {
    Bullet bt;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1, 1);
    int answered = 0, touching = 0, apart = 0;
    const int rounds = 3000;
    for (int i = 0; i < rounds; ++i) {
        // Thin boxes have a margin below Bullet's default: both kinds are in the mix.
        const btVector3 h(0.02f + std::fabs(u(rng)) * 3, 0.02f + std::fabs(u(rng)) * 2,
                          0.3f + std::fabs(u(rng)));
        btBoxShape box(h);
        const float r = 0.1f + std::fabs(u(rng)) * 0.5f, len = std::fabs(u(rng)) * 2;
        std::unique_ptr<btCapsuleShape> cap;
        if (i % 3 == 0)
            cap = std::make_unique<btCapsuleShape>(r, len);
        else if (i % 3 == 1)
            cap = std::make_unique<btCapsuleShapeX>(r, len);
        else
            cap = std::make_unique<btCapsuleShapeZ>(r, len);
        // Far from the origin as a town's volumes are, and near the box so that both answers come up.
        const btVector3 far(120, 3, -80);
        btTransform tb = RandomPose(rng, 0.5f);
        tb.setOrigin(tb.getOrigin() + far);
        btTransform tc = RandomPose(rng, 0.5f + h.length() * 0.7f);
        tc.setOrigin(tc.getOrigin() + far);
        btCollisionObject ob, oc;
        ob.setCollisionShape(&box);
        ob.setWorldTransform(tb);
        oc.setCollisionShape(cap.get());
        oc.setWorldTransform(tc);
        const bool bullet = bt.contacts.Touch(&box, &ob, tb, cap.get(), &oc, tc, nullptr, nullptr);
        const int ours = ShapeContacts::BoxCapsule(box, tb, *cap, tc);
        if (ours < 0) continue;
        ++answered;
        (ours ? touching : apart)++;
        ASSERT_EQ(ours == 1, bullet) << "round " << i;
    }
    // Only a thin band about the surface is left to Bullet.
    EXPECT_GT(answered, rounds * 95 / 100);
    EXPECT_GT(touching, rounds / 5);
    EXPECT_GT(apart, rounds / 5);
}

}  // namespace
}  // namespace hp::test
