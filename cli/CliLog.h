#ifndef KV_CLI_LOG_H
#define KV_CLI_LOG_H

#include <mutex>

#include <wx/log.h>

/// The command line's log target: every report on standard error, one line
/// each, after the program's name ("kestrome-cli: Error - File not found:
/// /tiles/N45E006.hgt"). The same target serves every thread.
class CliLog : public wxLog
{
public:
    explicit CliLog(const char* programName) : m_programName(programName) {}
    /// Whether anything of error level was reported.
    bool HadError() const { return m_hadError; }
    /// Writes `text` on standard error as the reports are written; the
    /// progress bar, if one is drawn, is cleared first.
    void Line(const wxString& text);

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    const char* m_programName;
    bool m_hadError = false;
};

/// Everything written on standard error takes this lock: reports come from
/// several threads, and the progress bar shares their line.
std::mutex& StderrLock();

#endif
