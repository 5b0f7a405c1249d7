#include "FaultInjection.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

namespace
{
std::atomic<bool> g_shortenNextRead{false};
std::atomic<int> g_endOfFileFd{-1};
std::atomic<bool> g_failNextClose{false};
}

void Fault::ShortenNextRead() { g_shortenNextRead = true; }
void Fault::FailNextClose() { g_failNextClose = true; }
void Fault::Reset()
{
    g_shortenNextRead = false;
    g_endOfFileFd = -1;
    g_failNextClose = false;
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
    const int result = real(stream);
    bool expected = true;
    if (g_failNextClose.compare_exchange_strong(expected, false))
    {
        errno = EIO;
        return EOF;
    }
    return result;
}
