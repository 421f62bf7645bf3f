// PRX record construction: the example byte for byte, time digits, scaled values, grids.
#include "conversion/prx_record.hpp"

#include <gtest/gtest.h>

#include "support/examples.hpp"

#include <algorithm>
#include <cmath>
#include <random>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "checks/rounding.hpp"
#include "formats/number_layout.hpp"
#include "formats/prx_writer.hpp"
#include "support/prx_text.hpp"

namespace tracekit {
namespace {

using testing::write_prx_record;

// A grid frequency as the snapping yields it: a multiple of a step formed in double.
float on_grid(int multiple, float step) { return static_cast<float>(multiple * double(step)); }
// The product is formed in double from the float 0.05f and only then narrowed, so at_005(30) is
// the float a 0.05 grid has for 1.5 MHz.
float at_005(int multiple) { return on_grid(multiple, 0.05f); }

// Replaces the critical frequency and the points of a trace that may have been filled before. Only
// the count is reset, so entries past it can keep old values and must not be read. The caller
// keeps the number of points within the layer's capacity.
void set_layer(LayerTrace& trace, float critical_frequency, std::initializer_list<TracePoint> points) {
    trace.critical_frequency = critical_frequency;
    trace.point_count = 0;
    for (const TracePoint& point : points) trace.points[static_cast<std::size_t>(trace.point_count++)] = point;
}

StationConstants example_station() { return testing::example_station("EXAMPLE STATION"); }

// The ionogram of the complete example record (grid step 0.05 because of 3.45).
IonogramRecord example_ionogram() {
    // The F1 layer is left as constructed, that is, not observed, so the F2 grid of this record
    // starts above foE.
    IonogramRecord ionogram;
    ionogram.time = {1995, 3, 21, 12, 30, 0};
    set_layer(ionogram.e_layer, round_to_thousandth(3.2f),
              {{at_005(30), 110}, {at_005(40), 112}, {at_005(50), 115}, {at_005(60), 120}});
    // With foE at 3.2 the F2 grid begins at 3.25, so the first point, 3.40, falls on its fourth
    // frequency.
    set_layer(ionogram.f2_layer, at_005(120),
              {{at_005(68), 230}, {at_005(69), 232}, {at_005(72), 235}, {at_005(80), 245},
               {at_005(100), 280}, {at_005(110), 320}});
    return ionogram;
}

// The values must equal the texts given to example_prx_record_lines, since the written record is
// compared with those lines byte for byte.
PredictionSet example_predictions() {
    PredictionSet predictions;
    predictions.predicted_foe = 3.316f;
    predictions.predicted_fof1 = 4.512f;
    return predictions;
}

TEST(PrxRecord, CompleteExampleRecordByteForByte) {
    PrxRecord record;
    // The station part is written once by init_prx_record; build_prx_record then fills the other
    // groups and leaves the station part alone. That order lets one record serve many ionograms.
    init_prx_record(record, example_station());
    build_prx_record(record, example_ionogram(), 1995, 80, 0.05f, example_predictions());
    std::ostringstream prx_file;
    write_prx_record(prx_file, record);

    // The predictions are the example's own inputs, not model outputs.
    EXPECT_EQ(prx_file.str(), testing::ended_lines(testing::example_prx_record_lines("   3.316", "   4.512"), "\r\n"));

    // A second ionogram reuses the record: the station part stays, the rest is rebuilt.
    IonogramRecord empty;
    // An ionogram without any layer must bring the counts of all height and frequency groups back
    // to 0; otherwise the grids of the first ionogram would be written again.
    build_prx_record(record, empty, 1995, 81, 99.0f, example_predictions());
    EXPECT_EQ(record.group_counts[1], 5);
    EXPECT_EQ(std::string(record.station_line.data(), 15), "EXAMPLE STATION");
    for (const int group : {7, 11, 12, 16, 17, 21}) EXPECT_EQ(record.group_counts[group], 0) << group;
}

TEST(PrxRecord, InitCutsOrPadsTheStationLine) {
    StationConstants station = example_station();
    PrxRecord record;
    // Filling the counts with 7 shows that init clears them: groups 2 to 80 must come out as 0 and
    // group 1 as 5, whatever the record held before.
    record.group_counts.fill(7);
    station.station_name = "SHORT";
    init_prx_record(record, station);
    EXPECT_EQ(std::string(record.station_line.begin(), record.station_line.end()), "SHORT" + std::string(115, ' '));
    // The name has 121 characters and the line holds 120, so the B is kept and the C is cut off.
    // It also has to replace the shorter name of the first call completely.
    station.station_name = std::string(119, 'A') + "BC";
    init_prx_record(record, station);
    EXPECT_EQ(std::string(record.station_line.begin(), record.station_line.end()), std::string(119, 'A') + "B");
    for (int g = 2; g <= 80; ++g) EXPECT_EQ(record.group_counts[g], 0) << g;
    EXPECT_EQ(record.group_counts[1], 5);
}

TEST(PrxRecord, TimeDigits) {
    // The first eleven digits are two of the year, three of the day of the year, and two each of
    // hour, minute and second. The step and foF2 decide the three digits after them that differ
    // from row to row.
    struct Case {
        std::int16_t year, day, hour, minute, second;
        float step, fof2;
        std::vector<int> first_eleven;
        int grid_code, u_tens, u_units;
    };
    // The grid code is 2 for 0.05f, 3 for 0.025f and 1 for the other steps here. The match is
    // exact: 0.05000001f is a different float and gets 1. The two u digits hold the whole
    // megahertz of foF2 plus one, so 6.0 gives 07, 12.35 gives 13 and 0.5 gives 01; without foF2
    // they are 00.
    const Case cases[] = {
        {1995, 80, 12, 30, 0, 0.05f, 6.0f, {9, 5, 0, 8, 0, 1, 2, 3, 0, 0, 0}, 2, 0, 7},
        {2005, 366, 23, 59, 58, 0.1f, 7.0f, {0, 5, 3, 6, 6, 2, 3, 5, 9, 5, 8}, 1, 0, 8},
        {2000, 1, 0, 0, 0, 0.025f, on_grid(247, 0.05f), {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, 3, 1, 3},
        {1999, 45, 7, 5, 9, 99.0f, no_critical_frequency, {9, 9, 0, 4, 5, 0, 7, 0, 5, 0, 9}, 1, 0, 0},
        {1999, 45, 7, 5, 9, 0.05000001f, 0.5f, {9, 9, 0, 4, 5, 0, 7, 0, 5, 0, 9}, 1, 0, 1},
    };
    for (const Case& c : cases) {
        IonogramRecord ionogram;
        // Month and day stay at January 1 in every row, so the expected day digits can only come
        // from the day of the year passed to build_prx_record.
        ionogram.time = {c.year, 1, 1, c.hour, c.minute, c.second};
        ionogram.f2_layer.critical_frequency = c.fof2;
        PrxRecord record;
        build_prx_record(record, ionogram, c.year, c.day, c.step, PredictionSet{});
        // All 60 elements of the array are compared, though the group's count is 55, so the five
        // behind the counted ones must be 0 as well.
        std::vector<int> want(60, 0);
        for (std::size_t i = 0; i < c.first_eleven.size(); ++i) want[i] = c.first_eleven[i];
        want[33] = 1;
        want[34] = c.grid_code;
        want[35] = c.u_tens;
        want[36] = c.u_units;
        want[53] = 1;
        want[54] = 2;
        EXPECT_EQ(std::vector<int>(record.time_digits.begin(), record.time_digits.end()), want)
            << c.year << " day " << c.day << " step " << c.step << " foF2 " << c.fof2;
        EXPECT_EQ(record.group_counts[2], 1);
        EXPECT_EQ(record.group_counts[3], 55);
        EXPECT_EQ(record.group_counts[4], 31);
    }
}

TEST(PrxRecord, ScaledValuesAndMarkers) {
    constexpr float none = no_critical_frequency;
    constexpr float mark = prx_frequency_marker;
    struct Case {
        const char* name;
        float foe, e_first, fof1, f1_first, fof2, f2_first;  // first < 0: layer has no points
        float want_1, want_2, want_7, want_8, want_9;
    };
    // The lowest F frequency (want_7) comes from F1 as soon as foF1 was observed, even if F1 has
    // no points: the third row expects 0.0 and not the 4.5 of F2. Only without foF1 does F2 supply
    // it. An observed layer without points gives 0.0, and a layer that was not observed gives the
    // marker. The first E frequency (want_8) follows the same rule.
    const Case cases[] = {
        {"all layers", 3.0f, 1.5f, 4.0f, 3.5f, 6.0f, 4.5f, 6.0f, 4.0f, 3.5f, 1.5f, 3.0f},
        {"no F1: lowest F from F2", 3.0f, 1.5f, none, -1, 6.0f, 3.4f, 6.0f, mark, 3.4f, 1.5f, 3.0f},
        {"F1 without points", 3.0f, -1, 4.0f, -1, 6.0f, 4.5f, 6.0f, 4.0f, 0.0f, 0.0f, 3.0f},
        {"F2 without points", none, -1, none, -1, 6.0f, -1, 6.0f, mark, 0.0f, mark, mark},
        {"no foF2, F1 observed", none, -1, 4.0f, 3.5f, none, -1, mark, 4.0f, 3.5f, mark, mark},
        {"nothing observed", none, -1, none, -1, none, -1, mark, mark, mark, mark, mark},
    };
    for (const Case& c : cases) {
        IonogramRecord ionogram;
        const auto fill = [](LayerTrace& trace, float critical, float first) {
            // A negative first frequency stands for a trace without points, which differs from a
            // layer that was not observed: the critical frequency may still be set.
            if (first < 0) set_layer(trace, critical, {});
            else set_layer(trace, critical, {{first, 200.0f}});
        };
        fill(ionogram.e_layer, c.foe, c.e_first);
        fill(ionogram.f1_layer, c.fof1, c.f1_first);
        fill(ionogram.f2_layer, c.fof2, c.f2_first);
        PredictionSet predictions;
        predictions.predicted_foe = 2.9f;
        PrxRecord record;
        build_prx_record(record, ionogram, 1995, 80, 0.1f, predictions);
        std::vector<float> want(31, mark);
        // These positions count from 1, hence the subtraction. They hold 9999.0 in every row, and
        // the positions not set below keep the marker.
        for (const int position : {3, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 24, 26}) want[position - 1] = 9999.0f;
        want[0] = c.want_1;
        want[1] = c.want_2;
        want[6] = c.want_7;
        want[7] = c.want_8;
        want[8] = c.want_9;
        want[27] = 2.9f;
        // The predicted foF1 was not set above, so position 31 must show the value of a
        // PredictionSet as constructed, while position 28 shows the 2.9 given to it.
        want[30] = no_predicted_fof1;
        EXPECT_EQ(std::vector<float>(record.scaled_values.begin(), record.scaled_values.end()), want) << c.name;
    }
}

// One layer's resampled grid, read back from the record.
struct Grid {
    // Can be zero or negative when the critical frequency is not above that of the layer below;
    // both vectors are then empty.
    int count = 0;
    std::vector<std::int32_t> heights;
    std::vector<std::string> frequencies;  // F6.3, as written
};

// Builds a whole record and takes one layer out of it. On the way it checks that the heights and
// frequencies groups have the same count and that grid_frequency_count, which works without a
// record, arrives at that count too.
Grid built_grid(const IonogramRecord& ionogram, Layer layer, float step) {
    PrxRecord record;
    build_prx_record(record, ionogram, 1995, 80, step, PredictionSet{});
    const LayerFacts& facts = layer_facts(layer);
    Grid grid;
    grid.count = record.group_counts[static_cast<std::size_t>(facts.heights_group)];
    EXPECT_EQ(record.group_counts[static_cast<std::size_t>(facts.frequencies_group)], grid.count);
    EXPECT_EQ(grid_frequency_count(layer, ionogram, step), grid.count);
    const PrxLayerGrid arrays = prx_layer_grid(record, layer);
    for (int k = 0; k < grid.count; ++k) {
        grid.heights.push_back(arrays.heights[k]);
        // Frequencies are compared as the three decimals the file shows, so float noise from
        // adding up steps does not matter to the tests.
        grid.frequencies.push_back(format_fixed(arrays.frequencies[k], 6, 3));
    }
    return grid;
}

// Heights of an m-frequency grid: 999 except at the given (1-based) positions.
std::vector<std::int32_t> heights_at(int m, std::initializer_list<std::pair<int, std::int32_t>> filled) {
    // The list names only the filled positions; every other grid frequency must hold
    // missing_height.
    std::vector<std::int32_t> heights(static_cast<std::size_t>(m), missing_height);
    for (const auto& [position, height] : filled) heights[static_cast<std::size_t>(position - 1)] = height;
    return heights;
}

TEST(PrxRecord, EGridRunsFromFirstPointToFoE) {
    IonogramRecord ionogram;
    set_layer(ionogram.e_layer, round_to_thousandth(3.2f), {{at_005(30), 105.7f}, {at_005(60), 120.0f}});
    const Grid grid = built_grid(ionogram, Layer::e, 0.05f);
    // Both ends belong to the E grid: (3.2 - 1.5) / 0.05 + 1 = 35.
    ASSERT_EQ(grid.count, 35);
    EXPECT_EQ(grid.frequencies.front(), " 1.500");
    EXPECT_EQ(grid.frequencies[30], " 3.000");
    EXPECT_EQ(grid.frequencies.back(), " 3.200");
    EXPECT_EQ(grid.heights, heights_at(35, {{1, 105}, {31, 120}}));  // heights truncated, not rounded

    // A first E point at 0.0 starts the grid at 0.0.
    set_layer(ionogram.e_layer, 0.3f, {{0.0f, 90.0f}, {on_grid(2, 0.1f), 95.0f}});
    const Grid from_zero = built_grid(ionogram, Layer::e, 0.1f);
    ASSERT_EQ(from_zero.count, 4);
    EXPECT_EQ(from_zero.frequencies, (std::vector<std::string>{"  .000", "  .100", "  .200", "  .300"}));
    EXPECT_EQ(from_zero.heights, heights_at(4, {{1, 90}, {3, 95}}));
}

TEST(PrxRecord, FGridsBeginOneStepAboveTheLayerBelow) {
    const float s = 0.1f;
    {
        SCOPED_TRACE("F2 above foF1");
        IonogramRecord ionogram;
        set_layer(ionogram.f1_layer, on_grid(40, s), {});
        // The grid leaves out foF1 itself, so no 1 is added to the count: (6.0 - 4.0) / 0.1 = 20
        // frequencies from 4.1. The point at 4.5 is therefore the fifth.
        set_layer(ionogram.f2_layer, on_grid(60, s), {{on_grid(45, s), 250.0f}, {on_grid(60, s), 400.0f}});
        const Grid grid = built_grid(ionogram, Layer::f2, s);
        ASSERT_EQ(grid.count, 20);
        EXPECT_EQ(grid.frequencies.front(), " 4.100");
        EXPECT_EQ(grid.frequencies.back(), " 6.000");
        EXPECT_EQ(grid.heights, heights_at(20, {{5, 250}, {20, 400}}));
    }
    {
        SCOPED_TRACE("F2 above foE, and F1 above foE");
        IonogramRecord ionogram;
        set_layer(ionogram.e_layer, 2.0f, {});
        // F1 rests on foE in the same way: from 2.1 to 3.0 there are 10 frequencies, and the point
        // at 2.1 is the first.
        set_layer(ionogram.f1_layer, on_grid(30, s), {{on_grid(21, s), 180.0f}});
        set_layer(ionogram.f2_layer, on_grid(50, s), {});
        const Grid f1 = built_grid(ionogram, Layer::f1, s);
        ASSERT_EQ(f1.count, 10);
        EXPECT_EQ(f1.frequencies.front(), " 2.100");
        EXPECT_EQ(f1.heights, heights_at(10, {{1, 180}}));
        // With foF1 taken away the F2 grid falls back to foE 2.0 as its lower bound, which gives
        // (5.0 - 2.0) / 0.1 = 30 frequencies.
        set_layer(ionogram.f1_layer, no_critical_frequency, {});
        set_layer(ionogram.f2_layer, on_grid(50, s), {{on_grid(21, s), 190.0f}});
        const Grid f2 = built_grid(ionogram, Layer::f2, s);
        ASSERT_EQ(f2.count, 30);
        EXPECT_EQ(f2.frequencies.front(), " 2.100");
        EXPECT_EQ(f2.heights, heights_at(30, {{1, 190}}));
    }
    {
        SCOPED_TRACE("F2 alone begins at its first point");
        IonogramRecord ionogram;
        // With no layer below, F2 is treated like E and its first point is part of the grid: (3.0
        // - 2.0) / 0.1 + 1 = 11.
        set_layer(ionogram.f2_layer, on_grid(30, s), {{on_grid(20, s), 210.0f}, {on_grid(25, s), 230.0f}});
        const Grid grid = built_grid(ionogram, Layer::f2, s);
        ASSERT_EQ(grid.count, 11);
        EXPECT_EQ(grid.frequencies.front(), " 2.000");
        EXPECT_EQ(grid.frequencies.back(), " 3.000");
        EXPECT_EQ(grid.heights, heights_at(11, {{1, 210}, {6, 230}}));
    }
}

TEST(PrxRecord, PointsOffTheGridAreNeverMatched) {
    const float s = 0.1f;
    {
        SCOPED_TRACE("foE off the grid shifts the whole F2 grid");
        IonogramRecord ionogram;
        // A foE of 3.05 puts the F2 grid at 3.15, 3.25 and so on, 0.05 away from each point, so no
        // height is matched. The 19.5 steps up to foF2 become 20 frequencies, and the last one,
        // 5.05, lies beyond foF2 5.0.
        set_layer(ionogram.e_layer, round_to_thousandth(3.05f), {});
        set_layer(ionogram.f2_layer, on_grid(50, s), {{on_grid(35, s), 250.0f}, {on_grid(40, s), 260.0f}});
        const Grid grid = built_grid(ionogram, Layer::f2, s);
        ASSERT_EQ(grid.count, 20);
        EXPECT_EQ(grid.frequencies.front(), " 3.150");
        EXPECT_EQ(grid.frequencies[1], " 3.250");
        EXPECT_EQ(grid.frequencies.back(), " 5.050");
        EXPECT_EQ(grid.heights, heights_at(20, {}));
    }
    {
        SCOPED_TRACE("an F2 point below foF1 blocks every later point");
        IonogramRecord ionogram;
        set_layer(ionogram.f1_layer, on_grid(40, s), {});
        // The grid starts at 4.1, so the point at 3.9 is never reached. Points are taken strictly
        // in turn, and the one at 4.5 would have to wait for it, although 4.5 is a grid frequency.
        set_layer(ionogram.f2_layer, on_grid(60, s), {{on_grid(39, s), 240.0f}, {on_grid(45, s), 250.0f}});
        const Grid grid = built_grid(ionogram, Layer::f2, s);
        ASSERT_EQ(grid.count, 20);
        EXPECT_EQ(grid.heights, heights_at(20, {}));
    }
    {
        SCOPED_TRACE("an E point between grid frequencies blocks the rest");
        IonogramRecord ionogram;
        // The point at 1.0 is matched first. Then 1.33 lies between 1.3 and 1.4 and fits neither,
        // so 1.5 is never tried.
        set_layer(ionogram.e_layer, 2.0f, {{1.0f, 100.0f}, {1.33f, 105.0f}, {1.5f, 110.0f}});
        const Grid grid = built_grid(ionogram, Layer::e, s);
        ASSERT_EQ(grid.count, 11);
        EXPECT_EQ(grid.heights, heights_at(11, {{1, 100}}));
    }
}

// The heights of random E traces (points on the grid, off it, between its
// frequencies and beyond foE) against the matching rule in its plain form:
// for each grid frequency in turn, the next unmatched point, if it lies
// within the tolerance.
TEST(PrxRecord, HeightsMatchThePointsInTurn) {
    // The fixed seed makes every run draw the same traces, so the trace number in a failure
    // message can be found again.
    std::mt19937 random(42);
    const float steps[] = {0.1f, 0.05f, 0.025f};
    for (int n = 0; n < 2000; ++n) {
        const float step = steps[random() % 3];
        IonogramRecord ionogram;
        LayerTrace& trace = ionogram.e_layer;
        int multiple = 20 + int(random() % 20);
        // The grid stays small, at most about 65 frequencies, well within the E capacity of 150,
        // so resample_layer has no reason to refuse it.
        const int top = multiple + 5 + int(random() % 60);
        trace.critical_frequency = on_grid(top, step);
        trace.point_count = 0;
        while (trace.point_count < 20 && multiple <= top + 2) {
            float frequency = on_grid(multiple, step);
            if (random() % 8 == 0) frequency += 0.0004f * float(random() % 3);  // near or off the grid
            trace.points[std::size_t(trace.point_count++)] = {frequency, float(100 + random() % 200)};
            // Gaps of one to four steps leave grid frequencies without a point, which must hold
            // missing_height without using up the next point.
            multiple += 1 + int(random() % 4);
        }
        PrxRecord record;
        resample_layer(record, Layer::e, ionogram, step);
        const int count = record.group_counts[17];
        const PrxLayerGrid grid = prx_layer_grid(record, Layer::e);
        // next moves on only after a match. A point that fits no grid frequency therefore holds
        // back all those behind it, which is the rule the resampling has to reproduce.
        int next = 0;
        for (int k = 0; k < count; ++k) {
            std::int32_t want = missing_height;
            const TracePoint& point = trace.points[std::size_t(next)];
            if (next < trace.point_count &&
                std::fabs(double(grid.frequencies[k]) - double(point.frequency)) < double(matching_tolerance)) {
                want = std::int32_t(point.virtual_height);
                ++next;
            }
            ASSERT_EQ(grid.heights[k], want) << "trace " << n << ", grid frequency " << k;
        }
    }
}

// The heights of random traces of every layer against the matching rule in
// the plain form above, on grids of the usual steps, of steps narrower than
// the tolerance (where two grid frequencies match one point), of 99.0, and so
// high above 0 that rounding makes neighbouring grid frequencies equal. The
// points lie on the grid, near it, between its frequencies, below and beyond
// it; some repeat the one before, some are negative, infinite or no number.
TEST(PrxRecord, HeightsMatchThePointsInTurnOnEveryKindOfGrid) {
    std::mt19937 random(2612);
    const float steps[] = {0.1f, 0.05f, 0.025f, 0.0004f, 0.001f, 99.0f, INFINITY};
    // Floats near 1.6e7 are 1 apart and near 3.0e7 are 2 apart, so adding 0.1 often gives the same
    // float again and neighbouring grid frequencies coincide.
    const float bases[] = {0.0f, 1.0f, 3.7f, 1.0e5f, 1.6e7f, 3.0e7f};
    const Layer layers[] = {Layer::e, Layer::f1, Layer::f2};
    const auto pick = [&random](const auto& values) { return values[random() % std::size(values)]; };
    for (int n = 0; n < 30000; ++n) {
        const Layer layer = pick(layers);
        const float step = pick(steps);
        const float base = pick(bases);
        // Computed in double and then narrowed, as in on_grid. With the infinite step, multiple 0
        // gives NaN and the larger ones infinity.
        const auto grid_point = [&](int multiple) { return float(double(base) + multiple * double(step)); };
        IonogramRecord ionogram;
        // The F grids start above the layer below when it was observed,
        // else (like the E grid) at or near the first point.
        if (layer != Layer::e && random() % 3 != 0) ionogram.e_layer.critical_frequency = base;
        if (layer == Layer::f2 && random() % 3 == 0) ionogram.f1_layer.critical_frequency = base;
        LayerTrace& trace = layer_trace(ionogram, layer);
        const int top = 1 + int(random() % 140);
        trace.critical_frequency = random() % 4 == 0 ? grid_point(top) + 0.0003f : grid_point(top);
        trace.point_count = 0;
        int multiple = int(random() % 3);
        while (trace.point_count < layer_facts(layer).capacity && multiple <= top + 3) {
            float frequency = grid_point(multiple);
            // Eight of the 24 draws can alter the frequency; the others leave the point on the
            // grid, so that most traces still have matches to compare.
            switch (random() % 24) {
            case 0: frequency += 0.0004f; break;  // near the grid
            case 1: frequency -= 0.0006f; break;  // just beyond the tolerance
            case 2: frequency = float(double(base) + (multiple + 0.5) * double(step)); break;  // between
            case 3: frequency = grid_point(multiple - 7); break;  // below the grid or back
            case 4: frequency = -frequency; break;
            case 5: frequency = NAN; break;
            case 6: frequency = INFINITY; break;
            case 7:  // the one before again
                if (trace.point_count > 0) frequency = trace.points[std::size_t(trace.point_count - 1)].frequency;
                break;
            default: break;
            }
            // The height is 100 plus the point's index, so each point of a trace has its own and a
            // match with the wrong neighbour shows up.
            trace.points[std::size_t(trace.point_count)] = {frequency, float(100 + trace.point_count)};
            ++trace.point_count;
            multiple += int(random() % 4);  // 0: the same grid frequency again
        }
        // resample_layer throws when the grid exceeds the layer's capacity, so such draws are left
        // out here; the refusal has its own test below.
        if (trace.point_count == 0 || !grid_fits(layer, ionogram, step)) continue;
        PrxRecord record;
        resample_layer(record, layer, ionogram, step);
        const int count = record.group_counts[std::size_t(layer_facts(layer).heights_group)];
        const PrxLayerGrid grid = prx_layer_grid(record, layer);
        int next = 0;
        for (int k = 0; k < count; ++k) {
            std::int32_t want = missing_height;
            // The bound is checked before the point is read, because a trace can be filled to the
            // layer's capacity and next then ends one past the last element.
            if (next < trace.point_count) {
                const TracePoint& point = trace.points[std::size_t(next)];
                // A comparison with NaN is false, so a point that is no number is never matched
                // and blocks the later ones. The same holds for an infinite point, also on an
                // infinite grid frequency, since their difference is NaN.
                if (std::fabs(double(grid.frequencies[k]) - double(point.frequency)) < double(matching_tolerance)) {
                    want = std::int32_t(point.virtual_height);
                    ++next;
                }
            }
            ASSERT_EQ(grid.heights[k], want) << "trace " << n << " of layer " << layer_facts(layer).name
                                             << ", step " << step << ", base " << base << ", grid frequency " << k;
        }
    }
}

// The height a record holds for a point is the point's height truncated
// toward zero and held within 32 bits (NaN as 0), and height_fits_record
// says what the heights group's field shows of that integer, at the edges of
// the I3 field, of the 32 bits and of float itself.
TEST(PrxRecord, HeightsAreTruncatedAndTheirFitIsTheHeightsGroups) {
    // Clamping happens in double, which holds both 32-bit limits exactly, and before the
    // conversion, because converting an out-of-range value or NaN to an integer is undefined. So
    // -99.99 gives -99 and 2.5e9 gives 2147483647.
    const auto truncated = [](float height) -> std::int64_t {
        if (std::isnan(height)) return 0;
        const double whole = std::trunc(double(height));
        return std::int64_t(std::clamp(whole, -2147483648.0, 2147483647.0));
    };
    // The values come in pairs around each edge: 999.99 truncates to 999 and still fits three
    // columns, while 1000 does not; -99.99 becomes -99 and fits, while -100 does not. 2147483520
    // is the largest float below 2 to the 31st.
    std::vector<float> heights = {0.0f,    -0.0f,     0.99f,     -0.99f,    -99.0f,   -99.99f,   -100.0f,
                                  998.99f, 999.0f,    999.99f,   1000.0f,   2.5e9f,   -2.5e9f,   2147483520.0f,
                                  3e38f,   -3e38f,    1e-40f,    INFINITY,  -INFINITY, NAN};
    std::mt19937 random(2024);
    for (int n = 0; n < 2000; ++n) heights.push_back(float(int(random() % 2400) - 1200) / 1.7f);
    for (const float height : heights) {
        for (const Layer layer : {Layer::f2, Layer::f1, Layer::e}) {
            EXPECT_EQ(height_fits_record(layer, height),
                      prx_field_holds_integer(layer_facts(layer).heights_group, truncated(height)))
                << height;
        }
        IonogramRecord ionogram;
        // The only point is also the start of the E grid, so its height must appear at index 0.
        set_layer(ionogram.e_layer, at_005(40), {{at_005(30), height}});
        PrxRecord record;
        resample_layer(record, Layer::e, ionogram, 0.05f);
        EXPECT_EQ(prx_layer_grid(record, Layer::e).heights[0], truncated(height)) << height;
    }
}

TEST(PrxRecord, ZeroAndNegativeGridCounts) {
    const float s = 0.1f;
    IonogramRecord ionogram;
    // Not something the checks let through, but the count follows the rule and
    // the writer then leaves the group out.
    set_layer(ionogram.f1_layer, on_grid(50, s), {});
    // The count is the plain difference in steps, (4.0 - 5.0) / 0.1 = -10, and is not raised to 0.
    // When foF2 equals foF1, as in the next case, it is exactly 0.
    set_layer(ionogram.f2_layer, on_grid(40, s), {{on_grid(30, s), 250.0f}});
    EXPECT_EQ(built_grid(ionogram, Layer::f2, s).count, -10);
    set_layer(ionogram.f2_layer, on_grid(50, s), {{on_grid(30, s), 250.0f}});
    EXPECT_EQ(built_grid(ionogram, Layer::f2, s).count, 0);

    PrxRecord record;
    init_prx_record(record, example_station());
    set_layer(ionogram.f2_layer, on_grid(40, s), {{on_grid(30, s), 250.0f}});
    build_prx_record(record, ionogram, 1995, 80, s, PredictionSet{});
    std::ostringstream prx_file;
    write_prx_record(prx_file, record);
    const std::string text = prx_file.str();
    // Each count takes three columns, so group 7 starts at offset 18. The negative count is
    // written as it is, followed by the 0 of group 8.
    EXPECT_EQ(text.substr(18, 6), "-10  0");  // counts 7 and 8
    // Two lines of counts, one of station values, the station line, one of time digits and three
    // of scaled values make 8.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8);  // groups 1 to 4 only
}

TEST(PrxRecord, GridsBeyondTheCapacityAreRefused) {
    const float s = 0.025f;
    struct Case {
        const char* name;
        Layer layer;
        float below;                        // critical frequency of the layer below, or 99.0
        float critical, first;
        int want_count;
    };
    // Without a layer below the first point counts too: (12.0 - 1.0) / 0.025 + 1 = 441, against
    // 440 above a foE of 1.0. The full grids hold 400 frequencies for F2 and 150 for E. In the
    // last row the 99.0 of a missing foF2 enters the sum like any critical frequency: (99.0 - 2.0)
    // / 0.025 + 1 = 3881.
    const Case cases[] = {
        {"F2 1.0 to 12.0 alone", Layer::f2, no_critical_frequency, 12.0f, 1.0f, 441},
        {"F2 above foE 1.0", Layer::f2, 1.0f, 12.0f, 1.025f, 440},
        {"F2 exactly full", Layer::f2, 2.0f, 12.0f, 2.025f, 400},
        {"F1 one too many", Layer::f1, 1.0f, on_grid(191, s), 1.025f, 151},
        {"E 1.0 to 4.725, full", Layer::e, no_critical_frequency, on_grid(189, s), 1.0f, 150},
        {"E one too many", Layer::e, no_critical_frequency, on_grid(190, s), 1.0f, 151},
        {"F2 points without foF2", Layer::f2, no_critical_frequency, no_critical_frequency, 2.0f, 3881},
    };
    for (const Case& c : cases) {
        IonogramRecord ionogram;
        if (c.layer == Layer::f2) ionogram.e_layer.critical_frequency = c.below;
        if (c.layer == Layer::f1) ionogram.e_layer.critical_frequency = c.below;
        set_layer(layer_trace(ionogram, c.layer), c.critical, {{c.first, 200.0f}});
        EXPECT_EQ(grid_frequency_count(c.layer, ionogram, s), c.want_count) << c.name;
        PrxRecord record;
        // A successful build would set this count to 55. Finding 77 after the exception shows that
        // the grids are checked before anything of the record is changed.
        record.group_counts[3] = 77;
        if (c.want_count <= layer_facts(c.layer).grid_capacity) {
            EXPECT_NO_THROW(build_prx_record(record, ionogram, 1995, 80, s, PredictionSet{})) << c.name;
        } else {
            EXPECT_THROW(build_prx_record(record, ionogram, 1995, 80, s, PredictionSet{}), std::logic_error)
                << c.name;
            EXPECT_EQ(record.group_counts[3], 77) << c.name << ": record touched before the refusal";
            // resample_layer refuses by itself as well, so calling it directly, without
            // build_prx_record, cannot write past the arrays of the layer.
            EXPECT_THROW(resample_layer(record, c.layer, ionogram, s), std::logic_error) << c.name;
        }
    }
}

TEST(PrxRecord, InconsistentPointCountIsALogicError) {
    IonogramRecord ionogram;
    ionogram.f1_layer.critical_frequency = 4.0f;
    // One more than the trace can hold. The count alone must lead to the exception, both when the
    // grid is only counted and when a record is built.
    ionogram.f1_layer.point_count = layer_facts(Layer::f1).capacity + 1;
    EXPECT_THROW(grid_frequency_count(Layer::f1, ionogram, 0.1f), std::logic_error);
    PrxRecord record;
    EXPECT_THROW(build_prx_record(record, ionogram, 1995, 80, 0.1f, PredictionSet{}), std::logic_error);
}

}  // namespace
}  // namespace tracekit
