// Fuzz target: arbitrary bytes as a PRX file through the reader and the content checks.
//
// Arbitrary bytes as a PRX file through the reader and the checks of what a
// record means, in memory. Traps when the records do not cover the file line
// by line, when a problem names another record or a line outside its record,
// when a message is not plain text, or when a record read without a problem
// does not read back the same after it is written.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "conversion/prx_record_content.hpp"
#include "formats/prx_reader.hpp"
#include "formats/prx_writer.hpp"
#include "support/prx_text.hpp"

namespace {

using namespace tracekit;
using tracekit::testing::write_prx_record;

// Lines of the input: every line feed ends one, and text after the last one
// is one more.
int line_count(const std::string& text) {
    int lines = 0;
    for (const char c : text) lines += c == '\n' ? 1 : 0;
    return lines + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

bool plain_text(const std::string& text) {
    for (const char c : text) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

std::string written(const PrxRecord& record) {
    std::ostringstream out;
    write_prx_record(out, record);
    return out.str();
}

// A record without problems, written and read back, reads without problems
// and is written again byte for byte, unless a value read does not fit its
// field with the field's decimals ("99999.99" in F8.3) and was written as
// asterisks.
void check_round_trip(const PrxRecord& record) {
    const std::string text = written(record);
    if (text.find('*') != std::string::npos) return;
    std::istringstream in(text);
    PrxReader reader{in};
    PrxRecordRead read;
    if (!read_prx_record(reader, read) || !read.problems.empty()) __builtin_trap();
    if (written(read.record) != text) __builtin_trap();
    if (read_prx_record(reader, read)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    PrxReader reader{in};
    PrxRecordRead read;
    int next_line = 1;
    int number = 0;
    while (read_prx_record(reader, read)) {
        check_prx_record_content(read);
        if (read.number != ++number || read.first_line != next_line || read.last_line < read.first_line) {
            __builtin_trap();
        }
        for (const PrxProblem& problem : read.problems) {
            if (problem.record != read.number) __builtin_trap();
            if (problem.line_number < read.first_line || problem.line_number > read.last_line + 1) __builtin_trap();
            if (problem.group < 0 || problem.group > prx_data_group_count) __builtin_trap();
            if (!plain_text(describe_prx_problem(problem))) __builtin_trap();
        }
        if (read.problems.empty()) check_round_trip(read.record);
        next_line = read.last_line + 1;
    }
    if (next_line - 1 != line_count(text)) __builtin_trap();
    return 0;
}
