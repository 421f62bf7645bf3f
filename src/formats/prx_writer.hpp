// The PRX writer: whole records, in their groups' layouts, to the PRX file.
//
// The record itself is in prx_record_data.hpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/number_layout.hpp"
#include "formats/prx_groups.hpp"
#include "formats/prx_record_data.hpp"
#include "formats/system_files.hpp"
#include "formats/trace_records.hpp"

namespace tracekit {

// Where a record holds one layer's resampled trace: the heights (km) of its
// heights group and the grid frequencies (MHz) of its frequencies group, each
// layer_facts(layer).grid_capacity long.
struct PrxLayerGrid {
    std::int32_t* heights;
    float* frequencies;
};

// The arrays of a layer's groups in the record.
PrxLayerGrid prx_layer_grid(PrxRecord& record, Layer layer);

// The PRX file refused the record's lines. The writer knows the stream
// only: reason() holds the system's reason, and the catcher names the file.
class PrxWriteError : public FileFailure {
public:
    using FileFailure::FileFailure;
};

// Writes value in the layout E9.4E1, which only groups this system never fills
// use: a minus sign or a blank, the point, four digits of the mantissa
// (0.1 <= mantissa < 1, rounded from the exact value of the single-precision
// number with halves away from zero), "E", the exponent's sign and one exponent
// digit ("-.1234E+1" is -1.234; zero is " .0000E+0"). An exponent outside -9..9,
// NaN or an infinity fills the nine characters with asterisks.
std::string format_exponent(float value);

// prx_field_holds_real for the groups that are not Fw.d: the E9.4E1 fields,
// and a logic_error for a group of another layout.
bool prx_other_field_holds_real(int group, float value);

// True when a real shows as itself, not as asterisks, in a field of data
// group `group`, one of the groups of reals: for example -9.999 to 99.999 in
// the F6.3 fields of group 11. Throws std::logic_error for another group.
// In the header, so that a check of a known group asks fixed_fits at once.
inline bool prx_field_holds_real(int group, float value) {
    const PrxGroupLayout& layout = prx_group_layout(group);
    if (layout.kind != PrxFieldKind::fixed) return prx_other_field_holds_real(group, value);
    return fixed_fits(value, layout.width, layout.decimals);
}

// True when an integer shows as itself in a field of data group `group`, one
// of the groups of integers: for example -99 to 999 in the I3 fields of group
// 7; always in the Z1 fields of group 3. Throws std::logic_error for another
// group.
bool prx_field_holds_integer(int group, std::int64_t value);

// True when a group count shows as itself in its I3 field: -99 to 999.
bool prx_count_field_holds(std::int64_t count);

// The text of groups 1 and 2, the same in every record of a file, made once
// from the values it names.
struct PrxStationGroups {
    bool made = false;
    std::array<std::int32_t, 2> counts{};    // the counts of groups 1 and 2
    std::array<float, station_value_count> station_values{};  // compared by their bits
    std::array<char, prx_station_line_length> station_line{};
    std::string text;
};

// The texts of the real fields records have held, by value, width and
// decimals: the grid frequencies and markers repeat from record to record,
// and from file to file of a station, and a text once made is copied. A text
// depends on nothing but its key, so one table serves every file of a run.
// Direct-mapped: a value takes the place of another of the same slot.
//
// Measured with cachegrind on convert -j 1 of the benchmark's generated
// ionograms (20,000, with the maps): every real made anew by put_fixed takes
// 36% more instructions than with this table, and the conversion of 100,000
// more user time in each series of rounds; 2,048 slots take 0.8% more
// instructions than 4,096, and 16,384 slots (four times the memory) 0.9% fewer.
struct PrxFieldTexts {
    // Room for every grid frequency up to 25 MHz on the finest grid (0.025
    // MHz) in both widths of the frequency fields, twice over.
    static constexpr std::size_t slot_count = 4096;
    static constexpr int widest = 8;  // widest real field kept, characters
    // A text beside its key, so that a field looks at one place; blanks
    // follow a text narrower than widest.
    struct Slot {
        std::uint64_t key;
        std::array<char, widest> text;
    };
    std::vector<Slot> slots{};  // slot_count, made at the first field kept
};

// Whole records are written to the file in one write once this many bytes
// of them wait, so that a file takes few writes: each write costs the system
// beyond its bytes. Measured on convert -j 1 of 100,000 generated ionograms,
// two builds run side by side, each on a core of its own, in 12 pairs
// (medians of the pairs' ratios): against 64 KiB, 256 KiB took 0.84 of the
// system time, 512 KiB 0.81 and 1 MiB 0.66 to 0.78; 1 MiB took 1.02 of the
// system time of 512 KiB and 1.03 of its user time, 4 MiB 1.30 of the system
// time of 1 MiB (a buffer past the core's cache).
constexpr std::size_t prx_write_size = 512 * 1024;

// The records of one PRX file on their way to it.
struct PrxOutput {
    std::ostream& file;                // the open PRX file
    PrxFieldTexts& field_texts;        // the run's, kept from file to file
    std::size_t write_size = prx_write_size;  // the bytes that wait before a write
    std::string pending{};             // whole records not yet written
    PrxStationGroups station_groups{};
};

// Formats a record straight into output.pending and writes what waits once it
// reaches output.write_size. A record's text: lines ended by "\r\n" and never
// trimmed, the two count lines (40 x I3 each) and then every group g = 1 to
// 42 whose count n is positive, n values in the group's layout, k per line
// (group 2: the 120-character station line once). A group holds only the
// values of its array in PrxRecord; values beyond them, and every value of a
// group that has no array here, are written as zeros in the group's layout,
// so that no count can make the writer read outside the record. Throws
// PrxWriteError as flush_prx_output does.
void append_prx_record(PrxOutput& output, const PrxRecord& record);

// Writes the whole records that wait, in one write, then flushes the file.
// Throws PrxWriteError when the stream has failed after the write; does
// nothing when no record waits.
void flush_prx_output(PrxOutput& output);

}  // namespace tracekit
