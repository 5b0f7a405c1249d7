// The buffered text writer that every export writes through.
#include "files/TextSink.h"

#include "files/FormatNumber.h"

namespace
{
const std::size_t kBufferSize = 256 * 1024;
}

TextSink::TextSink(std::FILE* fp)
    : m_heights(&TheHeightTexts()), m_buffer(new char[kBufferSize])
{
    Attach(fp);
}

void TextSink::Attach(std::FILE* fp)
{
    m_fp = fp;
    m_failed = false;
    m_pos = m_buffer.get();
    m_end = m_pos + kBufferSize;
}

void TextSink::Drain()
{
    // With nothing buffered the stream is not touched, so draining a sink that has no stream yet
    // counts as a failure only once bytes were written to it.
    const std::size_t n = static_cast<std::size_t>(m_pos - m_buffer.get());
    if (n != 0 && (!m_fp || kvPlatform::WriteUnlocked(m_buffer.get(), n, m_fp) != n))
        m_failed = true;
    // The buffer is emptied even when the hand-over failed: those bytes are lost, but m_failed
    // stays set until the next Attach, and callers can rely on finding the whole buffer free.
    m_pos = m_buffer.get();
}

bool TextSink::Flush()
{
    Drain();
    // Unlike Drain, this fails without a stream even if nothing was written.
    if (!m_fp || std::fflush(m_fp) != 0)
        m_failed = true;
    return !Failed();
}

void TextSink::Text(const wxString& s)
{
    const wxScopedCharBuffer utf8 = s.utf8_str();
    Bytes(utf8.data(), utf8.length());
}

void TextSink::Number(double value, unsigned decimals)
{
    char buffer[kFormatNumberBufferSize];
    Bytes(buffer, FormatNumberTo(buffer, value, decimals));
}

void TextSink::Shortest(double value)
{
    char buffer[kFormatNumberBufferSize];
    Bytes(buffer, FormatShortestTo(buffer, value));
}
