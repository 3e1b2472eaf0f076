/*
 * Turns a number into text in stages: the pattern is split into tokens and counted, the number is
 * scaled and rounded to decimal digits, and the tokens are then walked to place those digits.
 * After scaling, the work is done on digit characters, not on floating-point values, so halves
 * round as they read in decimal. An empty pattern skips all this and goes to the general form.
 * Nothing is kept between calls, so a pattern is parsed afresh each time.
 */
#include "platform/NumberFormat.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace hp {
namespace {

struct Token {
    enum Kind { Zero, Hash, Point, Group, Percent, Literal } kind;
    std::string text;  // Literal
};

struct Pattern {
    std::vector<Token> tokens;
    // For "#,##0.0#" these are 4 placeholders with at least 1 digit before the point, and 2 with
    // at least 1 after it.
    int intPlaces = 0, minInt = 0, fracPlaces = 0, minFrac = 0;
    bool grouping = false;
    int scale1000 = 0;
    int percents = 0;
};

// Works in two passes, because what a comma means depends on the placeholders that come after it.
Pattern Parse(std::string_view p) {
    Pattern out;
    bool seenPoint = false;
    for (size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        switch (c) {
            case '0':
                out.tokens.push_back({Token::Zero, {}});
                break;
            case '#':
                out.tokens.push_back({Token::Hash, {}});
                break;
            case '.':
                if (!seenPoint) out.tokens.push_back({Token::Point, {}});
                seenPoint = true;
                break;
            case ',':
                out.tokens.push_back({Token::Group, {}});
                break;
            case '%':
                out.tokens.push_back({Token::Percent, {}});
                break;
            case '\\':
                // The escaped character is consumed here, so it cannot act as a placeholder. A
                // lone backslash at the end is dropped.
                if (i + 1 < p.size()) out.tokens.push_back({Token::Literal, std::string(1, p[++i])});
                break;
            case '\'':
            case '"': {
                size_t end = p.find(c, i + 1);
                // A quote that is never closed runs to the end of the pattern.
                if (end == std::string_view::npos) end = p.size();
                out.tokens.push_back({Token::Literal, std::string(p.substr(i + 1, end - i - 1))});
                i = end;
                break;
            }
            default:
                out.tokens.push_back({Token::Literal, std::string(1, c)});
        }
    }
    // Placeholders and what the commas mean.
    bool inFrac = false;
    int firstZero = -1, lastFracZero = -1;
    for (size_t i = 0; i < out.tokens.size(); ++i) {
        const Token& t = out.tokens[i];
        if (t.kind == Token::Point) inFrac = true;
        if (t.kind == Token::Percent) ++out.percents;
        if (t.kind == Token::Zero || t.kind == Token::Hash) {
            if (inFrac) {
                if (t.kind == Token::Zero) lastFracZero = out.fracPlaces;
                ++out.fracPlaces;
            } else {
                if (t.kind == Token::Zero && firstZero < 0) firstZero = out.intPlaces;
                ++out.intPlaces;
            }
        }
        if (t.kind == Token::Group && !inFrac) {
            // A comma followed by more integer placeholders groups; one at the end of the
            // integer placeholders divides by a thousand.
            bool digitAfter = false;
            for (size_t j = i + 1; j < out.tokens.size(); ++j) {
                auto k = out.tokens[j].kind;
                if (k == Token::Point) break;
                if (k == Token::Zero || k == Token::Hash) {
                    digitAfter = true;
                    break;
                }
            }
            // In "#,##0," the first comma groups and the last divides, so 1234567 shows as
            // "1,235". A comma before any integer placeholder does neither.
            if (digitAfter && out.intPlaces > 0)
                out.grouping = true;
            else if (!digitAfter && out.intPlaces > 0)
                ++out.scale1000;
        }
    }
    // Every place from the leftmost '0' to the point must show a digit, even where it is a '#':
    // "#0#" needs two. After the point the rightmost '0' decides in the same way.
    out.minInt = firstZero < 0 ? 0 : out.intPlaces - firstZero;
    out.minFrac = lastFracZero + 1;
    return out;
}

// |v| as decimal digits rounded to `sig` significant digits: v = 0.digits x 10^exp10.
void Digits(double v, int sig, std::string& digits, int& exp10) {
    digits.clear();
    exp10 = 0;
    if (v == 0) return;
    char buf[64];
    // Scientific form gives exactly sig digits, rounded: 1234.5 at 7 is 1.234500e+03, which leaves
    // "12345" and an exponent of 3 + 1 = 4.
    std::snprintf(buf, sizeof buf, "%.*e", sig - 1, std::fabs(v));
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits.push_back(*p);
    exp10 = (*p == 'e') ? std::atoi(p + 1) + 1 : 1;
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
}

std::string Apply(double value, int sig, std::string_view pattern) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    const Pattern pat = Parse(pattern);
    // Taken from the sign bit, so it is also set for -0.0; the test for zero further down keeps
    // the sign from showing.
    const bool negative = std::signbit(value);
    double v = value;
    // Scaling comes before the rounding to sig digits, which then removes the noise it adds: 0.07
    // times 100 is slightly more than 7 in binary but reads as 7.
    for (int i = 0; i < pat.percents; ++i) v *= 100.0;
    for (int i = 0; i < pat.scale1000; ++i) v /= 1000.0;

    std::string d;
    int e;
    Digits(v, sig, d, e);
    // Integer and fraction digits of the rounded value.
    std::string intPart, frac;
    // Places beyond the known digits are filled with zeros, so large numbers keep their size.
    for (int i = 0; i < e; ++i)
        intPart.push_back(i < static_cast<int>(d.size()) ? d[static_cast<size_t>(i)] : '0');
    // A negative exponent means zeros right after the point: 0.05 has digits "5" and exponent -1,
    // so the fraction is "05".
    if (e < 0) frac.assign(static_cast<size_t>(-e), '0');
    frac += e >= 0 ? (static_cast<int>(d.size()) > e ? d.substr(static_cast<size_t>(e)) : "") : d;
    // Round to the placeholders after the point: halves away from zero.
    if (static_cast<int>(frac.size()) > pat.fracPlaces) {
        const bool up = frac[static_cast<size_t>(pat.fracPlaces)] >= '5';
        frac.resize(static_cast<size_t>(pat.fracPlaces));
        if (up) {
            // Both parts are joined so that a carry can cross the point: 9.96 with "0.0" goes from
            // "99" to "00", gains a leading 1 and splits into "10" and "0".
            std::string all = intPart + frac;
            int i = static_cast<int>(all.size()) - 1;
            for (; i >= 0; --i) {
                if (all[static_cast<size_t>(i)] == '9') {
                    all[static_cast<size_t>(i)] = '0';
                } else {
                    ++all[static_cast<size_t>(i)];
                    break;
                }
            }
            // This also covers an empty string: 0.5 with "0" keeps no digits, and the carry alone
            // makes "1".
            if (i < 0) all.insert(all.begin(), '1');
            intPart = all.substr(0, all.size() - frac.size());
            frac = all.substr(all.size() - frac.size());
        }
    }
    size_t lead = 0;
    while (lead < intPart.size() && intPart[lead] == '0') ++lead;
    intPart.erase(0, lead);
    while (static_cast<int>(frac.size()) > pat.minFrac && !frac.empty() && frac.back() == '0')
        frac.pop_back();
    if (static_cast<int>(frac.size()) < pat.minFrac)
        frac.append(static_cast<size_t>(pat.minFrac) - frac.size(), '0');
    // Has to be settled before the padding below, which would make the integer part look non-empty
    // and let -0.01 with "0" show a minus sign.
    bool zero = intPart.empty();
    for (char c : frac) zero = zero && c == '0';
    if (static_cast<int>(intPart.size()) < pat.minInt)
        intPart.insert(0, static_cast<size_t>(pat.minInt) - intPart.size(), '0');

    std::string out;
    // The sign goes in front of everything, including literal text that opens the pattern.
    if (negative && !zero) out.push_back('-');
    const int L = static_cast<int>(intPart.size()), P = pat.intPlaces;
    auto digit = [&](int j) {
        out.push_back(intPart[static_cast<size_t>(j)]);
        // A comma follows when the number of digits still to come is a multiple of three, but not
        // after the last.
        if (pat.grouping && j < L - 1 && (L - 1 - j) % 3 == 0) out.push_back(',');
    };
    int k = 0, f = 0;
    bool inFrac = false;
    for (const Token& t : pat.tokens) {
        switch (t.kind) {
            case Token::Zero:
            case Token::Hash:
                if (inFrac) {
                    if (f < static_cast<int>(frac.size())) out.push_back(frac[static_cast<size_t>(f)]);
                    ++f;
                } else {
                    // Digits are lined up with the placeholders from the right, and the first
                    // placeholder also takes the surplus. 12345 with "#,##0" has L = 5 and P = 4,
                    // so the first '#' writes "12," and the rest follow. With fewer digits the
                    // index is negative and the placeholder writes nothing.
                    const int idx = L - P + k;
                    if (k == 0)
                        for (int j = 0; j <= idx; ++j) digit(j);
                    else if (idx >= 0)
                        digit(idx);
                    ++k;
                }
                break;
            case Token::Point:
                inFrac = true;
                // A fraction trimmed to nothing takes its point with it: 2 with "#.##" is "2".
                if (!frac.empty()) out.push_back('.');
                break;
            case Token::Group:
                break;
            case Token::Percent:
                out.push_back('%');
                break;
            case Token::Literal:
                out += t.text;
                break;
        }
    }
    // No integer placeholder at all: the integer digits still have to show.
    if (P == 0 && L > 0) {
        // For -12.5 with ".00" the text so far is "-.50"; its sign is cut off and written again
        // ahead of the integer digits, giving "-12.50".
        std::string withInt;
        if (negative && !zero) withInt.push_back('-');
        withInt += intPart;
        out = withInt + out.substr(negative && !zero ? 1 : 0);
    }
    return out;
}

}  // namespace

std::string NumberFormat::Format(float value, std::string_view pattern) {
    if (pattern.empty()) return General(value, 7);
    // Seven digits hide the error of widening a float: 0.45f is really about 0.44999999, yet with
    // "0.0" it rounds to "0.5" as its written value would.
    return Apply(static_cast<double>(value), 7, pattern);
}

std::string NumberFormat::Format(double value, std::string_view pattern) {
    if (pattern.empty()) return General(value, 15);
    return Apply(value, 15, pattern);
}

std::string NumberFormat::General(double value, int significant) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    char buf[64];
    // %g drops trailing zeros and changes to exponent form for very large or very small values.
    std::snprintf(buf, sizeof buf, "%.*g", significant, value);
    return buf;
}

}  // namespace hp
