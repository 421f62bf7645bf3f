// One trace data file converted on several threads: the reader that cuts it into chunks, the threads, the writer.
#include "conversion/parallel_conversion.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <exception>
#include <ios>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "conversion/prx_record.hpp"
#include "formats/free_form.hpp"
#include "formats/prx_writer.hpp"
#include "formats/trace_file.hpp"

namespace tracekit {

namespace {

// Characters taken from the stream at most at a time, as the trace data
// file's reader takes them: the stream is called in the same way, so that a
// stream that fails gives the same bytes before its failure.
constexpr std::size_t taken_at_most = 64 * 1024;

// How the input goes on after a text.
enum class InputEnd {
    goes_on,  // more follows
    ends,     // the file ends there
    fails,    // the file cannot be read further
};

// What a reading of the stream gave.
enum class InputRead { more, ended, failed };

// Takes from `source` what it has at hand, at least one character unless it
// ends, and appends it to `into`, calling the stream as the trace data
// file's reader calls it when it reads ahead. A stream buffer that throws
// has failed; what that call would have given is not kept.
InputRead take_at_hand(std::streambuf& source, std::string& into) {
    const std::size_t kept = into.size();
    try {
        if (std::streambuf::traits_type::eq_int_type(source.sgetc(), std::streambuf::traits_type::eof())) {
            return InputRead::ended;
        }
        const std::streamsize at_hand = std::min<std::streamsize>(std::max<std::streamsize>(source.in_avail(), 1),
                                                                  static_cast<std::streamsize>(taken_at_most));
        into.resize(kept + static_cast<std::size_t>(at_hand));
        const std::streamsize taken = source.sgetn(into.data() + kept, at_hand);
        into.resize(kept + static_cast<std::size_t>(taken));
        return taken == 0 ? InputRead::ended : InputRead::more;
    } catch (...) {
        into.resize(kept);
        return InputRead::failed;
    }
}

// A stream buffer that gives a text and then what followed it in the file:
// its end, a failure (a throw, as a file's buffer throws when it cannot read),
// or the rest of the file's own buffer, called just as the file's reader
// would call it.
class TextThenRest : public std::streambuf {
public:
    //   text  read in place; must outlive the buffer
    //   then  what follows the text
    //   rest  the file's buffer where then is goes_on
    TextThenRest(std::string_view text, InputEnd then, std::streambuf* rest) : then_(then), rest_(rest) {
        char* start = const_cast<char*>(text.data());  // only read
        setg(start, start, start + text.size());
    }

protected:
    int_type underflow() override {
        if (then_ == InputEnd::goes_on) return rest_->sgetc();
        if (then_ == InputEnd::fails) throw std::ios_base::failure("the trace data file cannot be read here");
        return traits_type::eof();
    }
    int_type uflow() override {
        if (then_ == InputEnd::goes_on) return rest_->sbumpc();
        return underflow();
    }
    std::streamsize showmanyc() override {
        if (then_ == InputEnd::goes_on) return rest_->in_avail();
        return then_ == InputEnd::ends ? -1 : 0;
    }
    std::streamsize xsgetn(char* into, std::streamsize count) override {
        const std::streamsize here = std::min<std::streamsize>(count, egptr() - gptr());
        if (here > 0) {
            std::memcpy(into, gptr(), static_cast<std::size_t>(here));
            gbump(static_cast<int>(here));
            return here;
        }
        if (then_ == InputEnd::goes_on) return rest_->sgetn(into, count);
        underflow();
        return 0;
    }

private:
    InputEnd then_;
    std::streambuf* rest_;
};

// A stream buffer that appends what is written to a text.
class TextSink : public std::streambuf {
public:
    explicit TextSink(std::string& text) : text_(text) {}

protected:
    std::streamsize xsputn(const char* from, std::streamsize count) override {
        text_.append(from, static_cast<std::size_t>(count));
        return count;
    }
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) text_.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }

private:
    std::string& text_;
};

// A line without its line ending.
std::string_view without_ending(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// True when a line looks like the end line of a trace: its first item is a word.
bool looks_like_end_line(std::string_view line) {
    for (const char c : line) {
        if (is_item_separator(c)) continue;
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    }
    return false;
}

// True when a line looks like a time line: three items or more, each a
// whole number.
bool looks_like_time_line(std::string_view line) {
    int items = 0;
    std::size_t k = 0;
    while (k < line.size()) {
        if (is_item_separator(line[k])) {
            ++k;
            continue;
        }
        if (line[k] == '-' || line[k] == '+') ++k;
        const std::size_t digits_start = k;
        while (k < line.size() && line[k] >= '0' && line[k] <= '9') ++k;
        if (k == digits_start || (k < line.size() && !is_item_separator(line[k]))) return false;
        ++items;
    }
    return items >= 3;
}

// Looks in `text` for the first line at or after offset `from` (at least 1)
// that looks like a time line and follows one that looks like an end line.
//
//   resume  out  where to look again once more text has come, when none is found
//
// Returns the offset of that line's start, or npos when the text ends first
// (a line whose end is not yet in the text is not judged).
std::size_t find_chunk_end(std::string_view text, std::size_t from, std::size_t& resume) {
    std::size_t end_of_previous = text.find('\n', from - 1);
    if (end_of_previous == std::string_view::npos) {
        resume = from;
        return std::string_view::npos;
    }
    std::size_t start_of_previous = text.rfind('\n', end_of_previous == 0 ? 0 : end_of_previous - 1);
    start_of_previous = start_of_previous == std::string_view::npos || end_of_previous == 0 ? 0 : start_of_previous + 1;
    bool previous_ends_trace =
        looks_like_end_line(without_ending(text.substr(start_of_previous, end_of_previous - start_of_previous)));
    for (std::size_t start = end_of_previous + 1;;) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            resume = start;
            return std::string_view::npos;
        }
        const std::string_view line = without_ending(text.substr(start, end - start));
        if (previous_ends_trace && looks_like_time_line(line)) return start;
        previous_ends_trace = looks_like_end_line(line);
        start = end + 1;
    }
}

// A part of the file after its station lines.
struct Chunk {
    std::string text;             // whole lines; the file's last ones may lack their ending
    int first_line = 0;           // the file-wide number of its first line
    InputEnd then = InputEnd::goes_on;  // what follows it in the file
    bool rest = false;            // the rest of the file begins here, for one thread to convert
};

// What the conversion of a chunk gave.
struct ChunkResult {
    std::string prx_text;           // its records, formatted
    ConversionOutcome outcome;      // records_written: those of the chunk
    int records_built = 0;          // records in prx_text, also when the conversion threw
    int ionograms_reached = 0;      // time lines read, the one that ended the data included
    std::vector<int> missing_maps;  // in the order met
    std::exception_ptr failure;     // what the conversion threw, after prx_text
};

// A chunk on its way: cut, taken by a thread, converted, written.
struct Slot {
    Chunk chunk;
    bool taken = false;
    bool done = false;
    ChunkResult result;
};

// What the station lines give every chunk.
struct ChunkContext {
    StationConstants station;
    TraceFileLine constants_line;
    bool writes = true;  // records are formatted; false in a dry run
};

// The bytes of a chunk's records that wait before they join the chunk's
// text, which holds them all: a small piece, so that a chunk in flight takes
// little more room than its text.
constexpr std::size_t chunk_write_size = 64 * 1024;

// What a thread keeps from chunk to chunk: caches only.
struct ThreadKept {
    Fof2CoefficientStore coefficients;
    PrxFieldTexts field_texts;
};

// Adds a month to a list of months once, in the order met.
void add_month_once(std::vector<int>& months, int month) {
    if (std::find(months.begin(), months.end(), month) == months.end()) months.push_back(month);
}

// Converts one chunk as convert_trace_part converts it, the records into
// the result's text.
//
//   room  an empty text whose room the records' text takes
ChunkResult convert_chunk(const Chunk& chunk, const ChunkContext& context, ThreadKept& kept, std::string room) {
    ChunkResult result;
    result.prx_text = std::move(room);
    RunRecords records;
    records.station = context.station;
    init_prx_record(records.prx_record, records.station);
    records.coefficients = std::move(kept.coefficients);
    records.prx_field_texts = std::move(kept.field_texts);
    // Where more follows, the chunk's reader meets the end; its outcome
    // tells whether it met it where the next chunk begins.
    TextThenRest source(chunk.text, chunk.then == InputEnd::goes_on ? InputEnd::ends : chunk.then, nullptr);
    std::istream input(&source);
    TraceFileReader reader{input};
    reader.read_ahead = true;
    reader.line_number = chunk.first_line - 1;
    TextSink sink(result.prx_text);
    std::ostream output(&sink);
    if (context.writes) result.prx_text.reserve(chunk.text.size() * 3);
    try {
        result.outcome = convert_trace_part(
            reader, context.constants_line, context.writes ? &output : nullptr, records,
            [&result](const IonogramRecord& ionogram, const PredictionSet& predictions) {
                if (!predictions.fof2_map_found) add_month_once(result.missing_maps, ionogram.time.month);
            },
            [&result](const ObservationTime&) { ++result.ionograms_reached; },
            [&result](const PrxRecord&) { ++result.records_built; }, chunk_write_size);
    } catch (...) {
        result.failure = std::current_exception();
    }
    kept.coefficients = std::move(records.coefficients);
    kept.field_texts = std::move(records.prx_field_texts);
    return result;
}

// True when a chunk's conversion ran out of lines inside an ionogram that
// goes on in the next chunk: the guess of where that chunk begins was wrong.
bool ran_out_inside_an_ionogram(const Chunk& chunk, const ChunkResult& result) {
    return !result.failure && result.outcome.fault && result.outcome.fault->at_end_of_file &&
           chunk.then == InputEnd::goes_on;
}

// True when the conversion of the file goes on in the next chunk: the chunk
// ended exactly where a time line is read, and more follows.
bool goes_on_after(const Chunk& chunk, const ChunkResult& result) {
    return !result.failure && !result.outcome.fault && chunk.then == InputEnd::goes_on &&
           result.ionograms_reached == result.outcome.records_written;
}

// The chunks between the reader, the threads and the writer.
struct Pipeline {
    std::mutex mutex;
    std::condition_variable cut;   // a chunk cut, or stop: for the threads
    std::condition_variable done;  // a chunk converted: for the writer
    std::condition_variable room;  // a chunk written, or stop: for the reader
    std::deque<Slot> slots;           // the chunks cut and not yet written, in order
    std::size_t first_in_slots = 0;   // the number of the chunk slots.front() holds
    std::size_t next_to_take = 0;     // the number of the next chunk for a thread
    std::size_t most_in_flight = 1;
    bool stop = false;
    // Texts written and emptied, kept with their room for the next chunks,
    // so that no chunk's text is made anew: the chunks' input and records.
    std::vector<std::string> spare_inputs;
    std::vector<std::string> spare_records;
    // The reader's: the input read and not yet cut, and how it goes on; the
    // writer reads them once the reader has stopped.
    std::string uncut;
    int uncut_first_line = 0;
    InputEnd input = InputEnd::goes_on;
};

// Hands a chunk, cut from the front of pipeline.uncut, to the pipeline once
// there is room. Returns false when the pipeline stops first: the chunk's
// text is then put back in front of what is not cut, so that every byte
// read is still there for the writer.
bool hand_on(Pipeline& pipeline, Chunk chunk) {
    std::unique_lock lock(pipeline.mutex);
    pipeline.room.wait(lock, [&] { return pipeline.stop || pipeline.slots.size() < pipeline.most_in_flight; });
    if (pipeline.stop) {
        pipeline.uncut.insert(0, chunk.text);
        pipeline.uncut_first_line = chunk.first_line;
        return false;
    }
    pipeline.slots.emplace_back();
    const bool rest = chunk.rest;
    pipeline.slots.back().chunk = std::move(chunk);
    pipeline.cut.notify_one();
    // The writer takes the rest of the file itself.
    if (rest) pipeline.done.notify_one();
    return true;
}

bool stopped(Pipeline& pipeline) {
    std::lock_guard lock(pipeline.mutex);
    return pipeline.stop;
}

// An emptied text of `spares` with room, or a new one.
std::string spare_text(Pipeline& pipeline, std::vector<std::string>& spares) {
    std::lock_guard lock(pipeline.mutex);
    if (spares.empty()) return std::string();
    std::string text = std::move(spares.back());
    spares.pop_back();
    return text;
}

// Keeps a text's room in `spares` for a later chunk, no more texts than
// chunks may be in flight.
void keep_spare_text(Pipeline& pipeline, std::vector<std::string>& spares, std::string text) {
    text.clear();
    std::lock_guard lock(pipeline.mutex);
    if (spares.size() < pipeline.most_in_flight) spares.push_back(std::move(text));
}

// The reader: cuts the input into chunks of at least chunk_bytes until it
// ends, fails, finds no place to cut within the longest chunk, or the
// pipeline stops; what it has read and not cut stays in pipeline.uncut.
void cut_chunks(Pipeline& pipeline, std::streambuf& source, std::size_t chunk_bytes) {
    std::string& uncut = pipeline.uncut;
    std::size_t look_from = chunk_bytes;
    for (;;) {
        if (stopped(pipeline)) return;
        if (uncut.size() > chunk_bytes) {
            std::size_t resume = 0;
            const std::size_t end = find_chunk_end(uncut, std::max(look_from, chunk_bytes), resume);
            if (end != std::string::npos) {
                Chunk chunk;
                chunk.text = spare_text(pipeline, pipeline.spare_inputs);
                chunk.text.assign(uncut, 0, end);
                chunk.first_line = pipeline.uncut_first_line;
                const int lines = static_cast<int>(std::count(chunk.text.begin(), chunk.text.end(), '\n'));
                uncut.erase(0, end);
                pipeline.uncut_first_line += lines;
                look_from = chunk_bytes;
                if (!hand_on(pipeline, std::move(chunk))) return;
                continue;
            }
            look_from = resume;
            if (uncut.size() > chunk_bytes * longest_chunk_factor) break;
        }
        if (pipeline.input != InputEnd::goes_on) {
            Chunk chunk;
            chunk.text = std::move(uncut);
            uncut.clear();
            chunk.first_line = pipeline.uncut_first_line;
            chunk.then = pipeline.input;
            hand_on(pipeline, std::move(chunk));
            return;
        }
        const InputRead read = take_at_hand(source, uncut);
        if (read == InputRead::ended) pipeline.input = InputEnd::ends;
        if (read == InputRead::failed) pipeline.input = InputEnd::fails;
    }
    // No place to cut: the rest of the file, from here, goes to one thread.
    Chunk rest;
    rest.text = std::move(uncut);
    uncut.clear();
    rest.first_line = pipeline.uncut_first_line;
    rest.rest = true;
    hand_on(pipeline, std::move(rest));
}

// A converting thread: takes the chunks in order until the pipeline stops
// or meets the rest of the file.
void convert_chunks(Pipeline& pipeline, const ChunkContext& context, ThreadKept kept) {
    for (;;) {
        Slot* slot = nullptr;
        {
            std::unique_lock lock(pipeline.mutex);
            const auto next_is_there = [&] {
                return pipeline.next_to_take - pipeline.first_in_slots < pipeline.slots.size();
            };
            pipeline.cut.wait(lock, [&] { return pipeline.stop || next_is_there(); });
            if (pipeline.stop) return;
            slot = &pipeline.slots[pipeline.next_to_take - pipeline.first_in_slots];
            if (slot->chunk.rest) {
                pipeline.cut.wait(lock, [&] { return pipeline.stop; });
                return;
            }
            slot->taken = true;
            ++pipeline.next_to_take;
        }
        ChunkResult result = convert_chunk(slot->chunk, context, kept, spare_text(pipeline, pipeline.spare_records));
        std::lock_guard lock(pipeline.mutex);
        slot->result = std::move(result);
        slot->done = true;
        pipeline.done.notify_one();
    }
}

// The reader and the converting threads of one conversion; stopped and
// joined, whatever ends it, before the pipeline goes.
class Crew {
public:
    explicit Crew(Pipeline& pipeline) : pipeline_(pipeline) {}
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;
    ~Crew() { stop(); }

    void start(std::function<void()> work) { threads_.emplace_back(std::move(work)); }

    void stop() {
        {
            std::lock_guard lock(pipeline_.mutex);
            pipeline_.stop = true;
        }
        pipeline_.cut.notify_all();
        pipeline_.room.notify_all();
        for (std::thread& thread : threads_) {
            if (thread.joinable()) thread.join();
        }
    }

private:
    Pipeline& pipeline_;
    std::vector<std::thread> threads_;
};

// Writes a chunk's records to the PRX file in one write, as the records of
// one thread are written. Throws PrxWriteError.
// The text is left empty, with its room.
void write_chunk_text(std::ostream& prx_file, std::string& text) {
    PrxFieldTexts unused;
    PrxOutput output{prx_file, unused};
    output.pending.swap(text);
    flush_prx_output(output);
    text.swap(output.pending);
}

}  // namespace

std::size_t chunks_in_flight(int threads) { return 2 * static_cast<std::size_t>(std::max(threads, 1)) + 1; }

ConversionOutcome convert_trace_file_in_parallel(std::istream& trace_file, std::ostream* prx_file,
                                                 const ProgramSettings& settings,
                                                 const std::shared_ptr<Fof2MapCache>& maps, RunRecords& conversion,
                                                 std::vector<int>& missing_maps, int& records,
                                                 const ParallelConversion& parallel) {
    use_map_directories(settings, maps, conversion.coefficients);
    records = 0;
    // The station lines are read here, as the conversion of one thread reads them.
    TraceFileReader header{trace_file};
    header.read_ahead = true;
    ChunkContext context;
    if (std::optional<ConversionOutcome> ended = read_station_lines(header, conversion, context.constants_line)) {
        return *ended;
    }
    context.station = conversion.station;
    context.writes = prx_file != nullptr;

    Pipeline pipeline;
    pipeline.most_in_flight = chunks_in_flight(parallel.threads);
    pipeline.uncut.assign(header.ahead, header.ahead_next);
    pipeline.uncut_first_line = header.line_number + 1;
    if (header.ahead_at_end || !trace_file.good()) {
        pipeline.input = trace_file.bad() ? InputEnd::fails : InputEnd::ends;
    }
    const std::size_t chunk_bytes = std::max<std::size_t>(parallel.chunk_bytes, 1);
    Crew crew(pipeline);
    crew.start([&pipeline, &trace_file, chunk_bytes] { cut_chunks(pipeline, *trace_file.rdbuf(), chunk_bytes); });
    for (int t = 0; t < std::max(parallel.threads, 1); ++t) {
        ThreadKept kept;
        use_map_directories(settings, maps, kept.coefficients);
        crew.start([&pipeline, &context, kept = std::move(kept)]() mutable {
            convert_chunks(pipeline, context, std::move(kept));
        });
    }

    ConversionOutcome outcome;
    for (;;) {
        Slot* front = nullptr;
        {
            std::unique_lock lock(pipeline.mutex);
            pipeline.done.wait(lock, [&] {
                return !pipeline.slots.empty() && (pipeline.slots.front().done || pipeline.slots.front().chunk.rest);
            });
            front = &pipeline.slots.front();
        }
        if (front->chunk.rest || ran_out_inside_an_ionogram(front->chunk, front->result)) break;
        ChunkResult& result = front->result;
        for (const int month : result.missing_maps) add_month_once(missing_maps, month);
        if (prx_file != nullptr) write_chunk_text(*prx_file, result.prx_text);
        records += result.records_built;
        outcome.records_written = records;
        if (!goes_on_after(front->chunk, result)) {
            crew.stop();
            if (result.failure) std::rethrow_exception(result.failure);
            outcome.fault = result.outcome.fault;
            return outcome;
        }
        keep_spare_text(pipeline, pipeline.spare_records, std::move(result.prx_text));
        keep_spare_text(pipeline, pipeline.spare_inputs, std::move(front->chunk.text));
        std::lock_guard lock(pipeline.mutex);
        pipeline.slots.pop_front();
        ++pipeline.first_in_slots;
        pipeline.room.notify_one();
    }

    // From the front chunk on, the file is read by one thread: every chunk
    // cut and what the reader holds, then the rest of the file.
    crew.stop();
    std::string rest_text;
    for (const Slot& slot : pipeline.slots) rest_text += slot.chunk.text;
    rest_text += pipeline.uncut;
    const int first_line = pipeline.slots.front().chunk.first_line;
    pipeline.slots.clear();
    pipeline.uncut.clear();
    TextThenRest source(rest_text, pipeline.input, trace_file.rdbuf());
    std::istream input(&source);
    TraceFileReader reader{input};
    reader.read_ahead = true;
    reader.line_number = first_line - 1;
    const int records_before = records;
    const ConversionOutcome rest = convert_trace_part(
        reader, context.constants_line, prx_file, conversion,
        [&missing_maps](const IonogramRecord& ionogram, const PredictionSet& predictions) {
            if (!predictions.fof2_map_found) add_month_once(missing_maps, ionogram.time.month);
        },
        {}, [&records](const PrxRecord&) { ++records; });
    outcome.records_written = records_before + rest.records_written;
    outcome.fault = rest.fault;
    return outcome;
}

}  // namespace tracekit
