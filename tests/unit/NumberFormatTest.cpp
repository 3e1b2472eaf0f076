// Numbers as label texts with a custom pattern; "##" is the countdown's.
#include <gtest/gtest.h>

#include "platform/NumberFormat.h"

namespace hp {
namespace {

TEST(NumberFormat, HashHashIsTheNearestWholeNumberAndNothingForZero) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {15.0f, "15"},
        {14.6f, "15"},
        {14.4f, "14"},
        {14.5f, "15"},
        {13.5f, "14"},  // halves away from zero
        {2.5f, "3"},
        {0.5f, "1"},
        {0.4f, ""},
        {0.0f, ""},
        {-0.0f, ""},
        {-0.4f, ""},  // rounds to 0: no sign either
        {-0.5f, "-1"},
        {-2.5f, "-3"},
        {-14.6f, "-15"},
        {99.5f, "100"},
        {123456.0f, "123456"},
        {1e7f, "10000000"},
        // A float is first taken to 7 significant digits: just below a half rounds as the half.
        {14.49999905f, "15"},
    };
    for (const Case& c : cases) EXPECT_EQ(NumberFormat::Format(c.value, "##"), c.text) << c.value;
    // A double keeps 15 digits, so the same value stays below the half.
    EXPECT_EQ(NumberFormat::Format(14.49999905, "##"), "14");
}

TEST(NumberFormat, OtherPatterns) {
    struct Case {
        double value;
        const char* pattern;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0", "0"},
        {7.0, "00", "07"},
        {-0.2, "0", "0"},
        {3.14159, "0.00", "3.14"},
        {2.5, "0.0", "2.5"},
        {2.0, "0.0", "2.0"},
        {2.0, "#.##", "2"},
        {0.5, "#.##", ".5"},
        {0.125, "0.##", "0.13"},
        {1.005, "0.00", "1.01"},  // 15 digits first: 1.00500000000000
        {1234567.0, "#,##0", "1,234,567"},
        {999.0, "#,##0", "999"},
        {1234567.0, "#,,", "1"},
        {0.256, "0%", "26%"},
        {12.0, "## s", "12 s"},
        {12.0, "'#'##", "#12"},
        {5.0, "\\##", "#5"},
        {9.96, "0.0", "10.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberFormat::Format(c.value, c.pattern), c.text) << c.value << " with " << c.pattern;
}

}  // namespace
}  // namespace hp
