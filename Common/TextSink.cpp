#include "TextSink.h"

#include <wx/intl.h>
#include <wx/log.h>

namespace
{
const std::size_t kBufferSize = 256 * 1024;
}

TextSink::TextSink() = default;

TextSink::~TextSink()
{
    Close();
}

bool TextSink::Open(const wxString& path)
{
    // "w" is text mode: a Windows build gets CR LF from the stream, this one LF.
    if (!m_file.Open(path, "w"))
        return false;
    m_fp = m_file.fp();
    m_buffer.reset(new char[kBufferSize]);
    m_pos = m_buffer.get();
    m_end = m_pos + kBufferSize;
    return true;
}

void TextSink::Drain()
{
    if (m_pos != m_buffer.get())
        fwrite_unlocked(m_buffer.get(), 1, m_pos - m_buffer.get(), m_fp);
    m_pos = m_buffer.get();
}

bool TextSink::Flush()
{
    Drain();
    fflush(m_fp);
    return !Failed();
}

void TextSink::Close()
{
    if (m_file.IsOpened())
    {
        Drain();
        // wxFFile::Close keeps its FILE pointer when fclose fails, although
        // fclose has freed it even then: close the stream here and report the
        // failure the way the toolkit would.
        const wxString name = m_file.GetName();
        if (fclose(m_file.Detach()) != 0)
            wxLogSysError(_("can't close file '%s'"), name);
    }
    m_fp = nullptr;
    m_buffer.reset();
    m_pos = m_end = nullptr;
}

void TextSink::Text(const wxString& s)
{
    const wxScopedCharBuffer utf8 = s.utf8_str();
    Bytes(utf8.data(), utf8.length());
}
