// Message arguments: values of any copyable type, kept inside up to their size limit.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/Hit.h"
#include "platform/Registry.h"

namespace hp::test {
namespace {

TEST(ArgTest, HoldsValuesOfAnyKindAndGivesThemBackOnlyAsTheirOwnType) {
    Hit hit{{1, 2, 3}, {0, 1, 0}, 25, nullptr};
    const Arg a = hit, n = 3, f = 0.5f, text = std::string("a text longer than the small buffer of a string");
    ASSERT_NE(a.Get<Hit>(), nullptr);
    EXPECT_EQ(a.Get<Hit>()->damage, 25);
    EXPECT_EQ(a.Get<int>(), nullptr);
    EXPECT_EQ(*n.Get<int>(), 3);
    EXPECT_EQ(n.Get<float>(), nullptr);
    EXPECT_EQ(ArgAs<float>(n), 3.0f);  // numbers convert where an operation takes another kind
    EXPECT_EQ(ArgAs<int>(f), 0);
    EXPECT_EQ(*text.Get<std::string>(), "a text longer than the small buffer of a string");
    EXPECT_FALSE(Arg().has_value());
    EXPECT_EQ(ArgAs<std::string>(Arg("plain")), "plain");

    // Larger than the inside room: on the heap, with the same copies and moves.
    std::array<double, 32> big{};
    big[31] = 7;
    Arg b = big;
    Arg copy = b;
    Arg moved = std::move(b);
    EXPECT_FALSE(b.has_value());
    EXPECT_EQ((*copy.Get<std::array<double, 32>>())[31], 7);
    EXPECT_EQ((*moved.Get<std::array<double, 32>>())[31], 7);
    copy = a;
    EXPECT_EQ(copy.Get<Hit>()->position.y, 2);
    moved = std::move(copy);
    EXPECT_EQ(moved.Get<Hit>()->normal.y, 1);
    EXPECT_FALSE(copy.has_value());
}

}  // namespace
}  // namespace hp::test
