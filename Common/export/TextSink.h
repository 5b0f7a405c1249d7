#ifndef KV_TEXT_SINK_H
#define KV_TEXT_SINK_H

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <wx/string.h>

#include "export/HeightTexts.h"
#include "platform/kvPlatform.h"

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

    /// Opens `path` for writing in text mode (created, or emptied). The open
    /// never waits: a FIFO without a reader fails at once instead of hanging.
    /// A failure is reported the way the toolkit reports a failed open.
    bool Open(const wxString& path);
    /// Writes to a new temporary file beside `path` instead; Commit puts it
    /// in place of `path` and Discard removes it, so that `path` never holds
    /// a half-written file. The finished file gets the permissions of the
    /// file it replaces, or those a new file would get.
    bool OpenReplacing(const wxString& path);
    /// Writes to an already open stream that this sink does not own (the
    /// standard output).
    void Attach(std::FILE* fp);

    bool IsOpened() const { return m_fp != nullptr; }
    /// True once the stream has seen a write error.
    bool Failed() const { return m_failed || kvPlatform::StreamFailed(m_fp); }
    /// Hands everything written so far to the stream and flushes it; false
    /// when the stream has failed.
    bool Flush();
    /// Flushes and closes; false when anything failed on the way, the close
    /// itself included (reported the way the toolkit would). A replacing
    /// sink is discarded unless it was committed.
    bool Close();
    /// Replacing sinks only: flush, sync to the disk when `sync` is true,
    /// close and rename over the target. False, with the temporary file
    /// removed, when any step fails.
    bool Commit(bool sync);
    /// Replacing sinks only: closes and removes the temporary file.
    void Discard();

    void Bytes(const char* p, std::size_t n)
    {
        if (n > Room())
        {
            Drain();
            if (n > Room())
            {
                kvPlatform::WriteUnlocked(p, n, m_fp);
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
    /// A 16-bit height followed by a comma, from the table of their texts.
    void HeightCell(int height)
    {
        Reserve(8);
        PutHeightCell(height);
    }
    /// Makes room for `n` bytes in the buffer, so that the next `n` bytes
    /// written reach the stream (and can fail) only at the next Reserve.
    void Reserve(std::size_t n)
    {
        if (Room() < n)
            Drain();
    }
    /// HeightCell without the room check: the caller has reserved 8 bytes.
    void PutHeightCell(int height)
    {
        const HeightTexts& t = *m_heights;
        std::memcpy(m_pos, t.text[height + 32768], 8);
        m_pos += t.length[height + 32768];
    }
    /// Takes back the last byte of the latest HeightCell (a separator that
    /// turned out to end a row).
    void Unput() { --m_pos; }
    void LineEnd() { Char('\n'); }

private:
    static constexpr std::size_t kIntRoom = 12;   // "-2147483648"
    std::size_t Room() const { return static_cast<std::size_t>(m_end - m_pos); }
    /// Hands the buffered bytes to the stream.
    void Drain();
    void StartBuffer();
    bool CloseStream();

    std::FILE* m_fp = nullptr;
    bool m_owned = false;
    bool m_failed = false;
    wxString m_name;               ///< the file as reported
    std::string m_temporary;       ///< replacing sinks: the temporary file
    std::string m_target;          ///< replacing sinks: the file it replaces
    const HeightTexts* m_heights;
    std::unique_ptr<char[]> m_buffer;
    char* m_pos = nullptr;
    char* m_end = nullptr;
};

#endif
