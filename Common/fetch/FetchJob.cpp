// A fetch from its plan to its report, for both front ends.
#include "fetch/FetchJob.h"

// Settles which address a fetch uses, plans the tiles and transfers them. Plan and CheckMirror
// both go through FetchBase, so they accept the same mirrors; Run takes a finished plan.
bool FetchJob::CheckMirror(std::string& problem) const
{
    std::string base;
    bool mirrored = false;
    return FetchBase(source, mirror, base, mirrored, problem);
}

bool FetchJob::Plan(FetchPlan& plan, std::string& problem) const
{
    std::string base;
    bool mirrored = false;
    if (!FetchBase(source, mirror, base, mirrored, problem))
        return false;
    plan = PlanFetch(folder, grid, source, base, mirrored, recheck);
    return true;
}

bool FetchJob::Run(const FetchPlan& plan, const ProgressCallback& progress, FetchReport& report,
                   std::string& problem) const
{
    // Checked before a fetcher exists, so on failure `report` is left as it was.
    if (!CheckSpace(plan, problem))
        return false;
    TileFetcher::Options options;
    options.jobs = jobs;
    options.userAgent = userAgent;
    TileFetcher fetcher(options);
    report = fetcher.Run(plan, progress);
    return true;
}
