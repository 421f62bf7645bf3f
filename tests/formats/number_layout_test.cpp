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

// Fw.d for random values of every size and for decimals on both sides of
// the 64-bit arithmetic's limit (12): the exact decimal expansion of the
// float, rounded at the d-th decimal with halves away from zero, as the
// layout is defined; and fixed_fits says what the field shows.
TEST(NumberLayout, FixedFieldsRoundTheExactValue) {
    const auto reference = [](float value, int width, int decimals) {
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
    };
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
