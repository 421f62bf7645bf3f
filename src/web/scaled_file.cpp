// The trace data file of a scaling service: reading it, judging its
// ionograms, and its bytes after a change.
#include "web/scaled_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "conversion/run_records.hpp"
#include "entry/ionogram_check.hpp"
#include "entry/ionogram_replay.hpp"
#include "entry/time_rules.hpp"
#include "entry/trace_file_survey.hpp"
#include "formats/partial_file.hpp"
#include "formats/trace_file.hpp"

namespace tracekit {

namespace {

// The line end of a file: that of its first line.
std::string line_end_of(const std::string& content) {
    const std::size_t first_end = content.find('\n');
    return first_end != std::string::npos && first_end > 0 && content[first_end - 1] == '\r' ? "\r\n" : "\n";
}

}  // namespace

std::optional<DataFault> read_scaled_file(const std::string& content, ScaledFile& file) {
    file.has_station = false;
    file.station_lines.clear();
    file.ionograms.clear();
    file.end_markers = false;
    file.line_end = "\r\n";
    if (content.empty()) return std::nullopt;
    std::istringstream stream(content);
    std::vector<SurveyedBlock> blocks;
    const TraceFileSurvey survey =
        survey_trace_file(stream, [&blocks](const SurveyedBlock& block) { blocks.push_back(block); });
    if (!survey.continuable) {
        DataFault fault;
        fault.line_number = survey.line_number;
        fault.message = survey.line_number == 0   ? std::string("it holds no whole station constants")
                        : !survey.refused_value.empty() ? "on line " + std::to_string(survey.line_number) + " " +
                                                              survey.refused_value
                                                        : "line " + std::to_string(survey.line_number) +
                                                              " cannot be read as a trace data file";
        return fault;
    }
    file.line_end = line_end_of(content);
    file.has_station = true;
    file.station = survey.point.station;
    file.end_markers = survey.point.end_marker;
    const std::uint64_t header_end = blocks.empty() ? survey.point.complete_end : blocks.front().start;
    file.station_lines = content.substr(0, static_cast<std::size_t>(header_end));
    for (SurveyedBlock& block : blocks) {
        HeldIonogram ionogram;
        ionogram.values = std::move(block.values);
        ionogram.complete = block.complete;
        ionogram.time_known = block.time_known;
        ionogram.lines = content.substr(static_cast<std::size_t>(block.start),
                                        static_cast<std::size_t>(block.end - block.start));
        judge_ionogram(file, ionogram);
        file.ionograms.push_back(std::move(ionogram));
    }
    // A last end line saved without its line ending is held with one, so
    // that what the service writes after it does not join it.
    if (survey.point.last_line_unended && !file.ionograms.empty()) {
        file.ionograms.back().lines += survey.point.last_line_ends_in_cr ? "\n" : file.line_end;
    }
    return std::nullopt;
}

void judge_ionogram(ScaledFile& file, HeldIonogram& ionogram) {
    ionogram.predictions = PredictionSet{};
    ionogram.verdict = check_entered_ionogram(ionogram.lines, file.station, file.coefficients);
    if (!ionogram.time_known) return;
    if (ionogram.complete) {
        // Its values offered to the entry rules as typed answers: those the
        // rules take are held as the rules leave them, snapped and rounded
        // as the conversion reads them too.
        TypedIonogram typed;
        typed.time = ionogram.values.time;
        for (const Layer layer : layers_upward) {
            const LayerTrace& trace = layer_trace(ionogram.values, layer);
            TypedLayer& typed_layer = typed.layers[static_cast<std::size_t>(layer)];
            typed_layer.critical_frequency = trace.critical_frequency;
            typed_layer.points.assign(trace.points.begin(), trace.points.begin() + trace.point_count);
        }
        RunRecords records;
        records.station = file.station;
        records.coefficients = file.coefficients;
        if (!replay_ionogram(typed, records).refusal) {
            ionogram.values = records.ionogram;
            ionogram.predictions = records.predictions;
            return;
        }
    }
    predict_for_observation_time(file.station, ionogram.values.time, file.coefficients, ionogram.predictions);
}

std::string station_lines_of(const StationConstants& station, const std::string& line_end) {
    std::ostringstream lines;
    write_station_name_line(lines, station.station_name);
    write_station_constants_line(lines, station);
    return with_line_end(lines.str(), line_end);
}

std::string with_line_end(const std::string& lines, const std::string& line_end) {
    if (line_end == "\r\n") return lines;
    // The lines hold no carriage return of their own: the station name
    // rule refuses one, and numbers have none.
    std::string changed;
    changed.reserve(lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (lines[k] == '\r' && k + 1 < lines.size() && lines[k + 1] == '\n') continue;
        changed += lines[k];
    }
    return changed;
}

std::string file_bytes_after(const ScaledFile& file, const FileChange& change) {
    std::string bytes = change.kind == FileChange::Kind::station ? change.lines : file.station_lines;
    for (std::size_t k = 0; k < file.ionograms.size(); ++k) {
        const bool changed = k == change.index &&
                             (change.kind == FileChange::Kind::replace || change.kind == FileChange::Kind::remove);
        if (!changed) {
            bytes += file.ionograms[k].lines;
        } else if (change.kind == FileChange::Kind::replace) {
            bytes += change.lines;
        }
    }
    if (change.kind == FileChange::Kind::append) bytes += change.lines;
    return bytes;
}

DiskRead read_from_disk(const std::string& name) {
    DiskRead result;
    // Not blocking: the open of a FIFO with no writer would wait for one.
    const int descriptor = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        const int error = errno;
        if (error == ENOENT) {
            result.outcome = DiskRead::Outcome::missing;
        } else if (error == ENXIO) {
            result.outcome = DiskRead::Outcome::not_regular;  // a socket, a FIFO's open refused
        } else {
            result.reason = std::strerror(error);
        }
        return result;
    }
    struct stat status{};
    if (::fstat(descriptor, &status) != 0) {
        result.reason = std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        result.outcome = DiskRead::Outcome::not_regular;
    } else {
        result.file.identity = identity_of(status);
        result.outcome = DiskRead::Outcome::read;
        char buffer[65536];
        for (;;) {
            const ssize_t part = ::read(descriptor, buffer, sizeof buffer);
            if (part < 0 && errno == EINTR) continue;
            if (part < 0) {
                result.outcome = DiskRead::Outcome::failed;
                result.reason = std::strerror(errno);
                break;
            }
            if (part == 0) break;
            result.file.bytes.append(buffer, static_cast<std::size_t>(part));
        }
    }
    ::close(descriptor);
    return result;
}

std::string write_file_whole(const std::string& name, const std::string& bytes) {
    PartialFile file;
    try {
        open_partial_file(file, name);
        file.stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        put_partial_file_in_place(file);
    } catch (const FileFailure& failure) {
        return "cannot write \"" + name + "\": " + failure.reason();
    }
    return std::string();
}

FileWrite write_unless_changed(const std::string& name, FileOnDisk& on_disk, const std::string& bytes) {
    FileWrite result;
    const DiskRead now = read_from_disk(name);
    if (now.outcome == DiskRead::Outcome::failed) {
        result.outcome = FileWrite::Outcome::failed;
        result.problem = "cannot read \"" + name + "\" to see that no other program changed it: " + now.reason +
                         "; nothing was written";
        return result;
    }
    // The whole content is compared, not the time of the last change alone:
    // a change of a digit keeps the size, and a file system may keep times
    // to the second. It costs a read beside the whole write that follows.
    const bool as_left = now.outcome == DiskRead::Outcome::missing ||
                         (now.outcome == DiskRead::Outcome::read && now.file.identity == on_disk.identity &&
                          now.file.bytes == on_disk.bytes);
    if (!as_left) {
        result.outcome = FileWrite::Outcome::changed_elsewhere;
        result.problem = "\"" + name +
                         "\" was changed by another program since this service read it; nothing was written: "
                         "start the service again to take that program's changes";
        return result;
    }
    const std::string problem = write_file_whole(name, bytes);
    if (!problem.empty()) {
        result.outcome = FileWrite::Outcome::failed;
        result.problem = problem + "; the file is as it was";
        return result;
    }
    on_disk.bytes = bytes;
    // By its name at once after the rename: a file removed in this moment is
    // written again at the next change, as any removed file is.
    if (!identify_file(name, on_disk.identity)) on_disk.identity = FileIdentity{};
    return result;
}

}  // namespace tracekit
