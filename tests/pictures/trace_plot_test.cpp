// The pictures drawn in memory: escaped text, panels, plot areas, one ionogram's picture.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "conversion/file_conversion.hpp"
#include "pictures/plot_content.hpp"
#include "pictures/svg_reading.hpp"
#include "pictures/svg_writer.hpp"
#include "pictures/trace_plot.hpp"
#include "support/examples.hpp"
#include "support/run_tracekit.hpp"
#include "support/temporary_directory.hpp"
#include "support/outcome_text.hpp"

namespace tracekit {
namespace {

namespace fs = std::filesystem;
using testing::attribute;
using testing::panels;
using testing::xml_complaint;

// Checks the drawing of ionograms as SVG, from escaped text and panel contents up to whole
// pictures. The later tests search the drawn text itself for frames, circles and lines. The plot
// area test writes directly from hand-made panels, while the last test runs the real program on a
// file and sets its picture against one built in the test's own process from the records the
// conversion passes on.
TEST(SvgWriter, EscapedText) {
    struct Case { std::string text, xml; };
    // Bytes that form no usable UTF-8 are expected one by one as character references, while
    // control characters become U+FFFD and the tab stays. The literals are split before "c"
    // because a hex escape takes every hex digit that follows, and c is one.
    const Case cases[] = {
        {"A&B <C> \"D\" 'E'", "A&amp;B &lt;C&gt; &quot;D&quot; &apos;E&apos;"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\x8D", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\x8D"},  // UTF-8 kept
        {"caf\xE9", "caf&#xE9;"},                    // Latin-1
        {"\xE2\x82", "&#xE2;&#x82;"},                // a sequence cut short
        {"\xED\xA0\x80", "&#xED;&#xA0;&#x80;"},      // a surrogate
        {"\xC0\xAF", "&#xC0;&#xAF;"},                // an overlong form
        {"\xEF\xBF\xBF", "&#xEF;&#xBF;&#xBF;"},      // U+FFFF, not an XML character
        {"a\tb\x01" "c\x1F", "a\tb\xEF\xBF\xBD" "c\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) EXPECT_EQ(escape_xml_text(c.text), c.xml) << c.text;
}

TEST(PlotContent, PredictedFof2OnlyWhenTheMonthsMapOpened) {
    IonogramRecord ionogram;
    ionogram.time = ObservationTime{95, 6, 15, 12, 0, 0};
    ionogram.e_layer.critical_frequency = 2.95f;
    // The panel takes its points by this count: E gives two, while the untouched F1 layer gives
    // none.
    ionogram.e_layer.point_count = 2;
    ionogram.e_layer.points[0] = TracePoint{1.5f, 105.0f};
    ionogram.e_layer.points[1] = TracePoint{2.0f, 108.0f};
    PredictionSet predictions{3.1f, 4.5f, 8.25f, true, 8.25f};
    const PlotPanel found = make_plot_panel(ionogram, predictions);
    EXPECT_EQ(found.full_year, 1995);
    EXPECT_EQ(found.layers[0].points.size(), 2u);
    EXPECT_EQ(found.layers[1].points.size(), 0u);
    EXPECT_EQ(found.predicted_fof2, 8.25f);
    // A later month whose map is missing keeps an earlier month's foF2 in the set.
    predictions.predicted_fof2.reset();
    // The set was built with 8.25 in two places and the reset clears only one, so the 0 expected
    // next shows that the other does not reach the panel once the flag is false.
    predictions.fof2_map_found = false;
    EXPECT_EQ(make_plot_panel(ionogram, predictions).predicted_fof2, 0.0f);
}

// Every point lies in its panel's plot area and every number is finite,
// whatever the values: negative frequencies, one point, heights at the limit
// of single precision, no point at all.
TEST(TracePlot, PointsStayInsideThePlotArea) {
    // Only the last layer is filled, so the circles counted below can be compared with layers[2]
    // alone.
    const auto panel_with = [](std::vector<TracePoint> points, float critical) {
        PlotPanel panel;
        panel.full_year = 1995;
        panel.time = ObservationTime{1995, 6, 15, 12, 0, 0};
        panel.layers[2].critical_frequency = critical;
        panel.layers[2].points = std::move(points);
        return panel;
    };
    TracePlot plot;
    plot.trace_file_name = "ODD.DAT";
    plot.station_name = std::string(120, 'W');
    // A single point gives a panel no spread of frequency or height to scale by. 3.4e38 lies just
    // under the largest float, about 3.403e38, so even a small margin added in single precision
    // would overflow to infinity.
    plot.panels = {
        panel_with({{4.3f, 215.0f}, {7.5f, 350.0f}}, 7.5f),
        panel_with({{-2.0f, -50.0f}, {-1.0f, 10.0f}, {3.0f, 1200.0f}}, 3.0f),
        panel_with({{5.0f, 250.0f}}, 5.0f),
        panel_with({{0.5f, 1.0f}, {1.0f, 3.4e38f}}, 99.0f),
        panel_with({}, 99.0f),
    };
    std::ostringstream out;
    write_trace_plot(out, plot);
    const std::string svg = out.str();
    // The search covers the whole picture, labels included, so the file and station names chosen
    // above must not contain these texts themselves.
    for (const char* bad : {"nan", "inf", "*"}) EXPECT_EQ(svg.find(bad), std::string::npos) << bad;

    const testing::TemporaryDirectory scratch;
    testing::write_file(scratch.path() / "ODD.svg", svg);
    EXPECT_EQ(xml_complaint(scratch.path() / "ODD.svg"), "");

    const std::vector<std::string> drawn = panels(svg);
    // Stops the test on a mismatch, because the loop uses k to index both lists.
    ASSERT_EQ(drawn.size(), plot.panels.size());
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        const std::string& panel = drawn[k];
        const std::size_t frame = panel.find("<rect class=\"plot-frame\"");
        // The frame's position is the offset for the four reads below, so the test cannot go on
        // without it.
        ASSERT_NE(frame, std::string::npos);
        const double left = attribute(panel, frame, "x");
        const double top = attribute(panel, frame, "y");
        const double right = left + attribute(panel, frame, "width");
        const double bottom = top + attribute(panel, frame, "height");
        std::size_t circles = 0;
        // The class name is left unclosed in the search text, so circles with further class words
        // after "point" are matched too.
        for (std::size_t at = panel.find("<circle class=\"point"); at != std::string::npos;
             at = panel.find("<circle class=\"point", at + 1)) {
            const double x = attribute(panel, at, "cx");
            const double y = attribute(panel, at, "cy");
            // Points on the border count as inside. A coordinate that is not a number fails as
            // well, since every comparison with it is false.
            EXPECT_TRUE(x >= left && x <= right && y >= top && y <= bottom)
                << "panel " << k + 1 << " point at " << x << ", " << y;
            ++circles;
        }
        // Without this count a panel that drew no circles would pass the loop. The second panel
        // must show all 3 points, negative frequencies included, and the last one 0.
        EXPECT_EQ(circles, plot.panels[k].layers[2].points.size()) << "panel " << k + 1;
    }
}

// The picture of one ionogram is the one `tracekit plot` draws of a file
// holding that station and that ionogram alone, byte for byte, with the
// month's map and without it; a station name with blanks around it is
// trimmed the same way.
TEST(OneIonogramPicture, SameAsThePlotOfAFileWithThatIonogramAlone) {
    const std::vector<std::string> header = {"  WEST STATION  ", testing::example_header_lines[1]};
    for (const std::vector<std::string>* ionogram_lines :
         {&testing::example_ionogram_lines, &testing::later_ionogram_lines}) {
        const std::string file = testing::ended_lines(testing::joined(header, *ionogram_lines), "\r\n");
        for (const bool with_maps : {true, false}) {
            SCOPED_TRACE(std::string(with_maps ? "with" : "without") + " the maps, " + ionogram_lines->front());
            const testing::RunResult run =
                testing::run_tracekit("", testing::run_options({"plot", "ION1.DAT"}, {{"ION1.DAT", file}}, with_maps));
            ASSERT_EQ(run.exit_status, 0) << run.standard_error;
            ASSERT_EQ(run.files.count("ION1.svg"), 1u);

            // The ionogram and its predictions as the conversion gives them.
            const testing::TemporaryDirectory no_maps;
            std::istringstream in(file);
            RunRecords conversion;
            conversion.fof2_wanted = true;
            // This directory is empty, so a map can be found only through the settings below.
            conversion.coefficients.primary_directory = no_maps.path().string();
            std::vector<int> missing_maps;
            int records = 0;
            IonogramRecord ionogram;
            PredictionSet predictions;
            int passed = 0;
            const ProgramSettings settings{with_maps ? TRACEKIT_URSI_TEST_DIR : "", ""};
            // The callback copies both records out, since they arrive as references and the
            // picture is drawn after the conversion has returned.
            const ConversionOutcome outcome = convert_open_trace_file(
                in, nullptr, settings, std::make_shared<Fof2MapCache>(), conversion, missing_maps, records,
                [&](const IonogramRecord& passed_ionogram, const PredictionSet& passed_predictions, bool map_found) {
                    ionogram = passed_ionogram;
                    predictions = passed_predictions;
                    EXPECT_EQ(map_found, passed_predictions.fof2_map_found);
                    ++passed;
                });
            ASSERT_FALSE(outcome.fault);
            // Exactly one ionogram must have come through, or the copies would be unfilled or hold
            // only the last one.
            ASSERT_EQ(passed, 1);
            EXPECT_EQ(missing_maps.size(), with_maps ? 0u : 1u);

            const std::string picture = one_ionogram_picture("ION1.DAT", conversion.station, ionogram, predictions);
            EXPECT_TRUE(picture == run.files.at("ION1.svg")) << picture;
            // The predicted foF2 line ties the picture to the map: one line with it, none without.
            EXPECT_EQ(testing::count(picture, "<line class=\"predicted f2\""), with_maps ? 1u : 0u);
            // The angle brackets touch the name, so any blank left around it would break the
            // match.
            EXPECT_NE(picture.find(">WEST STATION<"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace tracekit
