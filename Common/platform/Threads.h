#ifndef KV_THREADS_H
#define KV_THREADS_H

#include <functional>
#include <system_error>
#include <thread>
#include <vector>

/// The one way the program starts its pools of threads (the tile jobs, the
/// DEFLATE inflaters, the COG compressors).
namespace Threads
{
/// Starts up to `count` threads, the k-th running work(firstSlot + k); a
/// thread the system will not give (no memory, a limit) is left out, and
/// so are those after it: the work goes to the threads there are. The
/// caller joins the threads returned.
inline std::vector<std::thread> Start(unsigned count, const std::function<void(unsigned slot)>& work,
                                      unsigned firstSlot = 1)
{
    std::vector<std::thread> started;
    for (unsigned k = 0; k < count; ++k)
    {
        try
        {
            started.emplace_back(work, firstSlot + k);
        }
        catch (const std::system_error&)
        {
            break;
        }
    }
    return started;
}

/// Joins every thread of `threads`.
inline void Join(std::vector<std::thread>& threads)
{
    for (std::thread& t : threads)
        t.join();
    threads.clear();
}
}

#endif
