// The axes of the pictures: a tick at every MHz where the labels have room, the round step elsewhere.
#include "pictures/plot_axes.hpp"

#include <gtest/gtest.h>

namespace tracekit {
namespace {

TEST(PlotAxes, UnitTicksWhereTheirLabelsHaveRoom) {
    struct Case { double low, high, length, want_step; };
    const Case cases[] = {
        {0.0, 8.0, 322.0, 1.0},    // step 2: eight ticks 40 px apart
        {0.0, 10.0, 322.0, 1.0},   // 32 px apart
        {0.0, 10.0, 250.0, 2.0},   // 25 px apart: too close, the round step stays
        {0.0, 20.0, 322.0, 5.0},   // 16 px apart
        {-2.0, 8.0, 322.0, 1.0},   // below 0 as well
        {0.0, 1.0, 322.0, 0.2},    // a step below 1 MHz is kept
        {3.0, 4.0, 322.0, 0.2},
        {0.0, 4.0, 322.0, 1.0},    // already 1 MHz
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << " to " << c.high << " MHz over " << c.length << " px");
        const Axis round = round_axis(c.low, c.high);
        const Axis axis = with_unit_ticks(round, 1.0, c.length, 28.0);
        EXPECT_DOUBLE_EQ(axis.step, c.want_step);
        EXPECT_EQ(axis.low, round.low);
        EXPECT_EQ(axis.high, round.high);
        EXPECT_EQ(axis.decimals, c.want_step < 1.0 ? 1 : 0);
        // Every tick a whole number of steps from the low end, the high end among them.
        EXPECT_NEAR((axis.high - axis.low) / axis.step, static_cast<double>(tick_count(axis)), 1e-9);
    }
}

}  // namespace
}  // namespace tracekit
