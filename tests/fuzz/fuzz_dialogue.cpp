// Fuzz target: arbitrary bytes as the operator's keyboard through the whole dialogue.
//
// Arbitrary bytes as the operator's keyboard through the whole dialogue, from
// the banner to the end-of-run messages, on a trace data file in a scratch
// directory. The first byte chooses: bit 0 the mode (OPTION 1 when set), bit
// 1 (OPTION 0) that another tracekit holds the file's lock when its name is
// first given. In OPTION 1 the other bytes are the trace data file. In OPTION
// 0 they are the typed answers; when they hold the text "=== keyboard ==="
// and a line end, the bytes before it are a trace data file already there
// (which may end in any way) and the typed answers follow it, so that the
// survey, its notes, the cut of an incomplete ionogram and the continued
// entry are driven too.
//
// The harness answers the mode question, and every file-name question
// itself, with the scratch file's name, so that no typed name can reach
// another file: the keyboard sees what the dialogue has shown so far and
// answers a name question whenever the dialogue has just asked one. After a
// few names it ends the input, as a dialogue that asks for a name again and
// again has nothing more to show.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>

#include "conversion/trace_conversion.hpp"
#include "dialogue/program.hpp"
#include "entry/trace_file_survey.hpp"
#include "formats/trace_file_lock.hpp"
#include "fuzz/fuzz_scratch.hpp"

namespace {

constexpr std::string_view file_separator = "=== keyboard ===\n";
// The name question as it shows after an ended line.
constexpr std::string_view name_question = "ENTER your f-h' data file PATH+NAME: ";
// The questions about an existing file, as they show after an ended line.
constexpr std::string_view continue_question = "Continue it (C), overwrite it (Y) or give another name (N)? ";
constexpr std::string_view overwrite_question = "Overwrite it? (Y/N): ";
// Names the harness gives before it ends the input.
constexpr int most_names = 4;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The console's screen: keeps everything written, unbuffered, so that the
// keyboard sees each prompt as soon as it is written.
class Screen : public std::streambuf {
public:
    const std::string& text() const { return text_; }

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) text_ += traits_type::to_char_type(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        text_.append(data, static_cast<std::size_t>(count));
        return count;
    }

private:
    std::string text_;
};

// The keyboard: one line at a time, the typed bytes, except that a name
// question gets `file_name` (the first `most_names` times; then the input
// ends). The dialogue writes out its screen before it reads, and reads a line
// only after the one before is used up, so each new line is asked for here
// with its question last on the screen. It notes how the last question about
// an existing file was answered: the name accepted last is the one that
// question was about.
class Keyboard : public std::streambuf {
public:
    Keyboard(std::string typed, std::string file_name, const Screen& screen, tracekit::TraceFileLock& other_writer)
        : typed_(std::move(typed)), file_name_(std::move(file_name) + "\n"), screen_(screen),
          other_writer_(other_writer) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (ends_with(screen_.text(), name_question)) return give_name();
        if (next_ >= typed_.size()) return traits_type::eof();
        const std::size_t line_end = typed_.find('\n', next_);
        const std::size_t end = line_end == std::string::npos ? typed_.size() : line_end + 1;
        char* start = typed_.data() + next_;
        if (ends_with(screen_.text(), continue_question)) continues_ = *start == 'C' || *start == 'c';
        if (ends_with(screen_.text(), overwrite_question)) continues_ = false;
        setg(start, start, typed_.data() + end);
        next_ = end;
        return traits_type::to_int_type(*gptr());
    }

public:
    // The last question about an existing file was answered C (continue it).
    bool continues() const { return continues_; }

private:

private:
    int_type give_name() {
        if (names_given_ == most_names) return traits_type::eof();
        // The other writer lets go once the dialogue has refused the name.
        if (names_given_ == 1) other_writer_.release();
        ++names_given_;
        setg(file_name_.data(), file_name_.data(), file_name_.data() + file_name_.size());
        return traits_type::to_int_type(*gptr());
    }

    std::string typed_;
    std::size_t next_ = 0;
    std::string file_name_;
    const Screen& screen_;
    tracekit::TraceFileLock& other_writer_;
    int names_given_ = 0;
    bool continues_ = false;
};

// Traps unless a run's end agrees with what it showed: a normal end with
// nothing on standard error and the end-of-run message; an abnormal end
// without that message and with at most one "tracekit: " line. (A line of the
// trace data file shown in a message may hold any text, but no line end.)
void check_end(int status, const std::string& out, const std::string& err) {
    const bool created = contains(out, "\nThe PRX file \"") || contains(out, "\nThe trace data file \"");
    if (status == 0) {
        if (!err.empty() || !created) __builtin_trap();
        return;
    }
    if (status != 1 || created) __builtin_trap();
    if (!err.empty() && (err.rfind("tracekit: ", 0) != 0 || err.find('\n') != err.size() - 1)) __builtin_trap();
}

// True when the conversion takes `trace_file` to its end.
bool converts(std::istream& trace_file) {
    tracekit::RunRecords records;
    records.coefficients.primary_directory = "/nonexistent/tracekit-fuzz-ursi";
    return !tracekit::convert_trace_stream(trace_file, nullptr, records).fault;
}

bool file_converts(const std::filesystem::path& name) {
    std::ifstream trace_file(name, std::ios::binary);
    return converts(trace_file);
}

std::string read_whole_file(const std::filesystem::path& name) {
    std::ifstream file(name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// What the existing file allows a session to keep: the part a continued
// session starts from, empty when it cannot be continued.
struct KeptPart {
    bool continuable = false;
    std::string bytes;   // up to the end of the last complete ionogram
    bool converts = false;
};

KeptPart kept_part(const std::string& existing) {
    std::istringstream file(existing);
    const tracekit::TraceFileSurvey survey = tracekit::survey_trace_file(file);
    KeptPart kept;
    if (!survey.continuable) return kept;
    kept.continuable = true;
    kept.bytes = existing.substr(0, static_cast<std::size_t>(survey.point.complete_end));
    std::istringstream kept_file(kept.bytes);
    kept.converts = converts(kept_file);
    return kept;
}

// The checks of an OPTION 0 run that ended normally. A file written from its
// start must convert unless the dialogue said it would not; so must a
// continued file whose kept part converts. A continued file keeps that part
// as it was.
void check_option0_file(const std::filesystem::path& trace_file, const std::string& out, bool continued,
                        const KeptPart& kept) {
    const bool noted = contains(out, "NOTE: OPTION 1 cannot convert");
    if (continued) {
        // The continue question is asked of a continuable file only.
        if (!kept.continuable) __builtin_trap();
        if (read_whole_file(trace_file).rfind(kept.bytes, 0) != 0) __builtin_trap();
    }
    if (noted || (continued && !kept.converts)) return;
    if (!file_converts(trace_file)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tracekit;
    if (size == 0) return 0;
    const std::filesystem::path& directory = fuzzing::scratch_directory("dialogue");
    const std::filesystem::path trace_file = directory / "FUZZ.DAT";
    const bool option1 = (data[0] & 1) != 0;
    const bool locked_by_other = !option1 && (data[0] & 2) != 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string typed = std::string(option1 ? "1" : "0") + "\n";
    KeptPart kept;
    if (option1) {
        fuzzing::write_scratch_file(trace_file, rest.data(), rest.size());
    } else {
        const std::size_t separator = rest.find(file_separator);
        if (separator != std::string::npos) {
            const std::string existing = rest.substr(0, separator);
            fuzzing::write_scratch_file(trace_file, existing.data(), existing.size());
            kept = kept_part(existing);
            typed += rest.substr(separator + file_separator.size());
        } else {
            // So that no question depends on the run before.
            std::error_code error;
            std::filesystem::remove(trace_file, error);
            typed += rest;
        }
    }
    TraceFileLock other_writer;
    if (locked_by_other) {
        TraceFileLockAttempt attempt = try_lock_trace_file(trace_file.string());
        if (attempt.outcome != TraceFileLockOutcome::taken) __builtin_trap();
        other_writer = std::move(attempt.lock);
    }
    Screen screen;
    Keyboard keyboard(std::move(typed), trace_file.string(), screen, other_writer);
    std::istream in(&keyboard);
    std::ostream out(&screen);
    std::ostringstream err;
    ProgramSettings settings;
    const int status = run_program(in, out, err, settings);
    other_writer.release();
    check_end(status, screen.text(), err.str());
    if (!option1 && status == 0) check_option0_file(trace_file, screen.text(), keyboard.continues(), kept);
    return 0;
}
