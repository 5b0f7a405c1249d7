#ifndef KV_TEXT_SINK_H
#define KV_TEXT_SINK_H

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

#include <wx/ffile.h>
#include <wx/string.h>

/// An output file written as UTF-8 text through its stdio stream. Cells are
/// formatted straight into a fixed buffer owned here, which is handed to the
/// stream whenever it fills, so memory stays fixed whatever is written.
/// Failed() is the stream's own error flag.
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
    /// Hands everything written so far to the stream and flushes it; false
    /// when the stream has failed.
    bool Flush();
    void Close();

    void Bytes(const char* p, std::size_t n)
    {
        if (n > Room())
        {
            Drain();
            if (n > Room())
            {
                fwrite_unlocked(p, 1, n, m_fp);
                return;
            }
        }
        std::memcpy(m_pos, p, n);
        m_pos += n;
    }
    void Char(char c)
    {
        if (m_pos == m_end)
            Drain();
        *m_pos++ = c;
    }
    void Text(const wxString& s);
    void Int(int value)
    {
        if (Room() < kIntRoom)
            Drain();
        m_pos = std::to_chars(m_pos, m_pos + kIntRoom, value).ptr;
    }
    void LineEnd() { Char('\n'); }

private:
    static constexpr std::size_t kIntRoom = 12;   // "-2147483648"
    std::size_t Room() const { return static_cast<std::size_t>(m_end - m_pos); }
    /// Hands the buffered bytes to the stream.
    void Drain();

    wxFFile m_file;
    FILE* m_fp = nullptr;
    std::unique_ptr<char[]> m_buffer;
    char* m_pos = nullptr;
    char* m_end = nullptr;
};

#endif
