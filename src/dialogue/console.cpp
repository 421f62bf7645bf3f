#include "dialogue/console.hpp"

#include <cerrno>

#include "formats/system_files.hpp"
#include "formats/text_lines.hpp"

namespace tracekit {

namespace {

// Ends the run when the console has refused output: a reader that has gone
// away, a closed or full device. errno is cleared before each write, so the
// reason is that of the write that failed.
void check_written(const Console& console) {
    if (console.out) return;
    const std::string reason = system_reason("the output was refused");
    throw ConsoleWriteError("cannot write to standard output: " + reason, "standard output", reason);
}

// The text a record shows: all of it after an open line, else all but the
// line-control character.
std::string_view shown_text(const Console& console, std::string_view stored_text) {
    if (console.line_open || stored_text.empty()) return stored_text;
    return stored_text.substr(1);
}

// The line source for free-form answers: each further line is typed on the
// open question without a new prompt.
LineSource answer_lines(Console& console) {
    return [&console](std::string& line) { return read_answer_line(console, line); };
}

}  // namespace

void write_record(Console& console, std::string_view stored_text) {
    errno = 0;
    console.out << shown_text(console, stored_text) << '\n';
    console.line_open = false;
    check_written(console);
}

void write_empty_line(Console& console) {
    errno = 0;
    console.out << '\n';
    console.line_open = false;
    check_written(console);
}

void write_prompt(Console& console, std::string_view stored_text) {
    errno = 0;
    console.out << shown_text(console, stored_text);
    console.line_open = true;
    check_written(console);
}

void flush_console(Console& console) {
    errno = 0;
    console.out.flush();
    check_written(console);
}

void end_console_output(Console& console) {
    if (console.line_open) console.out << '\n';
    console.line_open = false;
    console.out.flush();
}

bool read_answer_line(Console& console, std::string& line) {
    flush_console(console);
    const LineRead read = read_text_line(console.in, line);
    const bool got = read == LineRead::ok;
    if (got || read == LineRead::too_long) ++console.lines_read;
    if (console.line_open) {
        // Nothing is written for Enter (a terminal's echo ends the screen
        // line); the next record is a new record either way.
        console.line_open = false;
        if (!got) write_empty_line(console);
    }
    if (read == LineRead::too_long) {
        throw InputLineTooLongError(too_long_line_report(console.lines_read, "the input"));
    }
    return got;
}

std::string end_of_input_message(std::string_view question) {
    std::string text(question);
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    return "the input ended before the answer to \"" + text + "\"";
}

std::string require_answer_line(Console& console, std::string_view question) {
    std::string line;
    if (!read_answer_line(console, line)) throw EndOfInputError(end_of_input_message(question));
    return line;
}

std::string read_text_answer(Console& console, std::size_t n, std::string_view question) {
    std::string line = require_answer_line(console, question);
    line.resize(n, ' ');
    return line;
}

ValueRead read_real_answers(Console& console, int count, float* values) {
    return read_free_form_reals(answer_lines(console), count, values);
}

ValueRead read_integer_answers(Console& console, int count, std::int16_t* values) {
    return read_free_form_integers(answer_lines(console), count, values);
}

}  // namespace tracekit
