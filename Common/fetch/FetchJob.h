#ifndef KV_FETCH_JOB_H
#define KV_FETCH_JOB_H

#include <string>

#include <wx/string.h>

#include "fetch/TileFetch.h"
#include "tiles/GridGeometry.h"

/// A fetch as the command line and the window both run it, as an export is
/// run by RunExport: the plan of the tiles that a grid needs from a source
/// and its folder lacks, then the transfers, each tile checked before it
/// takes its name, and the report. The front ends show its progress and its
/// report's lines, and nothing else of it.
struct FetchJob
{
    wxString folder;
    GridGeometry grid;
    FetchSource source = FetchSource::Copernicus30;
    /// An address asked instead of the source's own; empty: the
    /// environment's KESTROME_MIRROR, or the source's own.
    std::string mirror;
    /// Ask again for the tiles remembered as absent at that address.
    bool recheck = false;
    /// Transfers at once.
    int jobs = 4;
    /// What the requests say the program is ("Kestrome/1.4").
    std::string userAgent = "Kestrome";

    /// The mirror, if any, is an http or https address; false, with
    /// `problem`, if not.
    bool CheckMirror(std::string& problem) const;
    /// The tiles to fetch. False, with `problem`, for a mirror that is not
    /// an http or https address.
    bool Plan(FetchPlan& plan, std::string& problem) const;
    /// Fetches the plan's tiles. False, with `problem` and nothing fetched,
    /// when the folder's disk has no room for them; otherwise the report
    /// (cancelled when `progress` said so).
    bool Run(const FetchPlan& plan, const ProgressCallback& progress, FetchReport& report,
             std::string& problem) const;
};

#endif
