// The resources of the scaling API.
#include "web/scale_api.hpp"

#include <charconv>
#include <optional>

#include "conversion/file_conversion.hpp"
#include "conversion/file_names.hpp"
#include "entry/ionogram_replay.hpp"
#include "entry/layer_rules.hpp"
#include "entry/refusal.hpp"
#include "entry/station_rules.hpp"
#include "pictures/trace_plot.hpp"
#include "web/api_values.hpp"
#include "web/request_checks.hpp"

namespace tracekit {

namespace {

constexpr int status_created = 201;
constexpr int status_bad_request = 400;
constexpr int status_not_found = 404;
constexpr int status_conflict = 409;
constexpr int status_precondition_failed = 412;
constexpr int status_refused = 422;
constexpr int status_failed = 500;

// The answer to a value the rules refuse (422) or a body of the wrong shape
// (400): {"error": {"field", "index" (points only), "message", "value"}}, and
// "ionogram" with the values as snapped so far when given.
ApiReply refusal_reply(int status, const std::string& field, int index, const std::string& message,
                       const std::string& value_json, const std::string& ionogram_json) {
    std::vector<JsonMember> error = {{"field", json_string(field)}};
    if (index >= 0) error.emplace_back("index", std::to_string(index));
    error.emplace_back("message", json_string(message));
    if (!value_json.empty()) error.emplace_back("value", value_json);
    std::vector<JsonMember> members = {{"error", json_object(error)}};
    if (!ionogram_json.empty()) members.emplace_back("ionogram", ionogram_json);
    return ApiReply{status, json_object(members), "application/json", ""};
}

ApiReply body_fault_reply(const BodyFault& fault) {
    return refusal_reply(status_bad_request, fault.field, fault.index, fault.message, "", "");
}

ApiReply ok_reply(int status, std::string body) { return ApiReply{status, std::move(body), "application/json", ""}; }

// The ionogram that a path's index names; none when there is no such ionogram.
std::optional<std::size_t> ionogram_index(const std::string& text, const ScaledFile& file) {
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
    if (error != std::errc() || end != text.data() + text.size() || index >= file.ionograms.size()) {
        return std::nullopt;
    }
    return index;
}

ApiReply no_such_ionogram(const std::string& text) {
    return error_reply(status_not_found, "the file holds no ionogram " + text);
}

// True when a layer entered as far as it is takes no further point: a layer
// given as 99.0, a full trace, or one ended at its critical frequency.
bool trace_has_ended(Layer layer, const IonogramRecord& ionogram) {
    const LayerTrace& trace = layer_trace(ionogram, layer);
    if (trace.critical_frequency == no_critical_frequency || trace_full(layer, trace.point_count)) return true;
    return trace.point_count > 0 &&
           ends_trace(layer, trace.points[static_cast<std::size_t>(trace.point_count - 1)].frequency,
                      trace.critical_frequency);
}

// What entering a body gave: the refusal to answer, or the ionogram as it
// would be held.
struct Entering {
    std::optional<ApiReply> refusal;
    HeldIonogram ionogram;
};

// Takes an ionogram body through the entry rules, in the dialogue's order, as
// the dialogue would take the same values typed.
Entering enter_ionogram(ScaledFile& file, const JsonValue& body) {
    Entering entering;
    const IonogramBody read = read_ionogram_body(body);
    if (read.fault) {
        entering.refusal = body_fault_reply(*read.fault);
        return entering;
    }
    if (!file.has_station) {
        entering.refusal = error_reply(status_conflict, "the file has no station yet: PUT /api/station first");
        return entering;
    }
    // The time comes first: nothing is offered to the rules without it.
    if (read.unreadable && read.unreadable->stage == ReplayStage::time) {
        entering.refusal = refusal_reply(status_refused, "time", -1, shown_message(unreadable_answer_message), "",
                                         ionogram_values_json(IonogramRecord{}, false));
        return entering;
    }
    RunRecords records;
    records.station = file.station;
    records.coefficients = file.coefficients;
    const ReplayResult result = replay_ionogram(read.typed, records);
    const bool time_accepted = !(result.refusal && result.refusal->stage == ReplayStage::time);
    const std::string so_far = ionogram_values_json(records.ionogram, time_accepted);
    if (result.refusal) {
        const ReplayRefusal& refusal = *result.refusal;
        std::string field = "time";
        std::string value;
        if (refusal.stage == ReplayStage::critical_frequency) {
            field = critical_frequency_key(refusal.layer);
            value = json_number(refusal.value.frequency);
        } else if (refusal.stage == ReplayStage::point) {
            field = points_key(refusal.layer);
            value = json_array({json_number(refusal.value.frequency), json_number(refusal.value.virtual_height)});
        }
        entering.refusal = refusal_reply(status_refused, field, refusal.point_number - 1,
                                         shown_message(refusal.message), value, so_far);
        return entering;
    }
    if (read.unreadable) {
        // The values before it passed; the dialogue would refuse it now, or,
        // for a point after the end of its trace, the end.
        const UnreadableValue& unreadable = *read.unreadable;
        std::string field = "time";
        std::string message = unreadable_answer_message;
        if (unreadable.stage == ReplayStage::critical_frequency) field = critical_frequency_key(unreadable.layer);
        if (unreadable.stage == ReplayStage::point) {
            field = points_key(unreadable.layer);
            if (trace_has_ended(unreadable.layer, records.ionogram)) message = point_after_end_message;
        }
        entering.refusal = refusal_reply(status_refused, field, unreadable.point_number - 1, shown_message(message),
                                         "", so_far);
        return entering;
    }
    entering.ionogram.values = records.ionogram;
    entering.ionogram.lines = with_line_end(result.lines, file.line_end);
    entering.ionogram.predictions = records.predictions;
    entering.ionogram.verdict = result.conversion_note;
    return entering;
}

// Puts a change into the file, whole. Returns the answer when it failed:
// then the file and the state are as they were.
std::optional<ApiReply> write_change(ScaleState& state, const FileChange& change) {
    const FileWrite written =
        write_unless_changed(state.file_name, state.file.on_disk, file_bytes_after(state.file, change));
    if (written.outcome == FileWrite::Outcome::written) {
        ++state.revision;
        return std::nullopt;
    }
    state.log(written.problem);
    const bool elsewhere = written.outcome == FileWrite::Outcome::changed_elsewhere;
    return error_reply(elsewhere ? status_conflict : status_failed, written.problem);
}

ApiReply get_file(ScaleState& state) {
    std::vector<std::string> ionograms;
    for (std::size_t k = 0; k < state.file.ionograms.size(); ++k) {
        ionograms.push_back(ionogram_json(state.file.ionograms[k], k));
    }
    return ok_reply(200, json_object({
                             {"name", json_string(state.file_name)},
                             {"station", state.file.has_station ? station_json(state.file.station) : "null"},
                             {"ionograms", json_array(ionograms)},
                         }));
}

ApiReply put_station(ScaleState& state, const JsonValue& body) {
    ScaledFile& file = state.file;
    if (!file.ionograms.empty()) {
        return error_reply(status_conflict, "the station cannot change once the file holds ionograms");
    }
    const StationBody read = read_station_body(body);
    if (read.fault) return body_fault_reply(*read.fault);
    const Refusal name_refusal = refuse_station_name(read.station.station_name);
    if (name_refusal) return refusal_reply(status_refused, "name", -1, shown_message(name_refusal->message), "", "");
    StationConstants station = read.station;
    for (const StationField field : station_fields) {
        if (read.unreadable == field) {
            return refusal_reply(status_refused, station_key(field), -1, shown_message(unreadable_answer_message), "",
                                 "");
        }
        const float value = station_value(station, field);
        const Refusal refusal = refuse_station_value(field, value);
        if (refusal) return refusal_reply(status_refused, station_key(field), -1, shown_message(refusal->message), json_number(value), "");
    }
    const std::string lines = station_lines_of(station, file.line_end);
    if (std::optional<ApiReply> failed = write_change(state, FileChange{FileChange::Kind::station, 0, lines})) {
        return *failed;
    }
    file.has_station = true;
    file.station = station;
    file.station_lines = lines;
    return ok_reply(200, station_json(file.station));
}

ApiReply post_ionogram(ScaleState& state, const JsonValue& body) {
    ScaledFile& file = state.file;
    if (!file.ionograms.empty() && !file.ionograms.back().complete) {
        return error_reply(status_conflict, "the last ionogram is incomplete: save it again or delete it first");
    }
    Entering entering = enter_ionogram(file, body);
    if (entering.refusal) return *entering.refusal;
    if (std::optional<ApiReply> failed =
            write_change(state, FileChange{FileChange::Kind::append, 0, entering.ionogram.lines})) {
        return *failed;
    }
    file.ionograms.push_back(std::move(entering.ionogram));
    return ok_reply(status_created, ionogram_json(file.ionograms.back(), file.ionograms.size() - 1));
}

ApiReply put_ionogram(ScaleState& state, const std::string& index_text, const JsonValue& body) {
    ScaledFile& file = state.file;
    const std::optional<std::size_t> index = ionogram_index(index_text, file);
    if (!index) return no_such_ionogram(index_text);
    Entering entering = enter_ionogram(file, body);
    if (entering.refusal) return *entering.refusal;
    if (std::optional<ApiReply> failed =
            write_change(state, FileChange{FileChange::Kind::replace, *index, entering.ionogram.lines})) {
        return *failed;
    }
    file.ionograms[*index] = std::move(entering.ionogram);
    return ok_reply(200, ionogram_json(file.ionograms[*index], *index));
}

ApiReply delete_ionogram(ScaleState& state, const std::string& index_text) {
    ScaledFile& file = state.file;
    const std::optional<std::size_t> index = ionogram_index(index_text, file);
    if (!index) return no_such_ionogram(index_text);
    if (std::optional<ApiReply> failed = write_change(state, FileChange{FileChange::Kind::remove, *index, ""})) {
        return *failed;
    }
    file.ionograms.erase(file.ionograms.begin() + static_cast<std::ptrdiff_t>(*index));
    return ok_reply(200, json_object({{"deleted", std::to_string(*index)},
                                      {"ionograms", std::to_string(file.ionograms.size())}}));
}

ApiReply check_ionogram(ScaleState& state, const JsonValue& body) {
    Entering entering = enter_ionogram(state.file, body);
    if (entering.refusal) return *entering.refusal;
    return ok_reply(200, ionogram_json(entering.ionogram, std::nullopt));
}

// The ionogram's panel as `tracekit plot` draws it, in a picture of its own.
ApiReply get_plot(ScaleState& state, const std::string& index_text) {
    const std::optional<std::size_t> index = ionogram_index(index_text, state.file);
    if (!index) return no_such_ionogram(index_text);
    const HeldIonogram& ionogram = state.file.ionograms[*index];
    if (!ionogram.time_known) {
        return error_reply(status_conflict, "ionogram " + index_text + " has no whole time line to be drawn at");
    }
    return ApiReply{200, one_ionogram_picture(state.file_name, state.file.station, ionogram.values,
                                              ionogram.predictions),
                    "image/svg+xml", ""};
}

// The file converted to its PRX file as `tracekit convert` converts it,
// answered with the object of `convert --json`.
ApiReply post_convert(ScaleState& state) {
    std::string prx_name;
    if (!derive_prx_file_name(state.file_name, prx_name)) {
        return error_reply(status_conflict, "\"" + state.file_name + "\" is named like a PRX file");
    }
    CoefficientsAndFieldTexts kept;
    const FileConversion result =
        convert_trace_file(state.file_name, prx_name, false, state.settings, state.file.coefficients.maps, kept);
    if (result.map_error) return error_reply(status_failed, result.map_error->what());
    if (!result.failure.empty()) state.log(state.file_name + ": " + result.failure);
    return ok_reply(200, conversion_json(state.file_name, prx_name, false, result));
}

// A route whose handler runs under the state's lock.
ApiRoute locked_route(ScaleState& state, const char* method, const char* pattern, bool takes_body,
                      std::function<ApiReply(ScaleState&, const ApiCall&)> handle) {
    return ApiRoute{method, pattern, takes_body, [&state, handle](const ApiCall& call) {
                        std::lock_guard<std::mutex> lock(state.mutex);
                        return handle(state, call);
                    }};
}

// The entity tag of a revision of the file's state, as the ETag header
// gives it: the number in quotes.
std::string revision_tag(std::uint64_t revision) { return "\"" + std::to_string(revision) + "\""; }

// Why a change is not to be made in the file's state as it is: an If-Match
// that cannot be read (400), or one that names no tag of this state (412).
// None for a request without If-Match, with "*", or with this state's tag.
std::optional<ApiReply> refusal_by_precondition(const ScaleState& state, const ApiCall& call) {
    if (!call.if_match) return std::nullopt;
    const std::optional<IfMatchCondition> condition = read_if_match(*call.if_match);
    if (!condition) {
        return error_reply(status_bad_request, "the If-Match header must be * or entity tags in quotes, "
                                               "as ETag gives them (\"" + std::to_string(state.revision) +
                                                   "\"), not " + *call.if_match);
    }
    if (condition->any) return std::nullopt;
    const std::string current = std::to_string(state.revision);
    for (const std::string& tag : condition->tags) {
        if (tag == current) return std::nullopt;
    }
    return error_reply(status_precondition_failed,
                       "the file was changed by another page or client since this one read it (If-Match " +
                           *call.if_match + ", the file is at " + revision_tag(state.revision) +
                           "): nothing is changed; read the list again (GET /api/file) and make the change anew");
}

// A route about the file's state, whose handler runs under the state's lock
// and whose every answer carries the state's tag as it is after it. One that
// changes the file is refused, with nothing changed, when its If-Match names
// another state.
ApiRoute file_state_route(ScaleState& state, const char* method, const char* pattern, bool takes_body,
                          bool changes, std::function<ApiReply(ScaleState&, const ApiCall&)> handle) {
    return ApiRoute{method, pattern, takes_body, [&state, changes, handle](const ApiCall& call) {
                        std::lock_guard<std::mutex> lock(state.mutex);
                        std::optional<ApiReply> reply;
                        if (changes) reply = refusal_by_precondition(state, call);
                        if (!reply) reply = handle(state, call);
                        reply->entity_tag = revision_tag(state.revision);
                        return *reply;
                    }};
}

}  // namespace

std::vector<ApiRoute> scale_api_routes(ScaleState& state) {
    const char* ionogram_path = "/api/ionograms/([0-9]+)";
    return {
        file_state_route(state, "GET", "/api/file", false, false,
                         [](ScaleState& s, const ApiCall&) { return get_file(s); }),
        file_state_route(state, "PUT", "/api/station", true, true,
                         [](ScaleState& s, const ApiCall& call) { return put_station(s, *call.body); }),
        file_state_route(state, "POST", "/api/ionograms", true, true,
                         [](ScaleState& s, const ApiCall& call) { return post_ionogram(s, *call.body); }),
        file_state_route(state, "PUT", ionogram_path, true, true,
                         [](ScaleState& s, const ApiCall& call) {
                             return put_ionogram(s, call.path_values.at(0), *call.body);
                         }),
        file_state_route(state, "DELETE", ionogram_path, false, true,
                         [](ScaleState& s, const ApiCall& call) {
                             return delete_ionogram(s, call.path_values.at(0));
                         }),
        locked_route(state, "POST", "/api/check", true,
                     [](ScaleState& s, const ApiCall& call) { return check_ionogram(s, *call.body); }),
        locked_route(state, "GET", "/api/ionograms/([0-9]+)/plot\\.svg", false,
                     [](ScaleState& s, const ApiCall& call) { return get_plot(s, call.path_values.at(0)); }),
        locked_route(state, "POST", "/api/convert", false, [](ScaleState& s, const ApiCall&) { return post_convert(s); }),
    };
}

}  // namespace tracekit
