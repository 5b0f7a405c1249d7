#ifndef KV_TRACK_CLIMB_H
#define KV_TRACK_CLIMB_H

#include <algorithm>

/// Climb and descent along a sequence of heights: every rise between two
/// heights in a row counts to the climb, every fall to the descent, with
/// no smoothing, so that the figures are the same wherever they are told
/// (a GPX file's summary, a profile's).
struct TrackClimb
{
    bool started = false;
    double last = 0;

    /// The next height of the sequence, added to `climb` and `descent`.
    void Add(double height, double& climb, double& descent)
    {
        if (started)
        {
            climb += std::max(0.0, height - last);
            descent += std::max(0.0, last - height);
        }
        started = true;
        last = height;
    }
};

#endif
