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
    // No byte of a report, whatever file or name it quotes, reaches the
    // terminal as a control: each is written as \xNN.
    std::string line(text.utf8_str());
    std::string shown;
    for (const char c : line)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
        {
            static const char kHex[] = "0123456789abcdef";
            shown += "\\x";
            shown += kHex[u >> 4];
            shown += kHex[u & 15];
        }
        else
            shown += c;
    }
    Stderr::Line(shown);
}
