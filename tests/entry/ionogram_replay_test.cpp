// A whole typed ionogram replayed through the entry rules: the lines the
// dialogue writes for it, its first refusal, and OPTION 1's note.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "conversion/trace_conversion.hpp"
#include "entry/ionogram_replay.hpp"
#include "support/examples.hpp"
#include "support/run_tracekit.hpp"
#include "support/outcome_text.hpp"
#include "support/refusal_text.hpp"

namespace tracekit {
namespace {

using testing::refusal_message;

using testing::ended_lines;

// The records of a run at the example station, without coefficient maps.
RunRecords example_records() {
    RunRecords records;
    records.station = testing::example_station("TEST STATION");
    return records;
}

// The points are taken by value and moved into the layer, so a braced list in a test table is
// built once and handed on. The tests pass 99.0 and an empty list for a layer that has no trace.
TypedLayer typed_layer(float critical_frequency, std::vector<TracePoint> points) {
    return TypedLayer{critical_frequency, std::move(points)};
}

// Replays each typed ionogram and compares the whole text at once, so a missing, extra or
// reordered line fails just as a wrong digit does. The expected lines are listed without their
// ends, and ended_lines adds the CR LF that the replay writes.
TEST(IonogramReplay, AcceptedIonogramsGiveTheDialoguesLines) {
    struct Case {
        const char* what;
        TypedIonogram typed;
        std::vector<std::string> lines;
    };
    // A layer gives its critical frequency, its points and an END line, and the END comes even
    // when there are no points or when the last point lies below the critical frequency, as F2
    // does with 6.0 under 7.5. Values are written as stored, not as typed: 1.371 becomes 1.375 and
    // 4.23 becomes 4.225 on the 0.025 MHz grid, while foE 2.9474 is only rounded, to 2.947. The
    // year stays as typed, 95 or 1995.
    const Case cases[] = {
        {"by day: snapped points, E and F1 ended at their critical frequencies",
         {{95, 6, 15, 12, 0, 0},
          {typed_layer(2.95f, {{1.5f, 105.0f}, {2.0f, 108.0f}, {2.95f, 130.0f}}),
           typed_layer(4.2f, {{3.0f, 180.0f}, {4.2f, 210.0f}}),
           typed_layer(7.5f, {{4.3f, 215.0f}, {6.0f, 250.0f}})}},
         {"   95    6   15   12    0    0", "    2.950", "    1.500  105.000", "    2.000  108.000",
          "    2.950  130.000", "   END", "    4.200", "    3.000  180.000", "    4.200  210.000", "   END",
          "    7.500", "    4.300  215.000", "    6.000  250.000", "   END"}},
        {"at night: foE and foF1 99.0, F2 points snapped",
         {{1995, 12, 1, 0, 30, 0},
          {typed_layer(99.0f, {}), typed_layer(99.0f, {}), typed_layer(5.0f, {{1.371f, 250.0f}, {4.0f, 300.0f}})}},
         {" 1995   12    1    0   30    0", "   99.000", "   END", "   99.000", "   END", "    5.000",
          "    1.375  250.000", "    4.000  300.000", "   END"}},
        {"foE rounded, foF1 snapped", {{95, 6, 15, 12, 0, 0},
          {typed_layer(2.9474f, {}), typed_layer(4.23f, {}), typed_layer(99.01f, {})}},
         {"   95    6   15   12    0    0", "    2.947", "   END", "    4.225", "   END", "   99.000", "   END"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own records, so nothing a replay may leave in them can reach the next
        // case.
        RunRecords records = example_records();
        const ReplayResult result = replay_ionogram(c.typed, records);
        // The streamed message is evaluated only when the assertion fails, which is when a refusal
        // exists to be dereferenced.
        ASSERT_FALSE(result.refusal) << result.refusal->message;
        EXPECT_EQ(result.lines, ended_lines(c.lines, "\r\n"));
        EXPECT_FALSE(result.conversion_note) << refusal_message(result.conversion_note);
    }
}

// Each case spoils one accepted ionogram and expects the stage, layer and point at which the
// replay stops. A later value is never reached, so a case must keep everything before its fault
// acceptable.
TEST(IonogramReplay, TheFirstRefusalStopsTheReplay) {
    const TypedIonogram example = {
        {95, 6, 15, 12, 0, 0},
        {typed_layer(2.95f, {{1.5f, 105.0f}, {2.0f, 108.0f}, {2.95f, 130.0f}}),
         typed_layer(4.2f, {{3.0f, 180.0f}, {4.2f, 210.0f}}), typed_layer(7.5f, {{4.3f, 215.0f}, {6.0f, 250.0f}})}};
    struct Case {
        const char* what;
        TypedIonogram typed;
        ReplayStage stage;
        // A refusal of the time carries Layer::e too, so the layer tells something only together
        // with the stage.
        Layer layer;
        // Points are counted from 1; 0 goes with a refusal of the time or of a critical frequency.
        int point_number;
        const char* message;
    };
    // Works on a copy, so the changes of one case do not add up with those of another.
    auto changed = [&example](auto change) {
        TypedIonogram typed = example;
        change(typed);
        return typed;
    };
    // Some values would break more than one rule, and the message shows which comes first. The F2
    // point 7.6 lies above foF2 7.5, but the point before it has already ended the trace, so that
    // is what is reported. The F1 point 2.975 is above foE 2.95 and fails only because it follows
    // 3.0.
    const Case cases[] = {
        {"a date that does not exist", changed([](TypedIonogram& t) { t.time.day = 31; t.time.month = 4; }),
         ReplayStage::time, Layer::e, 0, " ERROR: Wrong DATE for specified MONTH!"},
        {"foE out of range", changed([](TypedIonogram& t) { t.layers[0].critical_frequency = 6.0004f; }),
         ReplayStage::critical_frequency, Layer::e, 0, " ERROR: Your specified foE is not reasonable!"},
        // With foE 99.0 foF1 is held against the predicted foE of the time, 3.257 MHz.
        {"foF1 below the predicted foE", changed([](TypedIonogram& t) {
             // The E points go as well: with foE 99.0 the first of them would be refused before
             // foF1 is looked at.
             t.layers[0] = typed_layer(99.0f, {});
             t.layers[1] = typed_layer(3.25f, {});
         }),
         ReplayStage::critical_frequency, Layer::f1, 0, " ERROR: Your specified foF1 should be larger than foEp!"},
        {"an F1 point not increasing", changed([](TypedIonogram& t) { t.layers[1].points[1].frequency = 2.975f; }),
         ReplayStage::point, Layer::f1, 2, " ERROR: Your specified frequency should be increasing!"},
        {"an F2 point after the trace ended at foF2",
         changed([](TypedIonogram& t) { t.layers[2].points = {{7.5f, 350.0f}, {7.6f, 360.0f}}; }), ReplayStage::point,
         Layer::f2, 2, " ERROR: The trace has ended before this point!"},
        {"a point of a layer given as 99.0", changed([](TypedIonogram& t) { t.layers[1].critical_frequency = 99.0f; }),
         ReplayStage::point, Layer::f1, 1, " ERROR: The trace has ended before this point!"},
        {"an F2 height that a PRX record cannot hold",
         changed([](TypedIonogram& t) { t.layers[2].points[0].virtual_height = 999.6f; }), ReplayStage::point,
         Layer::f2, 1, " ERROR: A PRX record holds virtual heights from -99 to 999 km only!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunRecords records = example_records();
        const ReplayResult result = replay_ionogram(c.typed, records);
        // Must be an ASSERT, because the lines below dereference the refusal.
        ASSERT_TRUE(result.refusal);
        EXPECT_EQ(result.refusal->stage, c.stage);
        EXPECT_EQ(result.refusal->layer, c.layer);
        EXPECT_EQ(result.refusal->point_number, c.point_number);
        EXPECT_EQ(result.refusal->message, c.message);
        // Lines already accepted are not handed out: an F2 point is refused after E and F1 have
        // passed, and the text is still empty.
        EXPECT_EQ(result.lines, "");
    }
}

TEST(IonogramReplay, ARefusalHoldsTheValueAsTheRulesSawIt) {
    RunRecords records = example_records();
    // foF1 9.99 is snapped to 10.0 and refused as too large.
    const TypedIonogram high_fof1 = {{95, 6, 15, 12, 0, 0},
                                     {typed_layer(2.95f, {}), typed_layer(9.99f, {}), typed_layer(99.0f, {})}};
    const ReplayResult fof1 = replay_ionogram(high_fof1, records);
    ASSERT_TRUE(fof1.refusal);
    // Exact comparison works here because 10.0, 1.375 and 1000.0 are all held in a float without
    // rounding.
    EXPECT_EQ(fof1.refusal->value.frequency, 10.0f);
    // A point is refused as it is echoed: snapped, here to a height of 1000 km.
    const TypedIonogram high_point = {{95, 6, 15, 12, 0, 0},
                                      {typed_layer(2.95f, {{1.371f, 999.6f}}), typed_layer(99.0f, {}),
                                       typed_layer(99.0f, {})}};
    const ReplayResult point = replay_ionogram(high_point, records);
    ASSERT_TRUE(point.refusal);
    EXPECT_EQ(point.refusal->value.frequency, 1.375f);
    EXPECT_EQ(point.refusal->value.virtual_height, 1000.0f);
}

// Checks the note in two ways: against its expected text, and against a real conversion of the
// same lines, so the check at entry and the converter cannot drift apart unnoticed.
TEST(IonogramReplay, EachIonogramGetsTheChecksOfOption1) {
    const std::string opening = " NOTE: OPTION 1 cannot convert this ionogram: ";
    struct Case {
        const char* what;
        std::array<TypedLayer, 3> layers;
        std::string note;  // empty: none
    };
    const Case cases[] = {
        {"an F2 grid larger than the record",
         {typed_layer(3.0f, {{1.5f, 100.0f}, {3.0f, 120.0f}}), typed_layer(99.0f, {}),
          typed_layer(84.0f, {{4.0f, 200.0f}, {84.0f, 400.0f}})},
         opening + "its F2 grid needs 810 frequencies and a PRX record holds 400."},
        {"an E trace from -10 MHz, whose grid frequencies do not fit their field",
         {typed_layer(3.0f, {{-10.0f, 100.0f}, {3.0f, 120.0f}}), typed_layer(99.0f, {}), typed_layer(99.0f, {})},
         opening + "E TRACE DATA ERROR!"},
        {"the example",
         {typed_layer(2.95f, {{1.5f, 105.0f}, {2.0f, 108.0f}, {2.95f, 130.0f}}),
          typed_layer(4.2f, {{3.0f, 180.0f}, {4.2f, 210.0f}}),
          typed_layer(7.5f, {{4.3f, 215.0f}, {6.0f, 250.0f}, {7.5f, 350.0f}})},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunRecords records = example_records();
        const ReplayResult result = replay_ionogram(TypedIonogram{{1995, 6, 15, 12, 0, 0}, c.layers}, records);
        // A note is not a refusal: the ionogram is accepted and its lines are written even when
        // OPTION 1 cannot convert them.
        ASSERT_FALSE(result.refusal) << result.refusal->message;
        EXPECT_EQ(refusal_message(result.conversion_note), c.note);
        // Under the station lines the ionogram converts exactly when no note is given.
        std::istringstream file(ended_lines(testing::example_header_lines, "\r\n") + result.lines);
        RunRecords converted;
        const ConversionOutcome outcome = convert_trace_stream(file, nullptr, converted);
        // Holds in both directions: a case with a note must fail to convert, and a case without
        // one must convert. The fault texts are added only on failure.
        EXPECT_EQ(!outcome.fault, c.note.empty()) << testing::fault_message(outcome) << testing::fault_line_record(outcome);
    }
}

}  // namespace
}  // namespace tracekit
