// The rules of a layer's critical frequency and trace points, value by value:
// what is stored of each typed value, the message of each refusal, and where
// a trace ends.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "checks/grid_snapping.hpp"
#include "conversion/prx_record.hpp"
#include "entry/ionogram_check.hpp"
#include "entry/ionogram_replay.hpp"
#include "entry/layer_rules.hpp"
#include "formats/number_layout.hpp"
#include "support/refusal_text.hpp"

namespace tracekit {
namespace {

using testing::refusal_message;

// One typed value and what the rules make of it.
struct Offer {
    float frequency;         // MHz, as typed
    float virtual_height;    // km, as typed; not used for a critical frequency
    std::string stored;      // the stored value(s) in F9.3 as the file holds them, for a point also
                             // as the dialogue echoes it; empty: not looked at
    const char* refusal;     // the message as stored; nullptr when accepted
};

// One run of a single layer. The offers are made in order on the same ionogram and the same grid
// steps, so each is judged against what the earlier accepted ones left behind.
struct LayerCase {
    const char* what;
    Layer layer;
    // 99.0 stands for a layer that is not there; foep then takes the place of foe as the lower
    // bound of foF1 and foF2.
    float foe, fof1, foep;          // the lower layers (foF1 as typed) and the predicted foE
    // The points are held against the critical frequency stored by the last offer, so that one has
    // to pass.
    std::vector<Offer> critical;    // offers of the critical frequency, the last one accepted
    std::vector<Offer> points;      // then offers of points
    float critical_frequency;       // the layer's trace at the end
    // Accepted points only; refused offers leave no trace in the record.
    int point_count;
    // Stays open when no point is offered.
    TraceEnd end;                   // how the last accepted point left the trace
};

// Values are compared as nine-character text with three decimals, which hides differences in the
// last bits of a float. A value below 1 has no leading zero, so 0.3 reads as "     .300".
std::string fields(float frequency) { return format_fixed(frequency, 9, 3); }
std::string fields(const TracePoint& point) {
    return format_fixed(point.frequency, 9, 3) + format_fixed(point.virtual_height, 9, 3);
}

// Sets up the lower layers, makes the offers of the critical frequency and then those of the
// points, and compares every answer. At the end it reads the trace back from the ionogram, so an
// answer that is right but stored wrongly fails too.
void check_layer(const LayerCase& c) {
    SCOPED_TRACE(c.what);
    IonogramRecord ionogram;
    ionogram.e_layer.critical_frequency = c.foe;
    // foF1 is held as the entry leaves it: snapped to the grid.
    float fof1 = c.fof1;
    float no_height = 0.0f;
    // Separate steps for snapping foF1, so that this preparation does not alter the steps with
    // which the layer under test starts.
    float unused_step = unset_grid_step;
    float unused_height_step = unset_grid_step;
    snap_trace_point(fof1, no_height, unused_step, unused_height_step);
    ionogram.f1_layer.critical_frequency = fof1;
    PredictionSet predictions;
    predictions.predicted_foe = c.foep;
    // Declared outside both loops because the steps carry over from one offer to the next, as they
    // do in an entry.
    float frequency_step = unset_grid_step;
    float height_step = unset_grid_step;

    for (const Offer& offer : c.critical) {
        SCOPED_TRACE("critical frequency " + std::to_string(offer.frequency));
        const CriticalFrequencyStep step = accept_critical_frequency(c.layer, offer.frequency, ionogram, predictions,
                                                                     frequency_step, height_step);
        EXPECT_EQ(refusal_message(step.refusal), offer.refusal == nullptr ? "" : offer.refusal);
        // An empty text skips the comparison for a critical frequency only; the points below are
        // compared every time.
        if (!offer.stored.empty()) {
            EXPECT_EQ(fields(step.value), offer.stored);
        }
    }
    // Collects the expected text of the accepted points, to be matched with the stored trace
    // afterwards.
    std::vector<std::string> accepted;
    TraceEnd end = TraceEnd::open;
    for (const Offer& offer : c.points) {
        SCOPED_TRACE("point " + std::to_string(offer.frequency) + " " + std::to_string(offer.virtual_height));
        const PointStep step = accept_point(c.layer, TracePoint{offer.frequency, offer.virtual_height}, ionogram,
                                            frequency_step, height_step);
        EXPECT_EQ(refusal_message(step.refusal), offer.refusal == nullptr ? "" : offer.refusal);
        // Checked for refused points as well, since the step returns the snapped point either way:
        // 999.6 km comes back as 1000.000 together with its refusal.
        EXPECT_EQ(fields(step.point), offer.stored);
        // A refused point must not change how the trace stands, so the end is taken from accepted
        // points alone.
        if (!step.refusal) {
            accepted.push_back(offer.stored);
            end = step.end;
        }
    }
    const LayerTrace& trace = layer_trace(ionogram, c.layer);
    // This comparison is exact, unlike the text ones. A table value must be the very float that is
    // stored, which 4.2f would not be after snapping, as it ends one unit in the last place
    // higher.
    EXPECT_EQ(trace.critical_frequency, c.critical_frequency);
    // A wrong count leaves this function before the loop uses it as an index; the caller still
    // goes on to its next case.
    ASSERT_EQ(trace.point_count, c.point_count);
    for (int k = 0; k < trace.point_count; ++k) {
        EXPECT_EQ(fields(trace.points[static_cast<std::size_t>(k)]), accepted[static_cast<std::size_t>(k)]);
    }
    EXPECT_EQ(end, c.end);
}

const char* const foe_error = " ERROR: Your specified foE is not reasonable!";
const char* const increasing = " ERROR: Your specified frequency should be increasing!";
const char* const above_foe = " ERROR: Your specified frequency should be no larger than foE!";
const char* const height_error = " ERROR: A PRX record holds virtual heights from -99 to 999 km only!";
const char* const unfit = " ERROR: This value does not fit the trace data file!";

TEST(LayerRules, CriticalFrequencies) {
    // The range of foE is open at 0.3 and closed at 6, and is tested on the typed value: 6.0004 is
    // refused although it would round to 6.000, while 0.3004 passes and is stored as 0.300. For
    // foF2 the comparison with foE comes before the one with foF1, so 2.9, below both, gets the
    // foE message. At the top, 10000.000 would fill all nine characters of its field and is
    // refused, whereas 9999.900 leaves a blank in front.
    const LayerCase cases[] = {
        {"foE range before rounding", Layer::e, 99.0f, 99.0f, 3.1f,
         {{0.3f, 0, "", foe_error}, {6.01f, 0, "", foe_error}, {6.0004f, 0, "", foe_error},
          {0.3004f, 0, "     .300", nullptr}},
         {}, 0.3f, 0, TraceEnd::open},
        {"foE rounded to 0.001", Layer::e, 99.0f, 99.0f, 3.1f, {{2.9474f, 0, "    2.947", nullptr}}, {}, 2.947f, 0,
         TraceEnd::open},
        {"foE 6 is the top of the range", Layer::e, 99.0f, 99.0f, 3.1f, {{6.0f, 0, "    6.000", nullptr}}, {}, 6.0f, 0,
         TraceEnd::open},
        {"foE 99 is no layer", Layer::e, 99.0f, 99.0f, 3.1f, {{99.0f, 0, "   99.000", nullptr}}, {}, 99.0f, 0,
         TraceEnd::open},
        {"foF1 against foE, snapped, too large", Layer::f1, 2.95f, 99.0f, 3.1f,
         {{2.95f, 0, "    2.950", " ERROR: Your specified foF1 should be larger than foE!"},
          {9.99f, 0, "   10.000", " ERROR: Your specified foF1 is too large!"},
          {4.23f, 0, "    4.225", nullptr}},
         {}, 4.225f, 0, TraceEnd::open},
        {"foF1 against foEp", Layer::f1, 99.0f, 99.0f, 3.1f,
         {{3.0f, 0, "", " ERROR: Your specified foF1 should be larger than foEp!"},
          {3.1f, 0, "", " ERROR: Your specified foF1 should be larger than foEp!"}, {3.5f, 0, "    3.500", nullptr}},
         {{1.0f, 150.0f, "    1.000  150.000", nullptr}}, 3.5f, 1, TraceEnd::open},
        // The snapped 4.2 lies one unit in the last place above foE = 4.2.
        {"foF1 equal to foE within the margin", Layer::f1, 4.2f, 99.0f, 3.1f,
         {{4.2f, 0, "", " ERROR: Your specified foF1 should be larger than foE!"}, {99.0f, 0, "   99.000", nullptr}},
         {}, 99.0f, 0, TraceEnd::open},
        {"foF2 against foF1 and foE", Layer::f2, 2.95f, 4.2f, 3.1f,
         {{4.2f, 0, "", " ERROR: Your specified foF2 should be larger than foF1!"},
          {2.9f, 0, "", " ERROR: Your specified foF2 should be larger than foE!"}, {25.0f, 0, "   25.000", nullptr}},
         {}, 25.0f, 0, TraceEnd::open},
        {"foF2 against foEp", Layer::f2, 99.0f, 99.0f, 3.1f,
         {{3.1f, 0, "", " ERROR: Your specified foF2 should be larger than foEp!"},
          {3.125f, 0, "    3.125", nullptr}},
         {}, 3.125f, 0, TraceEnd::open},
        {"foF2 the trace data file holds", Layer::f2, 2.95f, 99.0f, 3.1f,
         {{10000.0f, 0, "", unfit}, {9999.9f, 0, " 9999.900", nullptr}}, {}, 9999.9f, 0, TraceEnd::open},
    };
    for (const LayerCase& c : cases) check_layer(c);
}

TEST(LayerRules, TracePoints) {
    // A refused point does not count as the previous one: after 3.0 is refused, 2.0 is accepted
    // because it follows 1.375. "Increasing" is strict, so a second 5.0 fails. A trace ends when
    // the snapped point meets the critical frequency, as 2.96 does by becoming 2.95. With foE
    // 2.947 that cannot happen, since the neighbouring grid values are 2.925 and 2.950. The margin
    // for equality is smaller than one fine step: 4.25 is refused against foF1 4.225.
    const LayerCase cases[] = {
        {"E points: snapped, above foE, increasing, ended at foE", Layer::e, 99.0f, 99.0f, 3.1f,
         {{2.95f, 0, "    2.950", nullptr}},
         {{1.371f, 95.5f, "    1.375   96.000", nullptr},
          {3.0f, 120.0f, "    3.000  120.000", above_foe},
          {2.0f, 110.0f, "    2.000  110.000", nullptr},
          {1.9f, 115.0f, "    1.900  115.000", increasing},
          {2.96f, 130.0f, "    2.950  130.000", nullptr}},
         2.95f, 3, TraceEnd::at_critical_frequency},
        {"foE off the grid: no point can end the trace", Layer::e, 99.0f, 99.0f, 3.1f,
         {{2.9474f, 0, "    2.947", nullptr}},
         {{2.95f, 130.0f, "    2.950  130.000", above_foe}, {2.925f, 125.0f, "    2.925  125.000", nullptr}}, 2.947f,
         1, TraceEnd::open},
        // The snapped 2.1 lies one unit in the last place above foE = 2.1.
        {"E point at foE 2.1 accepted and ending the trace", Layer::e, 99.0f, 99.0f, 3.1f,
         {{2.1f, 0, "    2.100", nullptr}}, {{2.1f, 100.0f, "    2.100  100.000", nullptr}}, 2.1f, 1,
         TraceEnd::at_critical_frequency},
        {"F1 points: above foE, up to foF1, increasing", Layer::f1, 2.95f, 99.0f, 3.1f,
         {{4.23f, 0, "    4.225", nullptr}},
         {{2.95f, 150.0f, "    2.950  150.000", " ERROR: Your specified frequency should be larger than foE!"},
          {2.975f, 150.0f, "    2.975  150.000", nullptr},
          {4.3f, 200.0f, "    4.300  200.000", " ERROR: Your specified frequency should be no larger than foF1!"},
          {2.975f, 160.0f, "    2.975  160.000", increasing},
          {3.5f, 170.0f, "    3.500  170.000", nullptr},
          {4.225f, 200.0f, "    4.225  200.000", nullptr}},
         4.225f, 3, TraceEnd::at_critical_frequency},
        {"F1 point one fine step above foF1", Layer::f1, 99.0f, 99.0f, 3.1f, {{4.23f, 0, "    4.225", nullptr}},
         {{4.25f, 200.0f, "    4.250  200.000", " ERROR: Your specified frequency should be no larger than foF1!"},
          {4.225f, 200.0f, "    4.225  200.000", nullptr}},
         4.225f, 1, TraceEnd::at_critical_frequency},
        // The two "larger than" messages of F2 are stored with two leading blanks.
        {"F2 points: above foE and foF1, up to foF2, increasing", Layer::f2, 2.95f, 4.2f, 3.1f,
         {{7.5f, 0, "    7.500", nullptr}},
         {{2.9f, 100.0f, "    2.900  100.000", "  ERROR: Your specified frequency should be larger than foE!"},
          {4.2f, 200.0f, "    4.200  200.000", "  ERROR: Your specified frequency should be larger than foF1!"},
          {7.6f, 300.0f, "    7.600  300.000", " ERROR: Your specified frequency should be no larger than foF2!"},
          {5.0f, 250.0f, "    5.000  250.000", nullptr},
          {5.0f, 260.0f, "    5.000  260.000", increasing}},
         7.5f, 1, TraceEnd::open},
        {"a point below 1 MHz", Layer::f2, 99.0f, 99.0f, 0.5f, {{5.0f, 0, "    5.000", nullptr}},
         {{0.85f, 102.0f, "     .850  102.000", nullptr}}, 5.0f, 1, TraceEnd::open},
    };
    for (const LayerCase& c : cases) check_layer(c);
}

TEST(LayerRules, ValuesThatThePrxRecordAndTheFileHold) {
    // The pairs with two bad values fix the order of the rules. 3.5 MHz with 1000 km gets the foE
    // message, so the frequency is held against the layer before the height is tested. -1000 MHz
    // with 1000 km gets the height message, so the fit to the file comes last. Limits apply after
    // rounding: -999.9996 becomes -1000.000 and is refused, -999.9994 becomes -999.999 and passes.
    const LayerCase cases[] = {
        // Heights after the layer's rules: snapped (999.6 to 1000), or rounded
        // to 0.001 where the snapping leaves them alone (-99.9996 to -100).
        {"heights a PRX record holds", Layer::e, 99.0f, 99.0f, 3.1f, {{3.0f, 0, "    3.000", nullptr}},
         {{1.5f, 1000.0f, "    1.500 1000.000", height_error},
          {1.5f, 999.6f, "    1.500 1000.000", height_error},
          {1.5f, -99.9996f, "    1.500 -100.000", height_error},
          {3.5f, 1000.0f, "    3.500 1000.000", above_foe},
          {1.5f, 999.4f, "    1.500  999.000", nullptr},
          {2.0f, -99.9994f, "    2.000  -99.999", nullptr}},
         3.0f, 2, TraceEnd::open},
        // Frequencies not above 0 are rounded to 0.001 with their heights
        // before every rule: -1.0004 and -1.0001 are both -1.000.
        {"frequencies the trace data file holds", Layer::f2, 99.0f, 99.0f, 3.1f, {{7.5f, 0, "    7.500", nullptr}},
         {{-1000.0f, 1000.0f, "-1000.000 1000.000", height_error},
          {-1000.0f, 100.0f, "-1000.000  100.000", unfit},
          {-999.9996f, 100.0f, "-1000.000  100.000", unfit},
          {-999.9994f, 100.0004f, " -999.999  100.000", nullptr},
          {-1.0004f, 100.0f, "   -1.000  100.000", nullptr},
          {-1.0001f, 110.0f, "   -1.000  110.000", increasing},
          {7.5f, 350.0f, "    7.500  350.000", nullptr}},
         7.5f, 3, TraceEnd::at_critical_frequency},
    };
    for (const LayerCase& c : cases) check_layer(c);
}

// Fills each layer to its last place and checks that TraceEnd::full is reported with the point
// that fills it, not with the one after.
TEST(LayerRules, AFullTraceEndsAndTakesNoFurtherPoint) {
    struct Case { Layer layer; float critical; int capacity; };
    // The critical frequencies lie well above the highest point offered, which is 2.0 MHz for E,
    // 4.0 for F1 and 8.0 for F2, so no trace can end there before it is full.
    for (const Case& c : {Case{Layer::e, 6.0f, 50}, Case{Layer::f1, 9.9f, 100}, Case{Layer::f2, 25.0f, 200}}) {
        SCOPED_TRACE(c.capacity);
        IonogramRecord ionogram;
        PredictionSet predictions;  // foE 99.0, predicted foE 0.0
        float frequency_step = unset_grid_step;
        float height_step = unset_grid_step;
        ASSERT_FALSE(accept_critical_frequency(c.layer, c.critical, ionogram, predictions, frequency_step,
                                               height_step).refusal);
        // Points at 0.04 MHz steps (snapped to 0.05 or 0.025 steps, all distinct) below the critical frequency.
        for (int k = 1; k <= c.capacity; ++k) {
            const PointStep step = accept_point(c.layer, TracePoint{k * 0.04f, 100.0f + k}, ionogram, frequency_step,
                                                height_step);
            ASSERT_FALSE(step.refusal) << k << ": " << refusal_message(step.refusal);
            EXPECT_EQ(step.end, k == c.capacity ? TraceEnd::full : TraceEnd::open) << k;
            // trace_full takes a count rather than a trace, and has to agree with the end reported
            // for the same number of points.
            EXPECT_EQ(trace_full(c.layer, k), k == c.capacity) << k;
        }
        EXPECT_EQ(layer_trace(ionogram, c.layer).point_count, c.capacity);
        // One more point is an error of the caller, not a refusal, so whoever enters points must
        // stop at TraceEnd::full. The 0.01 MHz offered is also below the last point; the exception
        // shows that the full trace is noticed before the increasing rule is applied.
        EXPECT_THROW(accept_point(c.layer, TracePoint{0.01f, 999.0f}, ionogram, frequency_step, height_step),
                     std::logic_error);
    }
}

TEST(LayerRules, ARefusedPointLowersTheGridStepsAllTheSame) {
    // The refused 12.025 lowers the entry's step to 0.025 MHz, with which the
    // F2 grid would need 441 frequencies; the file's own step is 0.1, so
    // OPTION 1 converts the ionogram.
    IonogramRecord ionogram;
    ionogram.time = ObservationTime{1995, 6, 15, 12, 0, 0};
    PredictionSet predictions;
    float frequency_step = unset_grid_step;
    float height_step = unset_grid_step;
    // Both lower layers are entered as 99.0 first, which leaves foF2 only the predicted foE of 0.0
    // to exceed.
    for (const Layer layer : {Layer::e, Layer::f1}) {
        ASSERT_FALSE(
            accept_critical_frequency(layer, 99.0f, ionogram, predictions, frequency_step, height_step).refusal);
    }
    ASSERT_FALSE(
        accept_critical_frequency(Layer::f2, 12.0f, ionogram, predictions, frequency_step, height_step).refusal);
    // Above foF2 12.0, hence refused, but the steps are passed by reference and have been lowered
    // by then.
    EXPECT_TRUE(accept_point(Layer::f2, {12.025f, 300.0f}, ionogram, frequency_step, height_step).refusal);
    EXPECT_EQ(frequency_step, fine_frequency_step);
    EXPECT_FALSE(accept_point(Layer::f2, {1.0f, 200.0f}, ionogram, frequency_step, height_step).refusal);
    // Meeting foF2 ends the trace, so the ionogram is complete and can be written.
    EXPECT_EQ(accept_point(Layer::f2, {12.0f, 400.0f}, ionogram, frequency_step, height_step).end,
              TraceEnd::at_critical_frequency);
    // From 1.0 to 12.0 MHz there are 440 steps of 0.025, so 441 frequencies, more than the 400 a
    // PRX record holds. With steps of 0.1 there would be 111.
    EXPECT_EQ(grid_frequency_count(Layer::f2, ionogram, frequency_step), 441);

    std::ostringstream lines;
    // The check gets text, not the ionogram with the entry's steps. The refused point is not among
    // the lines, so the step found from them is not affected by it.
    write_ionogram_lines(lines, ionogram);
    StationConstants station;
    station.latitude = -30.5f;
    station.longitude = 25.0f;
    station.sunspot_number = 100.0f;
    const Refusal note = check_entered_ionogram(lines.str(), station, Fof2CoefficientStore{});
    // A note here would mean that the entry's lowered step had been used in place of the one the
    // lines give.
    EXPECT_FALSE(note) << refusal_message(note);
}

}  // namespace
}  // namespace tracekit
