// The buffered writer every export goes through, at and across the edge
// of its buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "TestSupport.h"
#include "files/TextSink.h"

namespace
{
// Writes through a sink into a file, and keeps what should be in it.
class TextSinkTest : public ::testing::Test
{
protected:
    TempDir dir;
    std::FILE* fp = nullptr;
    wxString path;
    std::string expected;

    void SetUp() override
    {
        path = dir.File("out.txt");
        fp = std::fopen(path.fn_str(), "w");
        ASSERT_NE(fp, nullptr);
    }
    void TearDown() override
    {
        if (fp)
            std::fclose(fp);
    }
    std::string Written(TextSink& out)
    {
        EXPECT_TRUE(out.Flush());
        std::fclose(fp);
        fp = nullptr;
        return ReadFileBytes(path);
    }
};

const std::size_t kBuffer = 256 * 1024;   // the sink's buffer
}

TEST_F(TextSinkTest, PiecesAcrossTheBufferEdgeArriveWholeAndInOrder)
{
    TextSink out(fp);
    // Up to three bytes short of the edge, then pieces of every kind across it.
    const std::string filler(kBuffer - 3, 'x');
    out.Bytes(filler.data(), filler.size());
    expected += filler;
    out.Number(-45.999167, 6);
    expected += "-45.999167";
    out.Char(',');
    expected += ",";
    out.HeightCell(-32768);
    expected += "-32768,";
    out.Int(2147483647);
    expected += "2147483647";
    out.Text(wxString::FromUTF8("\xC3\xB6.csv"));
    expected += "\xC3\xB6.csv";
    out.LineEnd();
    expected += "\n";
    EXPECT_EQ(Written(out), expected);
}

TEST_F(TextSinkTest, APieceLargerThanTheBufferGoesStraightThrough)
{
    TextSink out(fp);
    out.Bytes("head", 4);
    const std::string large(kBuffer * 2 + 17, 'y');
    out.Bytes(large.data(), large.size());
    out.Bytes("tail", 4);
    EXPECT_EQ(Written(out), "head" + large + "tail");
}

TEST_F(TextSinkTest, ReservedRoomTakesCellsWithoutChecks)
{
    TextSink out(fp);
    const std::string filler(kBuffer - 5, 'z');
    out.Bytes(filler.data(), filler.size());
    expected += filler;
    // Reserving moves the buffered bytes to the stream when the room is short.
    out.Reserve(64);
    for (int h : {0, -999, 12345, -32767})
    {
        out.PutHeightCell(h);
        expected += std::to_string(h) + ",";
    }
    out.PutHeight(7);
    out.PutChar(';');
    out.PutBytes(".000", 4);
    expected += "7;.000";
    EXPECT_EQ(Written(out), expected);
}

TEST(TextSink, AStreamThatCannotTakeTheBytesFails)
{
    std::FILE* full = std::fopen("/dev/full", "w");
    if (!full)
        GTEST_SKIP() << "no /dev/full here";
    TextSink out(full);
    const std::string filler(kBuffer + 1, 'x');
    out.Bytes(filler.data(), 10);
    EXPECT_FALSE(out.Failed()) << "nothing has reached the stream yet";
    out.Bytes(filler.data(), filler.size());
    EXPECT_TRUE(out.Failed());
    EXPECT_FALSE(out.Flush());
    std::fclose(full);
}

TEST(TextSink, WithoutAStreamEverythingFails)
{
    TextSink out;
    out.Bytes("abc", 3);
    EXPECT_FALSE(out.Flush());
    EXPECT_TRUE(out.Failed());
}
