#ifndef KV_CLI_LOG_H
#define KV_CLI_LOG_H

#include <wx/log.h>

/// The command line's log target: every report on standard error, one line
/// each, after the program's name ("kestrome-cli: Error - File not found:
/// /tiles/N45E006.hgt"). The same target serves every thread.
class CliLog : public wxLog
{
protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;
};

#endif
