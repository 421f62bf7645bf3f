// The example files that several tests start from.
#pragma once

#include <string>
#include <vector>

#include "formats/number_layout.hpp"
#include "formats/trace_records.hpp"
#include "support/run_tracekit.hpp"

namespace tracekit::testing {

// The station constants of the example's line 2, under the given station
// name padded with blanks to 120 characters.
inline StationConstants example_station(const std::string& name) {
    StationConstants station;
    station.station_name = name + std::string(station_name_length - name.size(), ' ');
    station.latitude = -30.5f;
    station.longitude = 25.0f;
    station.gyrofrequency = 1.4f;
    station.dip_angle = -60.0f;
    station.sunspot_number = 100.0f;
    return station;
}

// Lines 1 and 2 of the example trace data file (examples/EXAMPLE.DAT).
inline const std::vector<std::string> example_header_lines = {
    "TEST STATION",
    "  -30.500   25.000    1.400  -60.000  100.000",
};

// Its one ionogram, lines 3 to 17: each trace ends at its critical frequency.
inline const std::vector<std::string> example_ionogram_lines = {
    " 1995    6   15   12    0    0",
    "    2.950", "    1.500  105.000", "    2.000  108.000", "    2.950  130.000", "   END",
    "    4.200", "    3.000  180.000", "    4.200  210.000", "   END",
    "    7.500", "    4.300  215.000", "    6.000  250.000", "    7.500  350.000", "   END",
};

// The example ionogram an hour later: two E points, no F1 layer, two F2 points.
inline const std::vector<std::string> later_ionogram_lines = {
    " 1995    6   15   13    0    0",
    "    3.000", "    1.500  106.000", "    3.000  131.000", "   END",
    "   99.000", "   END",
    "    7.000", "    4.300  220.000", "    7.000  340.000", "   END",
};

// An ionogram whose second E point lies above foE: a fatal E trace error on
// its fourth line.
inline const std::vector<std::string> faulty_ionogram_lines = {
    " 1995    6   15   14    0    0",
    "    2.950", "    1.500  105.000", "    3.100  120.000", "   END",
};

// first followed by second.
inline std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The complete PRX record of EXAMPLE STATION, 1995-03-21 12:30:00 (sixteen
// lines, without line endings), with the given predicted foE and foF1 fields
// (F8.3 each): the example ionogram gives them, the models compute them.
inline std::vector<std::string> example_prx_record_lines(const std::string& predicted_foe_field,
                                                         const std::string& predicted_fof1_field) {
    return {
        "  5  1 55 31  0  0 56  0  0  0 56  0  0  0  0  0 35  0  0  0 35  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0",
        "  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0",
        "  1.400-60.000-30.500 25.000100.000",
        "EXAMPLE STATION" + std::string(105, ' '),
        "9508012300000000000000000000000001207000000000000000012",
        "   6.000 999.9009999.000 999.900 999.900 999.900   3.400   1.500   3.200 999.9009999.0009999.0009999.0009999.0009999.000",
        "9999.0009999.0009999.0009999.0009999.0009999.000 999.900 999.9009999.000 999.9009999.000 999.900" +
            predicted_foe_field + " 999.900 999.900",
        predicted_fof1_field,
        "999999999230232999999235999999999999999999999245999999999999999999999999999999999999999999999999999999999280999999999999",
        "999999999999999320999999999999999999999999999999",
        " 3.250 3.300 3.350 3.400 3.450 3.500 3.550 3.600 3.650 3.700 3.750 3.800 3.850 3.900 3.950 4.000 4.050 4.100 4.150 4.200",
        " 4.250 4.300 4.350 4.400 4.450 4.500 4.550 4.600 4.650 4.700 4.750 4.800 4.850 4.900 4.950 5.000 5.050 5.100 5.150 5.200",
        " 5.250 5.300 5.350 5.400 5.450 5.500 5.550 5.600 5.650 5.700 5.750 5.800 5.850 5.900 5.950 6.000",
        "110999999999999999999999999999112999999999999999999999999999115999999999999999999999999999120999999999999",
        " 1.500 1.550 1.600 1.650 1.700 1.750 1.800 1.850 1.900 1.950 2.000 2.050 2.100 2.150 2.200 2.250 2.300 2.350 2.400 2.450",
        " 2.500 2.550 2.600 2.650 2.700 2.750 2.800 2.850 2.900 2.950 3.000 3.050 3.100 3.150 3.200",
    };
}

// The options of a command-line run: arguments, the files made first, and
// whether the coefficient maps are found.
inline RunOptions run_options(std::vector<std::string> arguments, std::map<std::string, std::string> files = {},
                              bool with_ursi_maps = false) {
    RunOptions options;
    options.arguments = std::move(arguments);
    options.files_before = std::move(files);
    options.with_ursi_maps = with_ursi_maps;
    return options;
}

// A trace data file of `count` (at most 8000) copies of the example
// ionogram, 5 minutes apart from 1 June 1995 on. Every record of it has the
// same length.
inline std::string generated_trace_file(int count) {
    std::vector<std::string> lines = example_header_lines;
    for (int k = 0; k < count; ++k) {
        const int minutes = 5 * k;
        std::vector<std::string> ionogram = example_ionogram_lines;
        ionogram[0] = format_integer(1995, 5) + format_integer(6, 5) + format_integer(1 + minutes / 1440, 5) +
                      format_integer(minutes / 60 % 24, 5) + format_integer(minutes % 60, 5) + format_integer(0, 5);
        lines.insert(lines.end(), ionogram.begin(), ionogram.end());
    }
    return ended_lines(lines, "\r\n");
}

}  // namespace tracekit::testing
