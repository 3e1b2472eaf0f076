#pragma once
// Numbers as texts with a custom pattern, the way the game's labels show them:
//   "##"    the nearest whole number, halves away from zero, no digit at all for 0
//   "0"     the same with at least one digit; "00" at least two
//   "0.0", "#.##", "#,##0"  decimals (at most as many as placeholders), grouping
// Placeholders: '0' (a digit, always shown), '#' (a digit, shown when significant), '.', ','
// (thousands between placeholders; before the point or at the end, a division by 1000), '%'
// (times 100). Anything else, quoted text and '\'-escaped characters are copied. One
// section only. A float is first rounded to 7 significant digits, a double to 15, as the
// platform's number-to-text conversion does; a result with no non-zero digit has no sign.

#include <string>
#include <string_view>

namespace hp {

struct NumberFormat {
    static std::string Format(float value, std::string_view pattern);
    static std::string Format(double value, std::string_view pattern);
    static std::string Format(int value, std::string_view pattern) {
        return Format(static_cast<double>(value), pattern);
    }
    // The general form: at most `significant` digits, without a pattern.
    static std::string General(double value, int significant);
};

}  // namespace hp
