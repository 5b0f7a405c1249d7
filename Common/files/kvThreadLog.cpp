// A worker thread's reports, handed to the thread that started it.
#include "files/kvThreadLog.h"

void kvThreadLog::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info)
{
    m_records.push_back({level, msg, info});
}

void kvThreadLog::Replay()
{
    std::vector<Record> records;
    records.swap(m_records);
    for (const Record& r : records)
        wxLog::OnLog(r.level, r.msg, r.info);
}
