#ifndef KV_PLATFORM_H
#define KV_PLATFORM_H

#include <cstdio>
#include <memory>
#include <string>

#include <wx/defs.h>
#include <wx/string.h>

/// What is particular to the system or its C library: glibc's unlocked
/// stdio (every stream here belongs to one thread), a plain stat() of a
/// folder, memory for tiles, file names as bytes; with portable forms
/// elsewhere.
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

struct SamplesDeleter
{
    std::size_t alignment = alignof(wxInt16);
    void operator()(wxInt16* samples) const;
};
/// A tile's samples, owned.
using SampleArray = std::unique_ptr<wxInt16[], SamplesDeleter>;
/// Room for `count` tile samples, empty when there is no memory for them.
/// It is aligned for huge pages and, where the system lets a program ask,
/// backed by them: reading a tile into it then takes a few page faults
/// instead of thousands (a 1-arc-second tile loads about ten times
/// faster). Where memory is too short for that alignment, plain room.
SampleArray AllocateSamples(std::size_t count);
/// The memory that AllocateSamples(count) takes when backed by huge pages:
/// what a memory budget counts for such a tile.
std::size_t SamplesRoom(std::size_t count);

/// File names are bytes on this system, whatever the locale says: from now
/// on the toolkit reads them as UTF-8, and any byte that is not UTF-8 as a
/// private character that turns back into that byte, so that every name,
/// typed, listed or chosen, reaches the file system as it came. Called
/// once at start-up, after the toolkit's own.
void UseBytePaths();
/// An argument of the command line as a path, converted as UseBytePaths says.
wxString PathArgument(const char* argument);

/// Threads share a few memory arenas of the C library instead of taking one
/// each: glibc reserves 64 MB of address space an arena, which a process
/// under a memory limit, running a dozen jobs, cannot afford.
void ShareMemoryArenas();
/// Standard input, output or error closed when the program starts: each is
/// opened on /dev/null, so that the first file the program opens does not
/// take its number and receive what is meant for it.
void OpenClosedStandardFiles();

/// Reads `bytes` bytes from `fd` into `buffer`, going on after an
/// interrupted read: true when all came; otherwise false, with `error`
/// the system's error number, or 0 when the file ended early. The one read
/// loop of the program's whole-file reads.
bool ReadFully(int fd, void* buffer, std::size_t bytes, int& error);
/// A path as the file system takes it, converted once by the caller.
std::string FileSystemPath(const wxString& path);
/// True when `path` (from FileSystemPath) names an existing folder; what
/// wxDirExists answers, at a third of the cost.
bool IsFolder(const std::string& path);
}

#endif
