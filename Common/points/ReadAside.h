#ifndef KV_READ_ASIDE_H
#define KV_READ_ASIDE_H

#include <cstddef>
#include <future>
#include <system_error>

/// The readers of points parse a chunk of input while the chunk before is
/// looked up and written: chunks of at least this many bytes are parsed on
/// a second thread, smaller ones on the caller's (a thread costs more than
/// it saves on a few records).
constexpr std::size_t kReadAsideChunk = std::size_t(64) << 10;

/// Runs `work` on a second thread for a chunk of `bytes`, or on the
/// caller's when its result is asked for: for a small chunk, or when no
/// thread can be had.
template <class Work>
auto ReadAside(std::size_t bytes, Work work) -> std::future<decltype(work())>
{
    try
    {
        return std::async(bytes >= kReadAsideChunk ? std::launch::async : std::launch::deferred, work);
    }
    catch (const std::system_error&)
    {
        return std::async(std::launch::deferred, work);
    }
}

#endif
