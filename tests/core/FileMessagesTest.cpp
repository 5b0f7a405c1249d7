// The five file error reports.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "files/kvwxFileCommon.h"

namespace
{
// Five error reports share one signature, so a table of function pointers drives them through the
// same checks, each row giving the name and the opening text its report must log. One test calls
// every row with several paths and compares the single record caught by a RecordingLog; the other
// raises the bar of the global log level and expects silence. A new report needs only a new row.
struct MessageCase
{
    void (*report)(wxString);
    const char* function;
    const char* prefix;
};

const MessageCase kMessages[] = {
    {kvFileCommon::OpenFailedMessage, "kvFileCommon::OpenFailedMessage", "Error - Failed to open file:\n"},
    {kvFileCommon::FileNotFoundMessage, "kvFileCommon::FileNotFoundMessage", "Error - File not found:\n"},
    {kvFileCommon::FileWriteErrorMessage, "kvFileCommon::FileWriteErrorMessage", "Error Writing to File:\n"},
    {kvFileCommon::FileReadErrorMessage, "kvFileCommon::FileReadErrorMessage", "Error Reading from File:\n"},
    {kvFileCommon::FileNotReadableMessage, "kvFileCommon::FileNotReadableMessage", "Error - No read permission on file:\n"},
};
}

TEST(FileMessages, EachReportNamesItsOwnOperationAndShowsThePathAsGiven)
{
    // The empty path must still give a record, and the percent signs must come out unchanged: a
    // path used as a format string would have %s and %d replaced.
    const wxString paths[] = {"/data/N45E006.hgt", "", "/tmp/100%s done %d.csv",
                              wxString::FromUTF8("/tmp/h\xC3\xB6he \"x\".csv")};
    for (const auto& c : kMessages)
        for (const auto& path : paths)
        {
            // A new log for each call, so a count of one means this report logged exactly once.
            RecordingLog log;
            c.report(path);
            ASSERT_EQ(log.records.size(), 1u) << c.function;
            EXPECT_EQ(log.records[0].level, wxLOG_Error);
            EXPECT_EQ(log.records[0].text, wxString(c.prefix) + path) << c.function;
            EXPECT_EQ(log.records[0].function, c.function);
        }
}

TEST(FileMessages, NothingIsLoggedWhenErrorLoggingIsOff)
{
    RecordingLog log;
    const wxLogLevel old = wxLog::GetLogLevel();
    // wxWidgets drops messages less severe than the level set, and an error is less severe than a
    // fatal error.
    wxLog::SetLogLevel(wxLOG_FatalError);
    for (const auto& c : kMessages)
        c.report("/x");
    // The level is global, so it is put back before the check; otherwise later tests would lose
    // their error messages.
    wxLog::SetLogLevel(old);
    EXPECT_TRUE(log.records.empty());
}
