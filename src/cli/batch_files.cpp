// The files of the command-line forms: the names they write and the refusals that guard the inputs.
#include "cli/batch_files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <system_error>

#include "conversion/file_names.hpp"
#include "formats/prx_reader.hpp"
#include "formats/system_files.hpp"
#include "formats/text_lines.hpp"
#include "formats/trace_file_lock.hpp"

namespace tracekit {

namespace {

namespace fs = std::filesystem;

// What the name itself reaches, not following a last link: a file that is
// no link, with its identity, a link, nothing, or unknown (the look failed).
struct NameStatus {
    enum class Kind { plain, link, missing, unknown } kind = Kind::unknown;
    FileIdentity identity{};  // of a plain file
};

NameStatus name_status(const std::string& name) {
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0) {
        return {errno == ENOENT || errno == ENOTDIR ? NameStatus::Kind::missing : NameStatus::Kind::unknown, {}};
    }
    if (S_ISLNK(status.st_mode)) return {NameStatus::Kind::link, {}};
    return {NameStatus::Kind::plain, identity_of(status)};
}

// The identity of the file a name reaches, from its status when it is no
// link; false when it reaches none.
bool identify_named_file(const std::string& name, const NameStatus& status, FileIdentity& identity) {
    if (status.kind == NameStatus::Kind::plain) {
        identity = status.identity;
        return true;
    }
    return status.kind != NameStatus::Kind::missing && identify_file(name, identity);
}

// A name's directory part and last component, as std::filesystem's
// parent_path and filename give them; a name without a slash, or with one
// slash between its two parts, is split without building a path.
void split_name(const std::string& name, std::string& directory, std::string& file) {
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) {
        directory.clear();
        file = name;
    } else if (slash > 0 && name[slash - 1] != '/' && slash + 1 < name.size()) {
        directory = name.substr(0, slash);
        file = name.substr(slash + 1);
    } else {
        const fs::path path(name);
        directory = path.parent_path().string();
        file = path.filename().string();
    }
}

// A name in one spelling per place, so that "A.PRX" and "./A.PRX" compare
// equal before either file exists: its absolute path with every link
// resolved as far as it exists.
//
//   name         the file's name as given
//   status       what the name reaches (name_status)
//   directories  in/out  the canonical path of each directory part met so
//                far (empty where there is none), so that the many files of
//                one folder resolve it once
std::string normal_path(const std::string& name, const NameStatus& status,
                        std::map<std::string, std::string>& directories) {
    std::error_code error;
    std::string directory;
    std::string file;
    split_name(name, directory, file);
    const bool plain_or_missing = status.kind == NameStatus::Kind::plain || status.kind == NameStatus::Kind::missing;
    if (plain_or_missing && !file.empty() && file != "." && file != "..") {
        // Then the whole path resolves to its resolved directory and its name.
        auto known = directories.find(directory);
        if (known == directories.end()) {
            const fs::path resolved = fs::canonical(directory.empty() ? fs::path(".") : fs::path(directory), error);
            known = directories.emplace(directory, error ? std::string() : resolved.string()).first;
        }
        if (!known->second.empty()) {
            // A canonical directory ends in no slash but the root, and the name is neither "." nor "..".
            const std::string& resolved = known->second;
            return resolved + (resolved.back() == '/' ? "" : "/") + file;
        }
    }
    const fs::path resolved = fs::weakly_canonical(fs::absolute(name, error), error);
    return error ? name : resolved.lexically_normal().string();
}

// The working directory, for names taken relative to it; empty when it
// cannot be known.
fs::path working_directory() {
    std::error_code error;
    fs::path directory = fs::current_path(error);
    return error ? fs::path() : directory;
}

// reads_once, with the working directory that relative names are taken
// against (empty: unknown), so that a batch asks for it once.
bool reads_once_in(const std::string& name, const fs::path& directory) {
    if (name == standard_stream_name) return true;
    // The name made absolute as std::filesystem::absolute makes it, in its
    // lexically normal form. The working directory comes from the system
    // already in that form, so a name of one plain component only follows it.
    const bool one_component = name.find('/') == std::string::npos && name != "." && name != "..";
    std::string path;
    if (one_component && !name.empty() && !directory.empty()) {
        const std::string& folder = directory.native();
        path = folder + (folder.back() == '/' ? "" : "/") + name;
    } else if (const fs::path given(name); !given.empty() && (given.is_absolute() || !directory.empty())) {
        path = (given.is_absolute() ? given : directory / given).lexically_normal().string();
    }
    struct stat status {};
    if (path.rfind("/proc/", 0) == 0) return true;
    // /dev holds memory file systems (/dev/shm) whose files are files like
    // any. A name whose folder is /dev itself or lies under /proc
    // (/dev/stdin, /dev/fd/N: a descriptor, whatever it reaches) reads once,
    // since its PRX file or picture would be named beside it there.
    if (path.rfind("/dev/", 0) == 0) {
        if (::stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return true;
        std::error_code error;
        const std::string folder = fs::canonical(fs::path(path).parent_path(), error).string();
        return error || folder == "/dev" || folder.rfind("/proc/", 0) == 0;
    }
    if (::stat(name.c_str(), &status) != 0) return false;
    return !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

// The PRX file of one trace data file as the naming asks, before the checks
// that compare it with the other files.
//
//   name       a trace data file as given, not named like a PRX file
//   count      the number of trace data files of the batch
//   working    the working directory (working_directory)
std::string named_prx_file(const std::string& name, std::size_t count, const PrxNaming& naming,
                           const fs::path& working) {
    const bool standard_input = name == standard_stream_name;
    if (standard_input && count > 1) {
        throw UsageError("standard input (-) is converted alone, not with other files");
    }
    if (!naming.output_file.empty()) return naming.output_file;
    if (standard_input) {
        if (!naming.output_directory.empty()) {
            throw UsageError("standard input (-) has no name for a PRX file in \"" + naming.output_directory +
                             "\": name it with -o FILE.PRX");
        }
        return standard_stream_name;
    }
    if (naming.output_directory.empty() && !naming.dry_run && reads_once_in(name, working)) {
        throw UsageError("\"" + name + "\" is not a regular file, and its PRX file would be \"" +
                         name.substr(0, file_name_stem_length(name)) +
                         ".PRX\" beside it: name the PRX file with -o FILE.PRX, or its folder with --output-dir DIR");
    }
    std::string prx_name;
    derive_prx_file_name(name, prx_name);
    if (naming.output_directory.empty()) return prx_name;
    const std::string file = fs::path(prx_name).filename().string();
    const std::string& directory = naming.output_directory;
    return directory + (directory.back() == '/' ? "" : "/") + file;
}

// Refuses a naming that cannot hold for the batch: -o with several files or
// with --output-dir, an output directory that is none. Throws UsageError.
void refuse_naming(const std::vector<std::string>& trace_file_names, const PrxNaming& naming) {
    if (!naming.output_file.empty() && !naming.output_directory.empty()) {
        throw UsageError("-o names one PRX file and --output-dir a folder for them: give one of the two");
    }
    if (!naming.output_file.empty() && trace_file_names.size() > 1) {
        throw UsageError("-o names the PRX file of one trace data file, and " +
                         std::to_string(trace_file_names.size()) +
                         " are given: --output-dir DIR puts each PRX file in DIR");
    }
    if (!naming.output_directory.empty()) {
        std::error_code error;
        if (!fs::is_directory(naming.output_directory, error)) {
            throw UsageError("the output directory \"" + naming.output_directory + "\" is no directory");
        }
    }
}

}  // namespace

std::string shown_file_name(const std::string& name, bool as_output) {
    if (name != standard_stream_name) return name;
    return as_output ? "standard output" : "standard input";
}

bool reads_once(const std::string& name) {
    const bool relative = !name.empty() && name.front() != '/';
    return reads_once_in(name, relative ? working_directory() : fs::path());
}

std::string hold_input(const std::string& name, std::istream& standard_input, std::string& content) {
    std::ifstream file;
    if (name != standard_stream_name) {
        try {
            open_trace_input(file, name);
        } catch (const FileOpenError& failure) {
            return failure.what();
        }
    }
    std::istream& input = name == standard_stream_name ? standard_input : file;
    content.clear();
    errno = 0;
    // Read no further than a line longer than any reader takes (/dev/zero has
    // no end): the reader of what is held then reports that line.
    std::size_t line_length = 0;
    char chunk[64 * 1024];
    while (line_length <= longest_line_length + 1) {
        input.read(chunk, sizeof chunk);
        const std::size_t got = static_cast<std::size_t>(input.gcount());
        const std::string_view part(chunk, got);
        const std::size_t last_end = part.rfind('\n');
        line_length = last_end == std::string_view::npos ? line_length + got : got - last_end - 1;
        content.append(part);
        if (!input) break;
    }
    // An input that holds nothing leaves failbit set without a failed read.
    if (input.bad()) return "cannot read \"" + shown_file_name(name, false) + "\": " + system_reason("read failed");
    return {};
}

bool holds_prx_records(const std::string& content) {
    std::istringstream held(content);
    PrxReader reader{held};
    try {
        return prx_record_begins(reader);
    } catch (const PrxReadError&) {
        return false;
    }
}

bool is_prx_file(const std::string& file_name) {
    std::string unused;
    if (!derive_prx_file_name(file_name, unused)) return true;
    std::ifstream file;
    try {
        open_prx_input(file, file_name);
        PrxReader reader{file};
        return prx_record_begins(reader);
    } catch (const FileFailure&) {
        return false;
    }
}

std::string derive_picture_file_name(const std::string& trace_file_name) {
    return trace_file_name.substr(0, file_name_stem_length(trace_file_name)) + ".svg";
}

void refuse_prx_named_input(const std::string& trace_file_name) {
    std::string prx_name;
    if (!derive_prx_file_name(trace_file_name, prx_name)) {
        throw UsageError("\"" + trace_file_name + "\" is named like a PRX file; a trace data file is not named XXXX.PRX");
    }
}

namespace {

// Refuses an output that is a trace data file another tracekit is writing
// (see trace_file_being_written): throws UsageError that names it as
// `named` ("the picture \"T.DAT\"").
void refuse_output_being_written(const std::string& output_file_name, const std::string& named) {
    if (output_file_name != standard_stream_name && trace_file_being_written(output_file_name)) {
        throw UsageError(named + " is a trace data file that another tracekit is writing");
    }
}

}  // namespace

void refuse_output_over_inputs(const std::string& output_file_name, const std::string& what,
                               const std::vector<std::string>& input_file_names) {
    if (output_file_name == standard_stream_name) return;
    refuse_output_being_written(output_file_name, what + " \"" + output_file_name + "\"");
    for (const std::string& input : input_file_names) {
        if (input != standard_stream_name && same_file(output_file_name, input)) {
            throw UsageError(what + " \"" + output_file_name + "\" would be the trace data file itself");
        }
    }
}

std::vector<std::string> prx_file_names(const std::vector<std::string>& trace_file_names, const PrxNaming& naming) {
    refuse_naming(trace_file_names, naming);
    // The inputs are identified once a PRX file exists: until then none can
    // be an input.
    std::map<FileIdentity, std::string> inputs_on_disk;
    bool inputs_identified = false;
    const auto input_named = [&](const FileIdentity& identity) -> const std::string* {
        if (!inputs_identified) {
            for (const std::string& name : trace_file_names) {
                FileIdentity input;
                if (name != standard_stream_name && identify_file(name, input)) inputs_on_disk.emplace(input, name);
            }
            inputs_identified = true;
        }
        const auto input = inputs_on_disk.find(identity);
        return input == inputs_on_disk.end() ? nullptr : &input->second;
    };
    std::vector<std::string> prx_names;
    struct Writer {
        std::string trace_file;  // the first trace data file to write the PRX file
        std::string prx_file;    // the PRX file's name as it gave it
    };
    std::map<std::string, Writer> writer_of;  // by the normal path of the PRX file
    std::map<std::string, std::string> directories;
    const fs::path working = working_directory();
    for (const std::string& name : trace_file_names) {
        if (name != standard_stream_name) refuse_prx_named_input(name);
        const std::string prx_name = named_prx_file(name, trace_file_names.size(), naming, working);
        if (prx_name == standard_stream_name) {
            prx_names.push_back(prx_name);
            continue;
        }
        refuse_output_being_written(prx_name, "the PRX file \"" + prx_name + "\" of \"" + name + "\"");
        // One look at the name serves both checks, but for a link.
        const NameStatus status = name_status(prx_name);
        FileIdentity identity;
        if (identify_named_file(prx_name, status, identity)) {
            if (const std::string* input = input_named(identity)) {
                throw UsageError("the PRX file \"" + prx_name + "\" of \"" + name +
                                 "\" would be the trace data file \"" + *input + "\"");
            }
        }
        const auto [entry, added] = writer_of.emplace(normal_path(prx_name, status, directories), Writer{name, prx_name});
        if (!added && !same_file(entry->second.trace_file, name)) {
            throw UsageError("\"" + entry->second.trace_file + "\" and \"" + name +
                             "\" would both be converted to \"" + prx_name + "\"");
        }
        // One trace data file named twice, in two spellings, writes its PRX
        // file under one: the writers of a name then take their turns.
        prx_names.push_back(entry->second.prx_file);
    }
    return prx_names;
}

}  // namespace tracekit
