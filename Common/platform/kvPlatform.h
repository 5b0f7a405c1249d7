#ifndef KV_PLATFORM_H
#define KV_PLATFORM_H

#include <cstdio>
#include <string>

#include <wx/string.h>

/// The few calls whose fast form is particular to one C library: glibc's
/// unlocked stdio (every stream here belongs to one thread) and a plain
/// stat() of a folder, with the portable form elsewhere.
namespace kvPlatform
{
inline std::size_t WriteUnlocked(const void* p, std::size_t n, std::FILE* fp)
{
#if defined(__GLIBC__)
    return fwrite_unlocked(p, 1, n, fp);
#else
    return std::fwrite(p, 1, n, fp);
#endif
}

inline bool StreamFailed(std::FILE* fp)
{
#if defined(__GLIBC__)
    return ferror_unlocked(fp) != 0;
#else
    return std::ferror(fp) != 0;
#endif
}

/// A path as the file system takes it, converted once by the caller.
std::string FileSystemPath(const wxString& path);
/// True when `path` (from FileSystemPath) names an existing folder; what
/// wxDirExists answers, at a third of the cost.
bool IsFolder(const std::string& path);
}

#endif
