// Numbers as the output formats write them.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "files/FormatNumber.h"

namespace
{
// Number text is checked against one table of exact strings, run first as is and again under a
// comma-decimal locale. Padded fixed-width output is checked separately, through a caller's
// buffer.
struct Case { double x; unsigned d; const char* text; };
// Plain results lose trailing zeros after rounding to d decimals: 3 + 1/2097152 is about
// 3.0000005, so "3". Nonzero magnitudes under 0.001 turn exponential and keep all d digits, as
// 0.0005 with 3 gives "5.000e-04".
const Case kCases[] = {
    {0, 6, "0"}, {-0.0, 6, "0"}, {0, 3, "0"},
    {0.001, 6, "0.001"}, {-0.001, 6, "-0.001"},
    {0.000999, 6, "9.990000e-04"}, {-0.000999, 6, "-9.990000e-04"},
    {1.0 / 1200, 6, "8.333333e-04"}, {-1.0 / 1200, 6, "-8.333333e-04"},
    {10000000, 6, "10000000"}, {-10000000, 6, "-10000000"},
    {10000000.5, 6, "1.000000e+07"}, {-10000000.5, 6, "-1.000000e+07"}, {1e300, 6, "1.000000e+300"},
    {-0.5, 6, "-0.5"}, {45.5, 6, "45.5"}, {123.4567891, 6, "123.456789"},
    {6.000833333, 6, "6.000833"}, {1 + 1.0 / 1048576, 6, "1.000001"}, {3 + 1.0 / 2097152, 6, "3"}, {0.0009765625, 6, "9.765625e-04"},
    {2.0000004, 6, "2"}, {-2.0000004, 6, "-2"}, {1.9999996, 6, "2"}, {0.0010004, 6, "0.001"},
    {46, 6, "46"}, {-33, 6, "-33"}, {150.25, 6, "150.25"}, {0.1, 6, "0.1"},
    {5, 3, "5"}, {-999, 3, "-999"}, {1234, 3, "1234"}, {-32768, 3, "-32768"}, {12.3456, 3, "12.346"},
    {0.0005, 3, "5.000e-04"},
};
}

TEST(FormatNumber, Table)
{
    for (const auto& c : kCases)
        EXPECT_EQ(FormatNumber(c.x, c.d), c.text) << c.x << " with " << c.d;
}

TEST(FormatNumber, NotANumberAndInfinityAsPrintfWritesThem)
{
    EXPECT_EQ(FormatNumber(INFINITY, 6), "inf");
    EXPECT_EQ(FormatNumber(-INFINITY, 6), "-inf");
    EXPECT_EQ(FormatNumber(NAN, 6), "nan");
}

TEST(FormatNumber, TheDecimalMarkIgnoresTheLocale)
{
    const char* set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    if (!set)
        set = std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    // A failed setlocale leaves the locale unchanged, so skipping here needs no restore.
    if (!set)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    for (const auto& c : kCases)
        EXPECT_EQ(FormatNumber(c.x, c.d), c.text) << c.x;
    char buf[kFormatNumberBufferSize];
    EXPECT_EQ(std::string(buf, FormatFixedTo(buf, 3 / 3600.0, 8, 6)), "0.000833");
    // The locale is process-wide, so later tests would inherit the comma. The checks above are
    // EXPECT, which lets a failure still reach this line.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(FormatNumber, FixedFormatPadsToItsWidth)
{
    char buf[kFormatNumberBufferSize];
    EXPECT_EQ(std::string(buf, FormatFixedTo(buf, 3 / 3600.0, 8, 6)), "0.000833");
    EXPECT_EQ(std::string(buf, FormatFixedTo(buf, 1 / 3600.0, 8, 6)), "0.000278");
    // "1.500" has five characters, so three leading spaces fill the width of 8.
    EXPECT_EQ(std::string(buf, FormatFixedTo(buf, 1.5, 8, 3)), "   1.500");
    // Width is a minimum: eight characters exceed 5 and none are cut.
    EXPECT_EQ(std::string(buf, FormatFixedTo(buf, -999, 5, 3)), "-999.000");
}
