// The checks that protect an existing output and refuse unwritable or unsafe ones.
#include "files/kvwxFileCommon.h"

#include <sys/stat.h>
#include <unistd.h>

#include "files/kvLog.h"
#include "platform/kvPlatform.h"

bool kvFileCommon::MakeNumberedName(wxFileName& file)
{
    if (!file.FileExists())
        return true;
    const wxString base = file.GetName();
    for (int n = 1; n <= 9999; ++n)
    {
        wxFileName numbered(file);
        // The number goes on the original base name, so a second try gives "map(2)" and not
        // "map(1)(2)".
        numbered.SetName(wxString::Format("%s(%i)", base, n));
        if (!numbered.FileExists())
        {
            file = numbered;
            return true;
        }
    }
    return false;
}

bool kvFileCommon::CanWriteFile(wxFileName file)
{
#define REFUSE(text)                                                          \
    do {                                                                      \
        KV_LOG_ERROR("kvFileCommon::CanWriteFile")(text, file.GetFullPath()); \
        return false;                                                         \
    } while (0)

    if (!file.IsOk())
        REFUSE("Error - invalid filename:\n%s\n");
    if (!file.DirExists())
    {
        NoFolderMessage("kvFileCommon::CanWriteFile", file.GetFullPath());
        return false;
    }
    // The folder must be writable even when the file already exists, because a replacing output is
    // written as a new file beside its target and then takes its name.
    if (!wxIsWritable(file.GetPath(wxPATH_GET_VOLUME)))
        REFUSE("Error - no write permission on this folder:\n%s\n");
    if (file.FileExists() && !wxIsWritable(file.GetFullPath()))
        REFUSE("Error - File is in use, or you do not have write permission:\n%s\n");
    return true;
#undef REFUSE
}

namespace
{
// The first of `inputs` that is the same file (device and inode) as `target`.
const wxString* SameFile(const struct stat& target, const std::vector<wxString>& inputs)
{
    // Device and inode are compared rather than paths, so another spelling, a symbolic link or a
    // hard link to an input is still recognised. An input that cannot be examined is passed over.
    // The result points into `inputs` and lives only as long as that vector.
    for (const wxString& input : inputs)
    {
        struct stat st;
        if (::stat(kvPlatform::FileSystemPath(input).c_str(), &st) == 0 && st.st_dev == target.st_dev &&
            st.st_ino == target.st_ino)
            return &input;
    }
    return nullptr;
}
}

bool kvFileCommon::IsSafeOutput(wxFileName file, const std::vector<wxString>& inputs)
{
#define REFUSE(text)                                                          \
    do {                                                                      \
        KV_LOG_ERROR("kvFileCommon::IsSafeOutput")(text, file.GetFullPath()); \
        return false;                                                         \
    } while (0)

    struct stat target;
    if (::stat(kvPlatform::FileSystemPath(file.GetFullPath()).c_str(), &target) != 0)
        return true;   // a new file
    // stat follows symbolic links, so a link to a FIFO, device or folder is refused like the thing
    // itself.
    if (!S_ISREG(target.st_mode))
        REFUSE("Error - the output is not a regular file:\n%s\n");
    if (SameFile(target, inputs))
        REFUSE("Error - the output file is an input tile:\n%s\n");
    return true;
#undef REFUSE
}

bool kvFileCommon::IsSameRegularFile(const wxString& a, const wxString& b)
{
    // Checking the type of the first is enough, since an equal device and inode mean both paths
    // lead to one file. If either cannot be examined, the answer is false.
    struct stat first, second;
    return ::stat(kvPlatform::FileSystemPath(a).c_str(), &first) == 0 &&
           ::stat(kvPlatform::FileSystemPath(b).c_str(), &second) == 0 && S_ISREG(first.st_mode) &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool kvFileCommon::IsSafeStandardOutput(const std::vector<wxString>& inputs)
{
    struct stat target;
    // The standard output has no path here, so the open descriptor itself is examined.
    if (::fstat(STDOUT_FILENO, &target) != 0 || !S_ISREG(target.st_mode))
        return true;   // a terminal, a pipe: nothing to destroy
    if (const wxString* input = SameFile(target, inputs))
    {
        // For the same reason the report names the matching input.
        KV_LOG_ERROR("kvFileCommon::IsSafeStandardOutput")("Error - the standard output is an input tile:\n%s\n",
                                                           *input);
        return false;
    }
    return true;
}
