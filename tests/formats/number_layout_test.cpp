// Number layouts: fixed, integer and hexadecimal fields at their rounding and width edges.
#include "formats/number_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace tracekit {
namespace {

TEST(NumberLayout, FixedLayouts) {
    struct Case { float value; int width, decimals; const char* want; };
    const Case cases[] = {
        {0.5f, 9, 3, "     .500"},
        {0.85f, 9, 3, "     .850"},
        {-30.5f, 9, 3, "  -30.500"},
        {-0.5f, 6, 3, " -.500"},
        {0.0f, 6, 3, "  .000"},
        {0.0f, 7, 3, "   .000"},
        {999.9f, 6, 3, "******"},
        {999.9f, 8, 3, " 999.900"},
        {9999.0f, 8, 3, "9999.000"},
        {359.999f, 7, 3, "359.999"},
        {-90.0f, 7, 3, "-90.000"},
        {1000.0f, 7, 3, "*******"},
        {0.125f, 6, 2, "   .13"},     // exact half: away from zero, not to even
        {-0.125f, 6, 2, "  -.13"},
        {2.5f, 4, 0, "  3."},
        {0.9995f, 6, 3, "  .999"},    // single-precision 0.9995 lies just below the half
        {0.9996f, 6, 3, " 1.000"},    // the carry reaches the integer part
        {3.0005f, 6, 3, " 3.000"},    // single-precision 3.0005 lies just below the half
        {-30.78f, 8, 2, "  -30.78"},
        {0.759f, 8, 3, "    .759"},
        {99.5f, 4, 1, "99.5"},
        {99.96f, 4, 1, "****"},       // rounds to 100.0, one character too many
        {1e30f, 9, 3, "*********"},
        // The exact binary value shows once enough decimals are asked for,
        // on both sides of the 12-decimal limit of the fast rounding.
        {0.1f, 14, 12, " .100000001490"},
        {0.1f, 20, 15, "    .100000001490116"},
        {3e10f, 14, 1, " 30000001024.0"},
        {1e20f, 26, 1, "   100000002004087734272.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_fixed(c.value, c.width, c.decimals), c.want)
            << c.value << " in F" << c.width << "." << c.decimals;
    }
}

// Fw.d by its definition: the exact decimal expansion of the float, rounded
// at the d-th decimal with halves away from zero, right-aligned, asterisks
// when it does not fit.
std::string plain_fixed(float value, int width, int decimals) {
    if (!std::isfinite(value)) return std::string(std::size_t(width), '*');
    char exact[256];
    std::snprintf(exact, sizeof exact, "%.160f", std::fabs(double(value)));
    std::string digits(exact);
    const std::size_t point = digits.find('.');
    const std::size_t kept = std::size_t(decimals);
    const bool up = digits[point + 1 + kept] >= '5';
    digits = digits.substr(0, point) + digits.substr(point + 1, kept);
    for (std::size_t i = digits.size(); up && i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            break;
        }
        digits[i] = '0';
        if (i == 0) digits.insert(0, "1");
    }
    std::string whole = digits.substr(0, digits.size() - kept);
    whole.erase(0, whole.find_first_not_of('0'));
    const std::string text = (value < 0.0f ? "-" : "") + whole + "." + digits.substr(digits.size() - kept);
    return text.size() > std::size_t(width) ? std::string(std::size_t(width), '*')
                                             : std::string(std::size_t(width) - text.size(), ' ') + text;
}

// Fw.d for random values of every size and for decimals on both sides of
// the 64-bit arithmetic's limit (12), against the definition; and
// fixed_fits says what the field shows.
TEST(NumberLayout, FixedFieldsRoundTheExactValue) {
    const auto reference = plain_fixed;
    std::mt19937 random(2004);
    for (int k = 0; k < 200000; ++k) {
        float value = 0.0f;
        if (k % 2 == 0) {
            const std::uint32_t bits = random() & 0xFF7FFFFFu;  // no NaN or infinity
            std::memcpy(&value, &bits, sizeof value);
        } else {
            // Near the thousandths and their halves, where rounding decides.
            value = float(int(random() % 20000001) - 10000000) / 2000.0f;
            if (k % 3 == 0) value = std::nextafter(value, random() % 2 ? 1e30f : -1e30f);
        }
        // Mostly three decimals, the layout of every real of the files.
        const int decimals = k % 4 == 0 ? int(random() % 16) : 3;
        const int width = decimals + 3 + int(random() % (k % 8 == 0 ? 40 : 4));
        const std::string want = reference(value, width, decimals);
        EXPECT_EQ(format_fixed(value, width, decimals), want) << value << " in F" << width << "." << decimals;
        EXPECT_EQ(fixed_fits(value, width, decimals), want.front() != '*') << value;
    }
    EXPECT_FALSE(fixed_fits(std::nanf(""), 20, 3));
    EXPECT_FALSE(fixed_fits(INFINITY, 20, 3));
    EXPECT_EQ(format_fixed(-INFINITY, 5, 1), "*****");
}

// Where a field's room ends, for every width up to 21 and decimals up to
// 13: the floats nearest to the largest magnitude that still shows, less
// half a unit of the last decimal (where rounding carries into one digit
// more), of both signs.
TEST(NumberLayout, FixedFieldsAtTheEdgeOfTheirRoom) {
    for (int decimals = 0; decimals <= 13; ++decimals) {
        for (int width = 1; width <= 21; ++width) {
            for (const float sign : {1.0f, -1.0f}) {
                const int room = width - 1 - (sign < 0.0f ? 1 : 0);
                const double edge = (std::pow(10.0, room) - 0.5) / std::pow(10.0, decimals);
                float value = sign * static_cast<float>(edge);
                for (int step = 0; step < 8; ++step) value = std::nextafter(value, 0.0f);
                for (int step = 0; step < 16; ++step, value = std::nextafter(value, sign * 1e38f)) {
                    const std::string want = plain_fixed(value, width, decimals);
                    ASSERT_EQ(format_fixed(value, width, decimals), want) << value << " in F" << width << "." << decimals;
                    ASSERT_EQ(fixed_fits(value, width, decimals), want.front() != '*')
                        << value << " in F" << width << "." << decimals;
                }
            }
        }
    }
}

// Every field of three decimals the records write (F6.3 to F8.3) for the
// floats nearest to each half of a thousandth below 32 (the grid
// frequencies) and those beside them, of both signs, then for halves
// sampled up to 10,000.
TEST(NumberLayout, ThousandthsAtTheirHalves) {
    for (std::int64_t half = 1; half < 20'000'000; half += half < 64'000 ? 2 : 19'998) {
        const float nearest = static_cast<float>(static_cast<double>(half) / 2000.0);
        for (const float magnitude : {std::nextafter(nearest, 0.0f), nearest, std::nextafter(nearest, 1e38f)}) {
            for (const float value : {magnitude, -magnitude}) {
                // The text before its padding, as the widest field holds it.
                std::string text = plain_fixed(value, 12, 3);
                text.erase(0, text.find_first_not_of(' '));
                for (const int width : {6, 7, 8}) {
                    const std::string want = text.size() > std::size_t(width)
                                                 ? std::string(std::size_t(width), '*')
                                                 : std::string(std::size_t(width) - text.size(), ' ') + text;
                    ASSERT_EQ(format_fixed(value, width, 3), want) << value << " in F" << width << ".3";
                    ASSERT_EQ(fixed_fits(value, width, 3), want.front() != '*') << value << " in F" << width << ".3";
                }
            }
        }
    }
}

// Iw against the plain rule: the decimal text of the value, right-aligned.
TEST(NumberLayout, IntegerFieldsAgainstTheirText) {
    std::mt19937_64 random(24);
    for (int k = 0; k < 20000; ++k) {
        const std::int64_t value = k < 2000 ? k - 1000 : std::int64_t(random() >> (1 + random() % 63));
        const std::int64_t signed_value = k >= 2000 && k % 2 ? -value : value;
        // Every value of -1000 to 999 in the three-character fields of the records.
        const int width = k < 2000 ? 3 : 1 + int(random() % 21);
        const std::string text = std::to_string(signed_value);
        const std::string want = text.size() > std::size_t(width)
                                     ? std::string(std::size_t(width), '*')
                                     : std::string(std::size_t(width) - text.size(), ' ') + text;
        EXPECT_EQ(format_integer(signed_value, width), want);
        EXPECT_EQ(integer_fits(signed_value, width), want.front() != '*');
    }
    EXPECT_EQ(format_integer(INT64_MIN, 20), "-9223372036854775808");
    EXPECT_EQ(format_integer(INT64_MIN, 19), "*******************");
}

TEST(NumberLayout, IntegerAndHexLayouts) {
    EXPECT_EQ(format_integer(0, 3), "  0");
    EXPECT_EQ(format_integer(-5, 3), " -5");
    EXPECT_EQ(format_integer(-99, 3), "-99");
    EXPECT_EQ(format_integer(-100, 3), "***");
    EXPECT_EQ(format_integer(1000, 3), "***");
    EXPECT_EQ(format_integer(1995, 5), " 1995");
    EXPECT_EQ(format_hex_digit(9), '9');
    EXPECT_EQ(format_hex_digit(10), 'A');
    EXPECT_EQ(format_hex_digit(15), 'F');
    EXPECT_EQ(format_hex_digit(17), '1');
}

}  // namespace
}  // namespace tracekit
