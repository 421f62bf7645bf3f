// Reading JSON bodies with the numbers' texts kept, and writing JSON texts.
#include "web/json_body.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace tracekit {

namespace {

// Finds the number tokens of a JSON text, in order. The parser has already
// read the text up to each number it reports, so outside strings the next
// run of number characters is that number.
class NumberTexts {
public:
    explicit NumberTexts(std::string_view body) : body_(body) {}

    // The text of the next number of the body.
    std::string next() { return std::string(next_view()); }

    // The same as a view of the body; empty past its last number.
    std::string_view next_view() {
        while (position_ < body_.size()) {
            const char c = body_[position_];
            if (c == '"') {
                skip_string();
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                const std::size_t start = position_;
                while (position_ < body_.size() && is_number_character(body_[position_])) ++position_;
                return body_.substr(start, position_ - start);
            } else {
                ++position_;
            }
        }
        return std::string_view();
    }

private:
    static bool is_number_character(char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    }

    // Moves past the string that starts at position_, escapes included.
    void skip_string() {
        ++position_;
        while (position_ < body_.size() && body_[position_] != '"') position_ += body_[position_] == '\\' ? 2 : 1;
        ++position_;
    }

    std::string_view body_;
    std::size_t position_ = 0;
};

// True when text is a whole JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(std::string_view text) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i - start;
    };
    if (i < text.size() && text[i] == '-') ++i;
    if (i < text.size() && text[i] == '0') {
        ++i;
    } else if (digits() == 0) {
        return false;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (digits() == 0) return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == text.size();
}

// The body as the parser is given it again when it stopped at a number
// beyond the range of a double, which it takes for malformed JSON, where
// the dialogue reads such an answer and finds it unreadable: each such
// number as a 0 padded with blanks to its length (every other character
// keeps its place, and an error its line and column). Its value is read
// from its own text in the body, as every number's is.
std::string with_huge_numbers_as_zero(std::string_view body) {
    // Only a number where a value may stand: anything else is left to the parser's error.
    const auto bounds_value = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ':' || c == '[' || c == ']' ||
               c == '{' || c == '}';
    };
    std::string given(body);
    NumberTexts numbers(body);
    for (std::string_view number = numbers.next_view(); !number.empty(); number = numbers.next_view()) {
        const std::size_t at = static_cast<std::size_t>(number.data() - body.data());
        const std::size_t end = at + number.size();
        if ((at > 0 && !bounds_value(body[at - 1])) || (end < body.size() && !bounds_value(body[end]))) continue;
        if (!is_json_number(number)) continue;
        // The parser's own test, on the same text: strtod, then finite or not.
        if (std::isfinite(std::strtod(std::string(number).c_str(), nullptr))) continue;
        given.replace(at, number.size(), "0" + std::string(number.size() - 1, ' '));
    }
    return given;
}

// The parser's error for a number beyond the range of a double.
constexpr int number_overflow_id = 406;

// Builds JsonValues from the parser's events.
class ValueBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit ValueBuilder(std::string_view body) : numbers_(body) {}

    bool null() override { return add(JsonValue{}); }
    bool boolean(bool value) override {
        JsonValue v;
        v.kind = JsonValue::Kind::boolean;
        v.boolean = value;
        return add(std::move(v));
    }
    bool number_integer(number_integer_t) override { return add_number(); }
    bool number_unsigned(number_unsigned_t) override { return add_number(); }
    bool number_float(number_float_t, const string_t&) override { return add_number(); }
    bool string(string_t& value) override {
        JsonValue v;
        v.kind = JsonValue::Kind::string;
        v.text = std::move(value);
        return add(std::move(v));
    }
    bool binary(binary_t&) override { return fail("binary values are not JSON"); }
    bool start_object(std::size_t) override { return open(JsonValue::Kind::object); }
    bool key(string_t& name) override {
        JsonValue& object = *open_values_.back();
        for (const auto& member : object.members) {
            if (member.first == name) return fail("the name \"" + name + "\" is given twice in one object");
        }
        object.members.emplace_back(std::move(name), JsonValue{});
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(JsonValue::Kind::array); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& failure) override {
        number_overflow = failure.id == number_overflow_id;
        // what() opens with the library's own code in brackets.
        std::string message = failure.what();
        const std::size_t code_end = message.find("] ");
        if (message.rfind("[json.exception.", 0) == 0 && code_end != std::string::npos) message.erase(0, code_end + 2);
        return fail(message);
    }

    std::optional<JsonValue> root;
    std::string error;
    bool number_overflow = false;  // the parser stopped at a number beyond the range of a double

private:
    bool fail(std::string message) {
        if (error.empty()) error = std::move(message);
        return false;
    }

    bool add_number() {
        JsonValue v;
        v.kind = JsonValue::Kind::number;
        v.text = numbers_.next();
        return add(std::move(v));
    }

    // Puts a value where the parser stands: the root, an array's next item or
    // the value of the member just named. Returns the value's place.
    JsonValue* place(JsonValue value) {
        if (open_values_.empty()) {
            root = std::move(value);
            return &*root;
        }
        JsonValue& container = *open_values_.back();
        if (container.kind == JsonValue::Kind::array) {
            container.items.push_back(std::move(value));
            return &container.items.back();
        }
        container.members.back().second = std::move(value);
        return &container.members.back().second;
    }

    bool add(JsonValue value) {
        place(std::move(value));
        return true;
    }

    bool open(JsonValue::Kind kind) {
        if (static_cast<int>(open_values_.size()) >= deepest_json_nesting) {
            return fail("the body nests deeper than " + std::to_string(deepest_json_nesting) + " levels");
        }
        JsonValue v;
        v.kind = kind;
        open_values_.push_back(place(std::move(v)));
        return true;
    }

    bool close() {
        open_values_.pop_back();
        return true;
    }

    NumberTexts numbers_;
    // The arrays and objects not yet closed, the innermost last. An open
    // container is always the last item or member of the one before it, so
    // these pointers stay valid while later values go into it.
    std::vector<JsonValue*> open_values_;
};

}  // namespace

JsonReading read_json_body(std::string_view body) {
    // What one parse gave, the body's own or the one given again.
    const auto parsed = [](std::string_view given, ValueBuilder& builder) {
        JsonReading reading;
        if (nlohmann::json::sax_parse(given.begin(), given.end(), &builder) && builder.root) {
            reading.value = std::move(builder.root);
        } else {
            reading.error = builder.error.empty() ? std::string("the body is no JSON value") : builder.error;
        }
        return reading;
    };
    ValueBuilder builder(body);
    JsonReading reading = parsed(body, builder);
    if (reading.value || !builder.number_overflow) return reading;
    ValueBuilder again(body);
    return parsed(with_huge_numbers_as_zero(body), again);
}

const JsonValue* json_member(const JsonValue& object, std::string_view name) {
    for (const auto& member : object.members) {
        if (member.first == name) return &member.second;
    }
    return nullptr;
}

std::string json_number(float value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string json_array(const std::vector<std::string>& items) {
    std::string text = "[";
    for (const std::string& item : items) {
        if (text.size() > 1) text += ", ";
        text += item;
    }
    return text + "]";
}

}  // namespace tracekit
