// Free-form items: reals and integers as read, their ends, and values spread over lines.
#include "formats/free_form.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace tracekit {
namespace {

// A line source over fixed lines that counts how many were taken.
struct Lines {
    std::vector<std::string> lines;
    std::size_t taken = 0;
    LineSource source() {
        return [this](std::string& line) {
            if (taken >= lines.size()) return false;
            line = lines[taken++];
            return true;
        };
    }
};

TEST(FreeForm, RealItems) {
    struct Case { const char* item; bool readable; float value; };
    const Case cases[] = {
        {"1.5", true, 1.5f},   {"-2", true, -2.0f},    {"+.5", true, 0.5f},   {"7.", true, 7.0f},
        {"1e3", true, 1000.0f}, {"2.5D-1", true, 0.25f}, {"1.0E+2", true, 100.0f},
        {"END", false, 0},     {"nan", false, 0},      {"inf", false, 0},     {"-Infinity", false, 0},
        {"1e39", false, 0},    {"-3.5e38", false, 0},  {".", false, 0},       {"1.2.3", false, 0},
        {"1e", false, 0},      {"0x10", false, 0},     {"1.5km", false, 0},   {"--1", false, 0},
    };
    for (const Case& c : cases) {
        const std::optional<float> value = parse_real_item(c.item);
        EXPECT_EQ(value.has_value(), c.readable) << c.item;
        if (value && c.readable) {
            EXPECT_EQ(*value, c.value) << c.item;
        }
    }
}

// Every readable item is the single-precision value strtof makes of it (a D
// exponent read as E), whichever way the reader takes: short decimals, long
// mantissas, exponents, numbers halfway between two floats, underflow.
TEST(FreeForm, RealItemsRoundAsStrtof) {
    std::mt19937 random(1995);
    const auto digits = [&random](int count) {
        std::string text;
        for (int k = 0; k < count; ++k) text += static_cast<char>('0' + random() % 10);
        return text;
    };
    for (int k = 0; k < 200000; ++k) {
        std::string item = random() % 3 == 0 ? "-" : random() % 5 == 0 ? "+" : "";
        const int whole = static_cast<int>(random() % (k % 4 == 0 ? 25 : 6));
        const int decimals = static_cast<int>(random() % (k % 4 == 1 ? 25 : 6));
        item += digits(whole) + (random() % 4 != 0 ? "." : "") + digits(decimals);
        if (k % 5 == 2) item += std::string(random() % 2 ? "E" : "d") + std::to_string(int(random() % 90) - 50);
        if (k % 7 == 3) {
            // Halfway between a float and the next, written out.
            float value = 0.0f;
            const std::uint32_t bits = random() & 0x7F7FFFFFu;
            std::memcpy(&value, &bits, sizeof value);
            char text[64];
            std::snprintf(text, sizeof text, "%.*e",
                          static_cast<int>(random() % 20),
                          (double(value) + double(std::nextafter(value, 1e30f))) / 2);
            item = text;
        }
        std::string strtof_text = item;
        for (char& c : strtof_text) c = c == 'd' ? 'E' : c;
        const std::optional<float> value = parse_real_item(item);
        const bool digit_present = item.find_first_of("0123456789") < item.find_first_of("Ed");
        if (!digit_present) {
            EXPECT_FALSE(value) << item;
            continue;
        }
        const float expected = std::strtof(strtof_text.c_str(), nullptr);
        if (!std::isfinite(expected)) {
            EXPECT_FALSE(value) << item;
            continue;
        }
        ASSERT_TRUE(value) << item;
        EXPECT_EQ(std::memcmp(&*value, &expected, sizeof expected), 0) << item << ": " << *value << " " << expected;
    }
}

// Taking a real item in one pass gives the item and the value that finding
// the item and then reading it give, on lines of every kind of item.
TEST(FreeForm, TakingARealItemIsFindingAndReadingIt) {
    const char* const pieces[] = {"1.5",  "-2",   "+.5",   "7.",      "1e3",     "2.5D-1",    "END",
                                  "nan",  "1.5km", "12345678", "1234567", "0.0000001", ".",     "-",
                                  "+",    "105.000", "\r", "1.2.3",   "99999.99", "-0",   "3x4"};
    const char* const separators[] = {" ", ",", "\t", "  ", ""};
    std::mt19937 random(7);
    for (int k = 0; k < 20000; ++k) {
        std::string line;
        for (int n = static_cast<int>(random() % 6); n > 0; --n) {
            line += pieces[random() % std::size(pieces)];
            line += separators[random() % std::size(separators)];
        }
        SCOPED_TRACE(line);
        std::size_t taking = 0;
        std::size_t finding = 0;
        for (;;) {
            float value = 0.0f;
            const ItemTake taken = take_real_item(line, taking, value);
            const std::string_view item = next_free_form_item(line, finding);
            ASSERT_EQ(taking, finding);
            if (item.empty()) {
                EXPECT_EQ(taken, ItemTake::none);
                break;
            }
            const std::optional<float> read = parse_real_item(item);
            ASSERT_EQ(taken, read ? ItemTake::value : ItemTake::unreadable) << item;
            if (read) {
                EXPECT_EQ(std::memcmp(&value, &*read, sizeof value), 0) << item;
            }
        }
    }
}

// Lines of fields as tracekit writes them (F9.3), which take_short_decimals
// reads at their places, give the values and the stop of reading them item by
// item; so do such lines with a character changed, a field too wide, a sign,
// and digits or other characters after the last field.
TEST(FreeForm, WrittenFieldsReadAsItemByItem) {
    const char changes[] = {' ', '-', '+', '.', '5', '0', '\t', ',', 'E', '\r'};
    const char* const tails[] = {"", "\r\n", "\n", "7", ".", " 3", "\t", "E2", "0\r\n"};
    std::mt19937 random(1957);
    for (int k = 0; k < 200000; ++k) {
        const int fields = 1 + static_cast<int>(random() % 3);
        std::string line;
        for (int f = 0; f < fields; ++f) {
            char field[32];
            const double value = (random() % 5 == 0 ? -1.0 : 1.0) * double(random() % 100000000) / 1000.0;
            std::snprintf(field, sizeof field, "%9.3f", random() % 8 == 0 ? value : std::fabs(value));
            line += field;
        }
        if (random() % 2 == 0) line[random() % line.size()] = changes[random() % std::size(changes)];
        line += tails[random() % std::size(tails)];
        SCOPED_TRACE("\"" + line + "\"");
        for (int count = 1; count <= 3; ++count) {
            float at_places[3] = {};
            float in_turn[3] = {};
            const char* const begin = line.data();
            const char* const end = begin + line.size();
            const char* const stop = take_short_decimals(begin, end, count, at_places);
            const char* const expected = take_short_decimals_in_turn(begin, end, count, in_turn);
            ASSERT_EQ(stop == nullptr, expected == nullptr) << count;
            if (stop == nullptr) continue;
            ASSERT_EQ(stop - begin, expected - begin) << count;
            EXPECT_EQ(std::memcmp(at_places, in_turn, sizeof(float) * static_cast<std::size_t>(count)), 0) << count;
        }
    }
}

TEST(FreeForm, IntegerItems) {
    EXPECT_EQ(parse_integer_item("1995"), std::int16_t{1995});
    EXPECT_EQ(parse_integer_item("-32768"), std::int16_t{-32768});
    EXPECT_EQ(parse_integer_item("+7"), std::int16_t{7});
    EXPECT_FALSE(parse_integer_item("32768"));
    EXPECT_FALSE(parse_integer_item("-32769"));
    EXPECT_FALSE(parse_integer_item("99999999999999999999"));
    EXPECT_FALSE(parse_integer_item("1.0"));
    EXPECT_FALSE(parse_integer_item("12a"));
    EXPECT_FALSE(parse_integer_item("-"));
}

TEST(FreeForm, ValuesSpreadOverLinesWithMixedSeparators) {
    Lines input{{"", "  \t ", "1.5,\t", "", "96 ,7 extra words", "next"}};
    float values[3] = {};
    int value_lines[3] = {};
    ASSERT_EQ(read_free_form_reals(input.source(), 3, values, value_lines), ValueRead::ok);
    EXPECT_EQ(values[0], 1.5f);
    EXPECT_EQ(values[1], 96.0f);
    EXPECT_EQ(values[2], 7.0f);
    EXPECT_EQ(value_lines[0], 3);
    EXPECT_EQ(value_lines[1], 5);
    EXPECT_EQ(value_lines[2], 5);
    EXPECT_EQ(input.taken, 5u) << "the rest of the last line is ignored and no further line is read";
}

TEST(FreeForm, UnreadableAndEndOfInput) {
    float values[2] = {};
    Lines word{{"END", "1 2"}};
    EXPECT_EQ(read_free_form_reals(word.source(), 2, values), ValueRead::unreadable);
    EXPECT_EQ(word.taken, 1u);
    Lines height_missing{{"1.5", "   END"}};
    EXPECT_EQ(read_free_form_reals(height_missing.source(), 2, values), ValueRead::unreadable);
    Lines short_input{{"1.5", ""}};
    EXPECT_EQ(read_free_form_reals(short_input.source(), 2, values), ValueRead::end_of_input);
    // The line readers drop the CR of a CR LF; a CR left in a line is part of
    // its item, not a separator.
    Lines lone_cr{{"2.0 110\r", "2.0\r110"}};
    EXPECT_EQ(read_free_form_reals(lone_cr.source(), 2, values), ValueRead::unreadable);
    EXPECT_EQ(read_free_form_reals(lone_cr.source(), 2, values), ValueRead::unreadable);

    std::int16_t integers[6] = {};
    Lines time{{"95 2 29", "0 0 0"}};
    EXPECT_EQ(read_free_form_integers(time.source(), 6, integers), ValueRead::ok);
    EXPECT_EQ(integers[0], 95);
    EXPECT_EQ(integers[5], 0);
    Lines real_for_integer{{"1995 6 15.0 12 0 0"}};
    EXPECT_EQ(read_free_form_integers(real_for_integer.source(), 6, integers), ValueRead::unreadable);
}

}  // namespace
}  // namespace tracekit
