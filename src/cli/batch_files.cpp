#include "cli/batch_files.hpp"

#include <filesystem>
#include <map>
#include <system_error>

#include "conversion/file_names.hpp"

namespace tracekit {

namespace {

namespace fs = std::filesystem;

// A name in one spelling per place, so that "A.PRX" and "./A.PRX" compare
// equal before either file exists.
std::string normal_path(const std::string& name) {
    std::error_code error;
    const fs::path path = fs::weakly_canonical(fs::absolute(name, error), error);
    return error ? name : path.lexically_normal().string();
}

}  // namespace

std::string derive_picture_file_name(const std::string& trace_file_name) {
    return trace_file_name.substr(0, file_name_stem_length(trace_file_name)) + ".svg";
}

void refuse_prx_named_input(const std::string& trace_file_name) {
    std::string prx_name;
    if (!derive_prx_file_name(trace_file_name, prx_name)) {
        throw UsageError("\"" + trace_file_name + "\" is named like a PRX file; a trace data file is not named XXXX.PRX");
    }
}

void refuse_output_over_inputs(const std::string& output_file_name, const std::string& what,
                               const std::vector<std::string>& input_file_names) {
    for (const std::string& input : input_file_names) {
        if (same_file(output_file_name, input)) {
            throw UsageError(what + " \"" + output_file_name + "\" would be the trace data file itself");
        }
    }
}

std::vector<std::string> prx_file_names(const std::vector<std::string>& trace_file_names) {
    std::map<FileIdentity, std::string> inputs_on_disk;
    for (const std::string& name : trace_file_names) {
        FileIdentity identity;
        if (identify_file(name, identity)) inputs_on_disk.emplace(identity, name);
    }
    std::vector<std::string> prx_names;
    std::map<std::string, std::string> writer_of;  // normal PRX path -> the trace data file writing it
    for (const std::string& name : trace_file_names) {
        refuse_prx_named_input(name);
        std::string prx_name;
        derive_prx_file_name(name, prx_name);
        FileIdentity identity;
        if (identify_file(prx_name, identity) && inputs_on_disk.count(identity) != 0) {
            throw UsageError("the PRX file \"" + prx_name + "\" of \"" + name + "\" would be the trace data file \"" +
                             inputs_on_disk[identity] + "\"");
        }
        const auto [entry, added] = writer_of.emplace(normal_path(prx_name), name);
        if (!added && !same_file(entry->second, name)) {
            throw UsageError("\"" + entry->second + "\" and \"" + name + "\" would both be converted to \"" +
                             prx_name + "\"");
        }
        prx_names.push_back(prx_name);
    }
    return prx_names;
}

}  // namespace tracekit
