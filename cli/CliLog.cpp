#include "CliLog.h"

#include <cstdio>

#include "CliProgress.h"

std::mutex& StderrLock()
{
    static std::mutex lock;
    return lock;
}

void CliLog::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&)
{
    if (level <= wxLOG_Error)
        m_hadError = true;
    // The program's texts put the file on a line of its own, and some end
    // with a line break: one line each here, so that a script can read them.
    wxString text = msg;
    text.Trim();
    text.Replace("\n", " ");
    Line(text);
}

void CliLog::Line(const wxString& text)
{
    std::lock_guard<std::mutex> lock(StderrLock());
    CliProgress::ClearActive();
    const wxScopedCharBuffer utf8 = text.utf8_str();
    std::fprintf(stderr, "%s: %s\n", m_programName, utf8.data());
    std::fflush(stderr);
}
