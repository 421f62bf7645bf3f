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

// Fw.3, the layout of every real of the files, for random values of every
// size: the exact decimal expansion of the float, rounded at the third
// decimal with halves away from zero, as the layout is defined.
TEST(NumberLayout, ThreeDecimalsRoundTheExactValue) {
    const auto reference = [](float value, int width) {
        char exact[256];
        std::snprintf(exact, sizeof exact, "%.160f", std::fabs(double(value)));
        std::string digits(exact);
        const std::size_t point = digits.find('.');
        const bool up = digits[point + 4] >= '5';
        digits = digits.substr(0, point) + digits.substr(point + 1, 3);
        for (std::size_t i = digits.size(); up && i-- > 0;) {
            if (digits[i] != '9') {
                ++digits[i];
                break;
            }
            digits[i] = '0';
            if (i == 0) digits.insert(0, "1");
        }
        std::string whole = digits.substr(0, digits.size() - 3);
        whole.erase(0, whole.find_first_not_of('0'));
        const std::string text = (value < 0.0f ? "-" : "") + whole + "." + digits.substr(digits.size() - 3);
        return text.size() > std::size_t(width) ? std::string(std::size_t(width), '*')
                                                 : std::string(std::size_t(width) - text.size(), ' ') + text;
    };
    std::mt19937 random(2004);
    for (int k = 0; k < 100000; ++k) {
        float value = 0.0f;
        if (k % 2 == 0) {
            const std::uint32_t bits = random() & 0xFF7FFFFFu;  // no NaN or infinity
            std::memcpy(&value, &bits, sizeof value);
        } else {
            // Near the thousandths and their halves, where rounding decides.
            value = float(int(random() % 20000001) - 10000000) / 2000.0f;
            if (k % 3 == 0) value = std::nextafter(value, random() % 2 ? 1e30f : -1e30f);
        }
        const int width = 6 + int(random() % 4);
        EXPECT_EQ(format_fixed(value, width, 3), reference(value, width)) << value;
    }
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
