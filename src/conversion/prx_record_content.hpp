// What a PRX record read back means: time, grid step, frequencies, traces, and checks.
#pragma once

#include <cstdint>
#include <span>

#include "formats/prx_reader.hpp"
#include "formats/prx_writer.hpp"
#include "formats/trace_records.hpp"

namespace tracekit {

// A record's observation time, from its time digits.
struct PrxRecordTime {
    bool digits_read = false;    // count 3 reaches position 11 and positions 1 to 11 are decimal digits
    std::int16_t full_year = 0;  // the two year digits widened: 00-39 as 2000-2039, 40-99 as 1940-1999
    std::int16_t day_of_year = 0;
    std::int16_t hour = 0;       // UT, as written (not checked)
    std::int16_t minute = 0;
    std::int16_t second = 0;
    bool date_valid = false;     // day_of_year lies within full_year
    std::int16_t month = 0;      // 1 to 12, when date_valid
    std::int16_t day = 0;        // day of the month, when date_valid
};

// Reads the time digits of record.
PrxRecordTime read_prx_record_time(const PrxRecord& record);

// The frequency step of the record's grids, MHz, from its grid code: 0.05 for
// code 2, 0.025 for code 3, 0.1 for code 1; 0.0 for any other code, or when
// group 3 does not reach the code.
float prx_frequency_step(const PrxRecord& record);

// Value `position` (from 1) of the scaled values, or the frequency marker
// 999.9 when group 4 does not reach it.
float prx_scaled_value(const PrxRecord& record, int position);

// True when a scaled frequency value stands for no value (999.9).
bool is_prx_frequency_marker(float value);

// One layer's resampled trace in a record: the grid frequencies (MHz) and
// their heights (km; missing_height where no trace point lies), as many as
// both groups hold.
struct PrxLayerValues {
    std::span<const float> frequencies;
    std::span<const std::int32_t> heights;
};

PrxLayerValues prx_layer_values(const PrxRecord& record, Layer layer);

// Checks what a record that was read means, and appends a problem for each
// finding: the counts of each layer's heights and frequencies agree, the
// date digits form a date that exists, each layer's grid frequencies
// increase, and foE (0.3 to 6.0 MHz), foF1 (above foE, below 10.0 MHz) and
// foF2 (above foE and foF1) lie in their ranges where they are given.
// Groups that already have a problem of their reading are not checked again,
// nor anything of a record whose counts could not be read.
void check_prx_record_content(PrxRecordRead& read);

}  // namespace tracekit
