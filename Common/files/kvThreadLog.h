#ifndef KV_THREAD_LOG_H
#define KV_THREAD_LOG_H

#include <vector>

#include <wx/log.h>

/// The reports of a worker thread, kept while it runs and handed to the
/// log target of the thread that started it once it has ended: a worker's
/// reports then reach the command line's standard error, or the window, as
/// the starting thread's own do, each once, none lost in a buffer nobody
/// flushes. Made on the starting thread; the worker makes a Use of it.
class kvThreadLog : public wxLog
{
public:
    /// While one lives, the reports of the thread that made it are kept.
    class Use
    {
    public:
        explicit Use(kvThreadLog& log) { wxLog::SetThreadActiveTarget(&log); }
        ~Use() { wxLog::SetThreadActiveTarget(nullptr); }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
    };

    /// Reports each kept report on the calling thread, in their order.
    void Replay();

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    struct Record
    {
        wxLogLevel level;
        wxString msg;
        wxLogRecordInfo info;
    };
    std::vector<Record> m_records;
};

#endif
