#ifndef KV_TEXT_SINK_H
#define KV_TEXT_SINK_H

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

#include <wx/string.h>

#include "files/FormatNumber.h"
#include "files/HeightTexts.h"
#include "platform/kvPlatform.h"

/// Text written as UTF-8 into a stdio stream that someone else opened and
/// closes (see OutputTarget). Cells are formatted straight into a fixed
/// buffer owned here, which is handed to the stream whenever it fills, so
/// memory stays fixed whatever is written. Failed() is the stream's own
/// error flag, or a hand-over that the stream did not take whole.
class TextSink
{
public:
    /// Writes into `fp` (null: nowhere yet).
    explicit TextSink(std::FILE* fp = nullptr);
    /// Drops what is buffered: Flush hands it over, while the stream is open.
    ~TextSink() = default;
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;

    /// Writes into `fp` from now on, with an empty buffer.
    void Attach(std::FILE* fp);
    /// True once the stream has seen a write error.
    bool Failed() const { return m_failed || (m_fp && kvPlatform::StreamFailed(m_fp)); }
    /// Hands everything written so far to the stream and flushes it; false
    /// when the stream has failed.
    bool Flush();

    void Bytes(const char* p, std::size_t n)
    {
        if (n > Room())
        {
            Drain();
            if (n > Room())
            {
                if (!m_fp || kvPlatform::WriteUnlocked(p, n, m_fp) != n)
                    m_failed = true;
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
    /// A number with FormatNumber's rules.
    void Number(double value, unsigned decimals);
    /// A number as the shortest text that reads back as exactly it.
    void Shortest(double value);
    /// The stream written to, for a writer that writes through a library
    /// of its own (everything buffered here is handed over first).
    std::FILE* Stream()
    {
        Drain();
        return m_fp;
    }
    void Int(int value)
    {
        if (Room() < kIntRoom)
            Drain();
        m_pos = std::to_chars(m_pos, m_pos + kIntRoom, value).ptr;
    }
    /// A height with up to two decimals (FormatHeightTo).
    void Height(double metres)
    {
        // Whole metres (every .hgt tile's) as an integer is written.
        if (metres >= -2e9 && metres <= 2e9 && static_cast<int>(metres) == metres)
            return Int(static_cast<int>(metres));
        if (Room() < kHeightRoom)
            Drain();
        m_pos += FormatHeightTo(m_pos, metres);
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
    /// A comma and the height (",-32768"); room reserved as for PutHeightCell.
    void PutCommaHeight(int height)
    {
        const HeightTexts& t = *m_heights;
        std::memcpy(m_pos, t.led[height + 32768], 8);
        m_pos += t.ledLength[height + 32768];
    }
    /// A height with up to two decimals (FormatHeightTo); room for
    /// kHeightRoom bytes reserved.
    void PutFraction(double metres) { m_pos += FormatHeightTo(m_pos, metres); }
    /// The height alone, without the comma; room reserved as for PutHeightCell.
    void PutHeight(int height)
    {
        const HeightTexts& t = *m_heights;
        std::memcpy(m_pos, t.text[height + 32768], 8);
        m_pos += t.length[height + 32768] - 1;
    }
    /// Bytes into room the caller has reserved.
    void PutBytes(const char* p, std::size_t n)
    {
        std::memcpy(m_pos, p, n);
        m_pos += n;
    }
    void PutChar(char c) { *m_pos++ = c; }
    void LineEnd() { Char('\n'); }

private:
    static constexpr std::size_t kIntRoom = 12;   // "-2147483648"
    std::size_t Room() const { return static_cast<std::size_t>(m_end - m_pos); }
    /// Hands the buffered bytes to the stream.
    void Drain();

    std::FILE* m_fp = nullptr;
    bool m_failed = false;
    const HeightTexts* m_heights;
    std::unique_ptr<char[]> m_buffer;
    char* m_pos = nullptr;
    char* m_end = nullptr;
};

#endif
