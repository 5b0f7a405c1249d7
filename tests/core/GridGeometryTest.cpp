// The grid's rows and columns, and which settings make a grid.
#include <gtest/gtest.h>

#include <cmath>

#include "tiles/GridGeometry.h"
#include "TestSupport.h"

// Counts are checked apart from validity: a grid can be refused and still report its rows and
// columns, as the one with top below bottom does with 3 and 3. When either count cannot be
// computed, both are 0: a top of 1e300 also zeroes the columns, though 6 to 7 by 1 would give 2.
TEST(GridGeometry, WhichGridsAreExported)
{
    struct Case { double top, bottom, left, right, res; bool valid; int rows, columns; };
    // A side has one point more than it has steps, and a leftover half step counts as a whole one:
    // 1 degree at 0.4 is 2.5 steps, so 4 points.
    const Case cases[] = {
        {46, 45, 6, 7, 0.5, true, 3, 3},
        {46, 45, 6, 7, 0.4, true, 4, 4},
        {90, -90, -180, 180, 0.1, true, 1801, 3601},   // the whole globe
        {46, 46, 6, 7, 0.5, false, 1, 3},               // no area
        {46, 45, 7, 7, 0.5, false, 3, 1},
        {45, 46, 6, 7, 0.5, false, 3, 3},               // top below bottom
        {46, 45, 6, 7, 0, false, 0, 0},                 // no step
        {46, 45, 6, 7, -0.5, false, 0, 0},
        {91, -90, 0, 1, 1, false, 182, 2},              // rows over more than 180 degrees
        {46, 45, -180, 180.5, 1, false, 2, 362},        // columns over more than 360 degrees
        {1e6, -1e6, -1e6, 1e6, 1000, false, 2001, 2001},
        {1e300, -1e300, 6, 7, 1, false, 0, 0},          // counts beyond an int
        {NAN, 45, 6, 7, 0.5, false, 0, 0},
        {46, 45, 6, INFINITY, 0.5, false, 0, 0},
        {46, 45, 6, 7, NAN, false, 0, 0},
    };
    for (const auto& c : cases)
    {
        const GridGeometry g(c.top, c.bottom, c.left, c.right, c.res);
        EXPECT_EQ(g.IsValid(), c.valid) << c.top << " " << c.bottom << " " << c.left << " " << c.right << " " << c.res;
        EXPECT_EQ(g.rows, c.rows) << c.top << " " << c.bottom << " " << c.res;
        EXPECT_EQ(g.columns, c.columns) << c.left << " " << c.right << " " << c.res;
    }
}

TEST(GridGeometry, OneReportForEveryInvalidGridNamingTheSettingAndWhy)
{
    RecordingLog log;
    EXPECT_TRUE(GridGeometry(46, 45, 6, 7, 0.5).CheckValid("Test::Op"));
    EXPECT_FALSE(GridGeometry(46, 45, 6, 7, 0).CheckValid("Test::Op"));
    // One record after both calls shows that the valid grid logged nothing. The assertion also
    // ends the test before records[0] is read from an empty list.
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].text, "Error: Invalid grid coordinate settings.\nResolution must be greater than 0.");
    EXPECT_EQ(log.records[0].function, "Test::Op");

    // The first problem in the settings' order, named as the window or the
    // command line names them.
    struct Case { GridGeometry grid; wxString boxes; wxString options; };
    // A bad resolution wins over sides in the wrong order: left 7 and right 6.5 with a step of -1
    // is blamed on the step alone. In the last case, 1 degree at 1e-10 would need about
    // 10000000000 points.
    const Case cases[] = {
        {GridGeometry(46, 45, 6, 7, 0.5), "", ""},
        {GridGeometry(44, 45, 6, 7, 0.5), "Top (44) must be north of Bottom (45).",
         "--top (44) must be north of --bottom (45)."},
        {GridGeometry(46, 45, 7, 6.5, 0.5), "Right (6.5) must be east of Left (7).",
         "--right (6.5) must be east of --left (7)."},
        {GridGeometry(46, 45, 7, 6.5, -1), "Resolution must be greater than 0.",
         "--resolution must be greater than 0."},
        {GridGeometry(46, NAN, 6, 7, 0.5), "Bottom is not a number.", "--bottom is not a number."},
        {GridGeometry(100, -90, 6, 7, 0.5),
         "The grid spans more than the globe: at most 180 degrees of latitude and 360 of longitude.",
         "The grid spans more than the globe: at most 180 degrees of latitude and 360 of longitude."},
        {GridGeometry(46, 45, 6, 7, 1e-10), "Resolution (1e-10) gives more than 2147483646 points along a side.",
         "--resolution (1e-10) gives more than 2147483646 points along a side."},
    };
    for (const auto& c : cases)
    {
        // Without an argument the window's labels are used, and a valid grid gives an empty text.
        EXPECT_EQ(c.grid.Problem(), c.boxes);
        EXPECT_EQ(c.grid.Problem(kGridOptionNames), c.options);
    }
}
