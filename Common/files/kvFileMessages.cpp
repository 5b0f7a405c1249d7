// The file error reports, each naming its own operation.
#include "files/kvwxFileCommon.h"
#include "files/kvLog.h"

#include <mutex>

#include <wx/filename.h>
#include <set>

// The path is always an argument, never part of the format, so a path that
// holds '%' is shown as it stands. One line a report: its name and its words.
#define KV_FILE_MESSAGE(name, text)                                    \
    void kvFileCommon::name(wxString path)                             \
    {                                                                  \
        KV_LOG_ERROR("kvFileCommon::" #name)(text, path);              \
    }

KV_FILE_MESSAGE(OpenFailedMessage, "Error - Failed to open file:\n%s")
KV_FILE_MESSAGE(FileNotFoundMessage, "Error - File not found:\n%s")
KV_FILE_MESSAGE(FileWriteErrorMessage, "Error Writing to File:\n%s")
KV_FILE_MESSAGE(FileReadErrorMessage, "Error Reading from File:\n%s")
KV_FILE_MESSAGE(FileNotReadableMessage, "Error - No read permission on file:\n%s")
KV_FILE_MESSAGE(NotRegularFileMessage, "Error - Not a regular file:\n%s")
#undef KV_FILE_MESSAGE

void kvFileCommon::NoFileMessage(const wxString& path)
{
    if (wxFileName::Exists(path))
        NotRegularFileMessage(path);
    else
        FileNotFoundMessage(path);
}

const char* kvLogName(const std::string& qualifiedName)
{
    static std::mutex lock;
    static std::set<std::string> names;
    std::lock_guard<std::mutex> guard(lock);
    return names.insert(qualifiedName).first->c_str();
}

void kvFileCommon::NoFolderMessage(const char* operation, const wxString& path)
{
    KV_LOG_ERROR(operation)("Error - folder does not exist:\n%s\n", path);
}

void ReportCancelled(const char* operation)
{
    KV_LOG_ERROR(operation)("Cancelled by User");
}
