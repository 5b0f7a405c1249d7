// The command line's reports, one line each on standard error.
#include "CliLog.h"

#include "Stderr.h"

void CliLog::DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo&)
{
    // The program's texts put the file on a line of its own, and some end
    // with a line break: one line each here, so that a script can read them.
    wxString text = msg;
    text.Trim();
    text.Replace("\n", " ");
    Stderr::Line(std::string(text.utf8_str()));
}
