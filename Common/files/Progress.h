#ifndef KV_PROGRESS_H
#define KV_PROGRESS_H

#include <cstddef>
#include <functional>

/// Where a long piece of work is, for a progress bar, line or dialog. Every
/// long job of the core (exports, heights at points and along tracks,
/// previews and their pictures, fetches) tells its progress in this shape.
struct Progress
{
    double done = 0;    ///< work done, in the job's own unit (rows, input bytes, bytes received)
    double total = 0;   ///< all of it in that unit (a fetch's is an estimate); 0: not known
    std::size_t tilesDone = 0, tilesTotal = 0;   ///< a job over tiles (a fetch): tiles finished, and all
    double rate = 0;    ///< units a second lately, where the job measures it

    /// `done` of `total`.
    static Progress Of(double done, double total)
    {
        Progress p;
        p.done = done;
        p.total = total;
        return p;
    }
    /// `done` as a whole percentage of `total`, 0 to 100 (0 while the total
    /// is not known).
    int Percent() const
    {
        if (!(total > 0) || !(done > 0))
            return 0;
        return done >= total ? 100 : static_cast<int>(100 * done / total);
    }
};

/// Told of a job's progress as it goes on (asked with an empty Progress
/// where the job cannot say how far it is); answering false stops the job.
using ProgressCallback = std::function<bool(const Progress&)>;

#endif
