#ifndef KV_POINTS_JOB_H
#define KV_POINTS_JOB_H

#include <cstddef>
#include <functional>
#include <vector>

#include <wx/string.h>

#include "files/OutputTarget.h"
#include "files/Progress.h"
#include "points/PointHeights.h"

/// Heights added to people's own points: the rows of a CSV file or the
/// points of a GPX file, read from a file or the standard input and written
/// whole, with the heights, to another. The window and kestrome-cli run the
/// same job and write the same bytes.
struct PointsJob
{
    enum class Kind
    {
        Csv,   ///< a table of points: an elevation column is added
        Gpx,   ///< waypoints, routes and tracks: <ele> is set
    };

    wxString folder;
    wxString input;    ///< a file, or "-" for the standard input
    wxString output;   ///< a file, or "-" for the standard output
    OutputTarget::Mode outputMode = OutputTarget::Mode::Replacing;
    bool sync = true;   ///< a replacing output waits for the disk
    Kind kind = Kind::Csv;
    /// Between samples: bilinear, the nearest sample, or cubic convolution.
    Interpolation interpolation = Interpolation::Bilinear;
    bool lonLat = false;      ///< CSV without a header: longitude before latitude
    /// CSV: the latitude's and longitude's columns, by a header's name or by
    /// number from 1; empty for the usual names and order.
    wxString latColumn, lonColumn;
    /// GPX: every point's <ele>, not only the missing ones; CSV: every cell
    /// of the table's own elevation column, not only the empty ones.
    bool overwrite = false;
    std::size_t memoryBudget = PointHeights::kDefaultBudget;
    /// The input may be a pipe or a terminal (what `<(command)` or
    /// /dev/stdin names), read as it comes: the command line's choice. The
    /// window reads files only, as it must not wait on a writer.
    bool pipedInput = false;

    /// GPX for a name ending in .gpx (any case), CSV otherwise.
    static Kind KindOf(const wxString& path);
    /// The checks before anything is read: the tile folder exists, the
    /// input is a readable file (or "-"), and the output destroys no input
    /// and cannot hang. Each refusal is reported naming `operation`.
    bool Check(const char* operation) const;
    /// The beginning of a file input read as the run will read it, so that
    /// an input that cannot be read (a header without coordinates, a file
    /// that is no GPX) is reported before anything else is asked; a refusal
    /// is reported naming `operation`. Pipes and the standard input are not
    /// read twice: true for them.
    bool CheckInput(const char* operation) const;
};

/// What a run did, point by point.
struct PointsReport
{
    /// The unreadable lines named one by one; the rest are counted.
    static constexpr std::size_t kUnreadableNamed = 20;
    /// The missing tiles named in the summary; the rest are counted (the
    /// list itself stays whole).
    static constexpr std::size_t kMissingTilesNamed = 20;

    std::size_t points = 0;           ///< points read: rows with coordinates, or GPX points
    std::size_t heights = 0;          ///< points given a height
    std::size_t kept = 0;             ///< points whose height was left as it was
    std::size_t noData = 0;           ///< in a void, or a tile that did not load
    std::size_t inMissingTiles = 0;   ///< in a tile the folder lacks
    std::size_t unreadable = 0;       ///< whose coordinates could not be read
    std::vector<std::size_t> unreadableLines;   ///< their line numbers, the first kUnreadableNamed
    std::vector<wxString> missingTiles;          ///< in the window's order
    /// GPX tracks: the climb and descent of their points' heights before
    /// and after, summed segment by segment, in metres.
    bool hasTrack = false;
    bool heightsBefore = false;   ///< some track point had a height before
    double climbBefore = 0, descentBefore = 0, climbAfter = 0, descentAfter = 0;

    /// Every point that needed a height got one.
    bool Complete() const { return noData == 0 && inMissingTiles == 0 && unreadable == 0; }
    /// The summary, a line each: counts, missing tiles, unreadable lines,
    /// climb and descent.
    std::vector<wxString> Lines(PointsJob::Kind kind) const;
};


enum class PointsOutcome
{
    Done,        ///< written whole; the report says whether every point got a height
    Failed,      ///< reported; the output is not put in place
    Cancelled,   ///< "Cancelled by User" reported; the output is not put in place
};

/// Runs `job` (checked already) into `report`; reports name `operation`.
/// `progress` is told, as the input is read, the bytes read of the input's
/// size (none for a pipe): the run is not done when all is read, but when
/// its output is written; false cancels.
PointsOutcome AddHeights(const PointsJob& job, PointsReport& report, const char* operation,
                         const ProgressCallback& progress = ProgressCallback());

#endif
