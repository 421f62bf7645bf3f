// The console conventions of the dialogue.
//
// Every output record starts with a line-control character that is not
// shown: the system stores a blank there, meaning "start a new screen line".
// A prompt leaves its line open; a record that follows an open line instead of
// an answer continues that line and shows all its characters, the first one
// included. Answers are read a line at a time.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "formats/free_form.hpp"
#include "formats/system_files.hpp"

namespace tracekit {

struct Console {
    std::istream& in;
    std::ostream& out;
    bool line_open = false;  // a prompt is waiting behind the cursor
    int lines_read = 0;      // input lines taken so far
};

// The console input ended while an answer was awaited.
class EndOfInputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The console refused output; what() gives the system's reason, as in
// "cannot write to standard output: Broken pipe".
class ConsoleWriteError : public FileFailure {
public:
    using FileFailure::FileFailure;
};

// A typed line is longer than longest_line_length; what() names its number.
class InputLineTooLongError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Shows one output record; `stored_text` starts with its line-control character.
// Each writing function throws ConsoleWriteError when the console refuses
// the output (at once, or when it is written out later).
void write_record(Console& console, std::string_view stored_text);

// Shows an empty line (an output record with no text).
void write_empty_line(Console& console);

// Shows a prompt: the record's text, leaving the line open for the answer.
void write_prompt(Console& console, std::string_view stored_text);

// Writes out what the console holds. Throws ConsoleWriteError when refused.
void flush_console(Console& console);

// Before the one line of an abnormal end: ends an open prompt line and writes
// out what the console holds, ignoring a refusal (the console itself may be
// what failed).
void end_console_output(Console& console);

// Reads one typed line, without its line ending (CR LF or LF). Nothing is
// written for the operator's Enter, whatever the input is, so the bytes
// written are the same at a terminal and in a pipe; only at the end of the
// input is an open prompt line ended, so that a report starts on a line of its
// own. Returns false at the end of the input. Throws InputLineTooLongError,
// with the open prompt line ended, for a line longer than longest_line_length.
bool read_answer_line(Console& console, std::string& line);

// As read_answer_line, but the end of the input ends the run: throws
// EndOfInputError naming `question` (the prompt's text, as stored).
std::string require_answer_line(Console& console, std::string_view question);

// A text answer of n characters: the first n characters of the typed line,
// a shorter line padded with blanks. Throws EndOfInputError at the end of input.
std::string read_text_answer(Console& console, std::size_t n, std::string_view question);

// Reads `count` free-form reals from the console. Returns ok, unreadable (a
// bad answer) or end_of_input; the caller decides what each means.
ValueRead read_real_answers(Console& console, int count, float* values);

// Reads `count` free-form signed 16-bit integers from the console.
ValueRead read_integer_answers(Console& console, int count, std::int16_t* values);

// The message of an EndOfInputError for the question with this stored text.
std::string end_of_input_message(std::string_view question);

}  // namespace tracekit
