// Faults of the C library on demand, for the core tests.
#include "FaultInjection.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Definitions of open, read, fclose and the nothrow array new stand in front of the library's, and
// pass calls on unless a flag here says otherwise. The Fault functions set these flags. Faults of
// read, fclose and the open hook are used up by the call they strike, while those for large
// allocations and unnamed files last until Reset. A test therefore arms a fault just before the
// code it examines, and calls Reset if the fault may not have struck.
std::atomic<bool> g_shortenNextRead{false};
std::atomic<int> g_endOfFileFd{-1};
std::atomic<bool> g_failNextClose{false};
std::function<void()> g_beforeNextOpen;
std::atomic<bool> g_failLargeAllocations{false};
std::atomic<bool> g_noUnnamedFiles{false};
}

void Fault::NoUnnamedFiles() { g_noUnnamedFiles = true; }

void Fault::FailLargeAllocations() { g_failLargeAllocations = true; }

void Fault::BeforeNextOpen(std::function<void()> change) { g_beforeNextOpen = std::move(change); }

void Fault::ShortenNextRead() { g_shortenNextRead = true; }
void Fault::FailNextClose() { g_failNextClose = true; }
void Fault::Reset()
{
    g_shortenNextRead = false;
    g_endOfFileFd = -1;
    g_failNextClose = false;
    g_beforeNextOpen = nullptr;
    g_failLargeAllocations = false;
    g_noUnnamedFiles = false;
}

namespace
{
// The limit is 1048576 bytes: a request of 1048575 still goes through.
bool FailThisAllocation(std::size_t size)
{
    return size >= (1u << 20) && g_failLargeAllocations;
}
}

// The library's own throwing forms do the allocating, so that what these
// give is what the matching delete[] takes back.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (FailThisAllocation(size))
        return nullptr;
    try
    {
        return ::operator new[](size);
    }
    catch (...)
    {
        return nullptr;
    }
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    if (FailThisAllocation(size))
        return nullptr;
    try
    {
        return ::operator new[](size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

extern "C" int open(const char* path, int flags, ...)
{
    using Fn = int (*)(const char*, int, ...);
    // RTLD_NEXT looks past this definition; a plain lookup could find it again and recurse.
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "open"));
    mode_t mode = 0;
    if (flags & O_CREAT)
    {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (g_beforeNextOpen)
    {
        // The hook is taken out before it runs, so a change that itself opens files does not start
        // it again.
        const auto change = std::move(g_beforeNextOpen);
        g_beforeNextOpen = nullptr;
        change();
    }
    // O_TMPFILE contains the O_DIRECTORY bit, so the whole mask is compared; testing for a nonzero
    // result would also fail ordinary directory opens.
    if (g_noUnnamedFiles && (flags & O_TMPFILE) == O_TMPFILE)
    {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real(path, flags, mode);
}

extern "C" ssize_t read(int fd, void* buffer, size_t count)
{
    using Fn = ssize_t (*)(int, void*, size_t);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "read"));
    if (g_endOfFileFd == fd)
    {
        g_endOfFileFd = -1;
        return 0;
    }
    bool expected = true;
    // A one-byte read cannot be shortened without looking like the end of the file, so it leaves
    // the fault armed. A read of 4096 asks for 4095, and the next on that descriptor returns 0.
    if (count > 1 && g_shortenNextRead.compare_exchange_strong(expected, false))
    {
        const ssize_t n = real(fd, buffer, count - 1);
        g_endOfFileFd = fd;
        return n;
    }
    return real(fd, buffer, count);
}

extern "C" int fclose(FILE* stream)
{
    using Fn = int (*)(FILE*);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "fclose"));
    // The stream is really closed first, so nothing leaks, and errno is set afterwards so that the
    // real call cannot overwrite it.
    const int result = real(stream);
    bool expected = true;
    if (g_failNextClose.compare_exchange_strong(expected, false))
    {
        errno = EIO;
        return EOF;
    }
    return result;
}
