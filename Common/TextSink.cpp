#include "TextSink.h"

#include <wx/intl.h>
#include <wx/log.h>

namespace
{
const std::size_t kStreamBufferSize = 256 * 1024;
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
    m_buffer.reset(new char[kStreamBufferSize]);
    setvbuf(m_fp, m_buffer.get(), _IOFBF, kStreamBufferSize);
    return true;
}

void TextSink::Close()
{
    // The stream uses m_buffer until it is closed. wxFFile::Close keeps its
    // FILE pointer when fclose fails, and fclose has freed it even then, so
    // the stream is closed here and reported the way the toolkit would.
    if (m_file.IsOpened())
    {
        const wxString name = m_file.GetName();
        if (fclose(m_file.Detach()) != 0)
            wxLogSysError(_("can't close file '%s'"), name);
    }
    m_fp = nullptr;
    m_buffer.reset();
}

void TextSink::Text(const wxString& s)
{
    const wxScopedCharBuffer utf8 = s.utf8_str();
    Bytes(utf8.data(), utf8.length());
}
