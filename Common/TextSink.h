#ifndef KV_TEXT_SINK_H
#define KV_TEXT_SINK_H

#include <charconv>
#include <cstdio>
#include <memory>

#include <wx/ffile.h>
#include <wx/string.h>

/// An output file written as UTF-8 text through its stdio stream. Cells are
/// formatted into small local buffers and handed straight to the stream's
/// buffer, which is large and owned here, so memory stays fixed whatever is
/// written. Failed() is the stream's own error flag.
class TextSink
{
public:
    TextSink();
    ~TextSink();
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;

    /// Opens `path` for writing in text mode (created, or emptied).
    bool Open(const wxString& path);
    bool IsOpened() const { return m_file.IsOpened(); }
    /// True once the stream has seen a write error.
    bool Failed() const { return ferror_unlocked(m_fp) != 0; }
    bool Flush() { return m_file.Flush(); }
    void Close();

    void Bytes(const char* p, std::size_t n) { fwrite_unlocked(p, 1, n, m_fp); }
    void Char(char c) { putc_unlocked(c, m_fp); }
    void Text(const wxString& s);
    void Int(int value)
    {
        char buf[16];
        Bytes(buf, std::to_chars(buf, buf + sizeof buf, value).ptr - buf);
    }
    void LineEnd() { Char('\n'); }

private:
    wxFFile m_file;
    FILE* m_fp = nullptr;
    std::unique_ptr<char[]> m_buffer;
};

#endif
