// Fuzz target: arbitrary bytes as a command line and its files through the whole command line.
//
// The input is a command line and the files it works on, run in a scratch
// directory that is the working directory for the run:
//
//   ARGUMENT NUL ARGUMENT NUL ... ARGUMENT
//   "\n=== " NAME "\n" CONTENT
//   "\n=== " NAME "\n" CONTENT ...
//
// The arguments (without the program name) come first, separated by zero
// bytes; each further part is a file of the scratch directory, its name up to
// the first line end and its content up to the next "\n=== " or the end of
// the input. A month's coefficient map among them (URSI16.ASC) is found in
// the working directory as it would be. Nothing outside the scratch
// directory may be touched: an input whose arguments hold "/" or ".." or
// whose file names are not plain names of that directory is left alone.
//
// Besides the sanitizers, a run must end as the command line says it ends:
// status 0, 1 or 2, every line of standard error a "tracekit: " line (but
// where a name holds a line end), a usage error (2) one such line and no
// file touched; check, show, help and convert --dry-run change no file; no
// file named on the command line is changed, except the picture plot or the
// PRX file convert is told to write (-o); every line of --json output is one
// JSON object; every file plot writes is a whole picture: a well-formed SVG
// document, or a PDF or PNG file from its start to its end for a name ending
// in .pdf or .png;
// no temporary or lock file is left behind. Standard input is empty; where
// standard output carries the records or the picture ("-"), the lines that
// report them are on standard error and are not "tracekit: " lines.
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.hpp"
#include "fuzz/fuzz_scratch.hpp"
#include "pictures/picture_format.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view file_separator = "\n=== ";
constexpr std::size_t most_arguments = 32;
constexpr std::size_t most_files = 16;
constexpr int deepest_json = 64;

bool starts_with(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// ---------------------------------------------------------------- the input

struct ScratchFile {
    std::string name;
    std::string content;
};

struct Input {
    std::vector<std::string> arguments;
    std::vector<ScratchFile> files;
};

// Splits the input into the arguments and the files. Returns false for an
// input that has no arguments or too many parts.
bool split_input(std::string_view data, Input& input) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t separator = data.find(file_separator);
        parts.push_back(data.substr(0, separator));
        if (separator == std::string_view::npos) break;
        data.remove_prefix(separator + file_separator.size());
    }
    if (parts.front().empty() || parts.size() > most_files + 1) return false;
    std::string_view command_line = parts.front();
    for (;;) {
        const std::size_t end = command_line.find('\0');
        input.arguments.emplace_back(command_line.substr(0, end));
        if (end == std::string_view::npos) break;
        command_line.remove_prefix(end + 1);
    }
    if (input.arguments.size() > most_arguments) return false;
    for (std::size_t k = 1; k < parts.size(); ++k) {
        const std::size_t name_end = parts[k].find('\n');
        const std::string_view name = parts[k].substr(0, name_end);
        const std::string_view content =
            name_end == std::string_view::npos ? std::string_view() : parts[k].substr(name_end + 1);
        input.files.push_back({std::string(name), std::string(content)});
    }
    return true;
}

// An argument that can name nothing outside the working directory, whatever
// part of it an option takes as a file name: no "/" and no "..".
bool contained_argument(const std::string& argument) {
    return argument.find('/') == std::string::npos && argument.find("..") == std::string::npos;
}

// A plain name of a file in the working directory, one the system can make.
bool plain_file_name(const std::string& name) {
    return !name.empty() && name.size() <= NAME_MAX && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// True when no argument and no file of the input can lead outside the
// working directory.
bool contained(const Input& input) {
    for (const std::string& argument : input.arguments) {
        if (!contained_argument(argument)) return false;
    }
    for (const ScratchFile& file : input.files) {
        if (!plain_file_name(file.name)) return false;
    }
    return true;
}

// ---------------------------------------------------------------- the scratch directory

// Every entry of the working directory: a regular file's content, or a mark
// for anything else.
using Snapshot = std::map<std::string, std::string>;

constexpr const char* not_a_regular_file = "\x01(not a regular file)";

// Reads every entry of `directory`.
Snapshot take_snapshot(const fs::path& directory) {
    Snapshot snapshot;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        std::error_code error;
        if (!entry.is_regular_file(error) || entry.is_symlink(error)) {
            snapshot[name] = not_a_regular_file;
            continue;
        }
        std::ifstream file(entry.path(), std::ios::binary);
        std::ostringstream content;
        content << file.rdbuf();
        snapshot[name] = content.str();
    }
    return snapshot;
}

// Empties the directory and writes the input's files into it.
void prepare_directory(const fs::path& directory, const std::vector<ScratchFile>& files) {
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) fs::remove_all(entry.path());
    for (const ScratchFile& file : files) {
        tracekit::fuzzing::write_scratch_file(directory / file.name, file.content.data(), file.content.size());
    }
}

// Runs the command line with `directory` as the working directory, and
// comes back to the fuzzer's own afterwards, whose paths are relative to it.
int run_in_directory(const fs::path& directory, const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err) {
    const int fuzzer_directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fuzzer_directory < 0 || chdir(directory.c_str()) != 0) std::abort();
    // No map directory but the working directory: no file outside it is read.
    const tracekit::ProgramSettings settings;
    std::istringstream no_input;
    const int status = tracekit::run_command_line(arguments, no_input, out, err, settings);
    if (fchdir(fuzzer_directory) != 0) std::abort();
    close(fuzzer_directory);
    return status;
}

// ---------------------------------------------------------------- what the command line asks

// What the harness needs to know of a command line, read as the command
// line's own rules read it: the form, whether it only reads, and which
// arguments are the picture plot writes.
struct CommandLineKind {
    std::string form;
    bool json = false;
    bool help = false;
    bool dry_run = false;
    std::vector<std::string> written;  // plot's picture or convert's PRX file when named (-o)
    bool to_standard_output = false;   // records or a picture go to standard output ("-")
};

// True for plot's options that name the picture: -o, -oFILE, --output,
// --output=FILE.
bool is_output_option(const std::string& argument) {
    return starts_with(argument, "-o") || argument == "--output" || starts_with(argument, "--output=");
}

// Reads the arguments (the form's name first) as far as CommandLineKind needs.
CommandLineKind command_line_kind(const std::vector<std::string>& arguments) {
    CommandLineKind kind;
    kind.form = arguments.front();
    const bool writes = kind.form == "convert" || kind.form == "plot";
    bool options_ended = false;
    bool output_named = false;
    for (std::size_t k = 1; k < arguments.size(); ++k) {
        const std::string& argument = arguments[k];
        if (writes && argument == "-") kind.to_standard_output = true;
        if (options_ended || argument.size() < 2 || argument[0] != '-') continue;
        if (argument == "--") {
            options_ended = true;
        } else if (argument == "--json") {
            kind.json = true;
        } else if (argument == "--help" || argument == "-h") {
            kind.help = true;
        } else if (argument == "--dry-run") {
            kind.dry_run = true;
        } else if (writes && is_output_option(argument)) {
            const bool attached = argument != "-o" && argument != "--output";
            output_named = true;
            if (!attached && k + 1 < arguments.size()) {
                kind.written.push_back(arguments[++k]);
            } else if (attached) {
                const std::size_t option_length = starts_with(argument, "--") ? std::string_view("--output=").size() : 2;
                kind.written.push_back(argument.substr(option_length));
            }
        } else if ((argument == "-j" || argument == "--jobs" || argument == "--with" || argument == "-d" ||
                    argument == "--output-dir") &&
                   k + 1 < arguments.size()) {
            ++k;  // its value is no option
        }
    }
    // Standard input's records or picture go to standard output unless -o names another file.
    if (output_named) kind.to_standard_output = false;
    for (const std::string& file : kind.written) kind.to_standard_output = kind.to_standard_output || file == "-";
    return kind;
}

// ---------------------------------------------------------------- JSON and SVG

// The length of the UTF-8 character at text[at], 0 when the bytes there
// form none (overlong forms, surrogates and values above U+10FFFF included).
std::size_t utf8_length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char first = byte(at);
    if (first < 0x80) return 1;
    std::size_t length = 0;
    std::uint32_t value = 0;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        value = first & 0x1F;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        value = first & 0x0F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        value = first & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(at + k) & 0x3F);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < least[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

bool valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_length(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// A JSON reader that only says whether a text is one JSON value.
struct JsonText {
    std::string_view text;
    std::size_t at = 0;

    void skip_blanks() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    }
    bool take(char c) {
        skip_blanks();
        if (at >= text.size() || text[at] != c) return false;
        ++at;
        return true;
    }
    bool word(std::string_view w) {
        if (text.substr(at, w.size()) != w) return false;
        at += w.size();
        return true;
    }
    bool digits() {
        const std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        return at > start;
    }
    bool number() {
        if (at < text.size() && text[at] == '-') ++at;
        if (at < text.size() && text[at] == '0') {
            ++at;
        } else if (!digits()) {
            return false;
        }
        if (at < text.size() && text[at] == '.') {
            ++at;
            if (!digits()) return false;
        }
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            ++at;
            if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
            if (!digits()) return false;
        }
        return true;
    }
    bool string() {
        if (!take('"')) return false;
        while (at < text.size()) {
            const unsigned char c = static_cast<unsigned char>(text[at]);
            if (c == '"') {
                ++at;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                if (++at >= text.size()) return false;
                const char escape = text[at++];
                if (escape == 'u') {
                    for (int k = 0; k < 4; ++k, ++at) {
                        if (at >= text.size() || std::string_view("0123456789abcdefABCDEF").find(text[at]) ==
                                                     std::string_view::npos) {
                            return false;
                        }
                    }
                } else if (std::string_view("\"\\/bfnrt").find(escape) == std::string_view::npos) {
                    return false;
                }
                continue;
            }
            ++at;
        }
        return false;
    }
    bool value(int depth) {
        if (depth > deepest_json) return false;
        skip_blanks();
        if (at >= text.size()) return false;
        const char c = text[at];
        if (c == '{') {
            ++at;
            if (take('}')) return true;
            do {
                if (!string() || !take(':') || !value(depth + 1)) return false;
            } while (take(','));
            return take('}');
        }
        if (c == '[') {
            ++at;
            if (take(']')) return true;
            do {
                if (!value(depth + 1)) return false;
            } while (take(','));
            return take(']');
        }
        if (c == '"') return string();
        if (c == 't') return word("true");
        if (c == 'f') return word("false");
        if (c == 'n') return word("null");
        return number();
    }
};

// True when `line` is one JSON object and nothing else.
bool json_object_line(std::string_view line) {
    if (!valid_utf8(line)) return false;
    JsonText json{line};
    json.skip_blanks();
    if (json.at >= line.size() || line[json.at] != '{' || !json.value(0)) return false;
    json.skip_blanks();
    return json.at == line.size();
}

// True when every character is one XML allows: TAB, LF, CR and U+0020 on,
// without U+FFFE and U+FFFF.
bool xml_characters_only(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_length(text, at);
        if (length == 0) return false;
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        if (text.substr(at, 3) == "\xEF\xBF\xBE" || text.substr(at, 3) == "\xEF\xBF\xBF") return false;
        at += length;
    }
    return true;
}

// True when text[at] starts a reference XML knows: a predefined entity, or a
// character reference to a character XML allows.
bool xml_reference(std::string_view text, std::size_t at) {
    for (const std::string_view entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
        if (text.substr(at, entity.size()) == entity) return true;
    }
    const bool hex = text.substr(at, 3) == "&#x";
    if (!hex && text.substr(at, 2) != "&#") return false;
    const std::string_view digits = "0123456789abcdef";
    const unsigned long base = hex ? 16 : 10;
    const std::size_t start = at + (hex ? 3 : 2);
    std::size_t k = start;
    unsigned long value = 0;
    for (; k < text.size() && k - start < 8; ++k) {
        const char c = text[k] >= 'A' && text[k] <= 'F' ? static_cast<char>(text[k] - 'A' + 'a') : text[k];
        const std::size_t digit = digits.find(c);
        if (digit >= base) break;
        value = value * base + digit;
    }
    if (k == start || k >= text.size() || text[k] != ';') return false;
    return value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
           (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
}

// True when `text` (characters between markup, or an attribute value) holds
// no "<" and every "&" starts a known reference.
bool xml_character_data(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '<') return false;
        if (text[at] == '&' && !xml_reference(text, at)) return false;
    }
    return true;
}

bool xml_name_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == ':' || c == '.';
}

// True when a start tag's inside (after its name) is attributes NAME="VALUE"
// or NAME='VALUE' only.
bool xml_attributes(std::string_view inside) {
    std::size_t at = 0;
    for (;;) {
        const std::size_t blank = at;
        while (at < inside.size() && (inside[at] == ' ' || inside[at] == '\n' || inside[at] == '\t')) ++at;
        if (at == inside.size()) return true;
        if (at == blank) return false;
        const std::size_t name = at;
        while (at < inside.size() && xml_name_character(inside[at])) ++at;
        if (at == name || at + 1 >= inside.size() || inside[at] != '=') return false;
        const char quote = inside[++at];
        if (quote != '"' && quote != '\'') return false;
        const std::size_t end = inside.find(quote, at + 1);
        if (end == std::string_view::npos || !xml_character_data(inside.substr(at + 1, end - at - 1))) return false;
        at = end + 1;
    }
}

// True when `picture` is a whole, well-formed SVG document: an optional XML
// declaration, one svg element whose tags nest, and a final line end.
bool whole_svg(std::string_view picture) {
    if (!xml_characters_only(picture) || !ends_with(picture, "</svg>\n")) return false;
    std::size_t at = 0;
    if (starts_with(picture, "<?xml")) {
        at = picture.find("?>");
        if (at == std::string_view::npos) return false;
        at += 2;
    }
    std::vector<std::string_view> open;
    bool root_seen = false;
    while (at < picture.size()) {
        const std::size_t tag = picture.find('<', at);
        const std::string_view between = picture.substr(at, tag - at);
        if (!xml_character_data(between)) return false;
        if (open.empty() && between.find_first_not_of(" \t\r\n") != std::string_view::npos) return false;
        if (tag == std::string_view::npos) break;
        if (picture.substr(tag, 4) == "<!--") {
            const std::size_t end = picture.find("-->", tag + 4);
            if (end == std::string_view::npos) return false;
            at = end + 3;
            continue;
        }
        const std::size_t end = picture.find('>', tag);
        if (end == std::string_view::npos) return false;
        std::string_view inside = picture.substr(tag + 1, end - tag - 1);
        at = end + 1;
        if (starts_with(inside, "/")) {
            if (open.empty() || inside.substr(1) != open.back()) return false;
            open.pop_back();
            continue;
        }
        const bool empty_element = ends_with(inside, "/");
        if (empty_element) inside.remove_suffix(1);
        std::size_t name_end = 0;
        while (name_end < inside.size() && xml_name_character(inside[name_end])) ++name_end;
        const std::string_view name = inside.substr(0, name_end);
        if (name.empty() || !xml_attributes(inside.substr(name_end))) return false;
        if (open.empty()) {
            if (root_seen || name != "svg") return false;
            root_seen = true;
        }
        if (!empty_element) open.push_back(name);
    }
    return root_seen && open.empty();
}

// True when `picture`, written under `name`, is whole in the format that
// the name gives: an SVG document as whole_svg takes it, a PDF file from its
// header to its end-of-file marker, a PNG file from its signature to its
// IEND chunk.
bool whole_picture(const std::string& name, std::string_view picture) {
    switch (tracekit::picture_format(name)) {
        case tracekit::PictureFormat::pdf:
            return starts_with(picture, "%PDF-") && ends_with(picture, "%%EOF\n");
        case tracekit::PictureFormat::png:
            return starts_with(picture, "\x89PNG\r\n\x1a\n") &&
                   ends_with(picture, std::string_view("\0\0\0\0IEND\xae\x42\x60\x82", 12));
        case tracekit::PictureFormat::svg:
            break;
    }
    return whole_svg(picture);
}

// ---------------------------------------------------------------- the checks

// The status and standard error. A file name is shown as given, so a name
// that holds a line end splits its report: then only the start and the end
// of standard error are known.
void check_standard_error(const Input& input, const CommandLineKind& kind, int status, const std::string& err) {
    if (status < 0 || status > 2) __builtin_trap();
    if (!err.empty() && err.back() != '\n') __builtin_trap();
    if (status == 2 && !ends_with(err, " (tracekit --help shows the usage)\n")) __builtin_trap();
    if (status != 2 && kind.to_standard_output) return;
    if (!err.empty() && !starts_with(err, "tracekit: ")) __builtin_trap();
    for (const std::string& argument : input.arguments) {
        if (argument.find('\n') != std::string::npos) return;
    }
    std::size_t lines = 0;
    for (std::size_t at = 0; at < err.size(); ++lines) {
        if (err.compare(at, 10, "tracekit: ") != 0) __builtin_trap();
        at = err.find('\n', at) + 1;
    }
    if (status == 2 && lines != 1) __builtin_trap();
}

// The files before and after a run: what only reads changes nothing, the
// inputs stay as they were, and what plot writes is a whole picture.
void check_files(const Input& input, const CommandLineKind& kind, int status, const Snapshot& before,
                 const Snapshot& after) {
    const bool reads_only = status == 2 || kind.help || kind.dry_run || (kind.form != "convert" && kind.form != "plot");
    if (reads_only && before != after) __builtin_trap();
    const auto named_output = [&kind](const std::string& name) {
        for (const std::string& picture : kind.written) {
            if (picture == name) return true;
        }
        return false;
    };
    for (std::size_t k = 1; k < input.arguments.size(); ++k) {
        const std::string& name = input.arguments[k];
        const auto was = before.find(name);
        if (was == before.end() || named_output(name)) continue;
        const auto is = after.find(name);
        if (is == after.end() || is->second != was->second) __builtin_trap();
    }
    for (const auto& [name, content] : after) {
        const auto was = before.find(name);
        const bool changed = was == before.end() || was->second != content;
        if (!changed) continue;
        // .NAME.partial and .NAME.lock beside a file NAME
        const bool left_behind = starts_with(name, ".") && (ends_with(name, ".partial") || ends_with(name, ".lock"));
        if (left_behind && !named_output(name)) __builtin_trap();
        if (kind.form == "plot" && !whole_picture(name, content)) __builtin_trap();
    }
}

// With --json, every line of standard output is one JSON object.
void check_json_lines(const CommandLineKind& kind, int status, const std::string& out) {
    const bool json_form = kind.form == "convert" || kind.form == "check" || kind.form == "show";
    if (!json_form || !kind.json || kind.help || status == 2 || kind.to_standard_output) return;
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find('\n', at);
        if (end == std::string::npos) __builtin_trap();
        if (!json_object_line(std::string_view(out).substr(at, end - at))) __builtin_trap();
        at = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input;
    if (!split_input(std::string_view(reinterpret_cast<const char*>(data), size), input) || !contained(input)) return 0;
    const fs::path& directory = tracekit::fuzzing::scratch_directory("command-line");
    prepare_directory(directory, input.files);
    const Snapshot before = take_snapshot(directory);
    std::ostringstream out;
    std::ostringstream err;
    const int status = run_in_directory(directory, input.arguments, out, err);
    const Snapshot after = take_snapshot(directory);
    const CommandLineKind kind = command_line_kind(input.arguments);
    check_standard_error(input, kind, status, err.str());
    if (status == 2 && !out.str().empty()) __builtin_trap();
    check_files(input, kind, status, before, after);
    check_json_lines(kind, status, out.str());
    return 0;
}
