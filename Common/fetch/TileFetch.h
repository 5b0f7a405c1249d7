#ifndef KV_TILE_FETCH_H
#define KV_TILE_FETCH_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "fetch/CurlLibrary.h"
#include "fetch/FetchSources.h"
#include "files/Progress.h"

struct GridGeometry;

/// One tile to fetch: its cell, the name it is kept as, and its address.
struct FetchTile
{
    int south = 0, west = 0;
    wxString fileName;
    std::string url;
    double estimatedBytes = 0;
};

/// What a fetch will do, worked out before anything is asked of the
/// network: the tiles a grid needs from a source that the folder lacks.
class AbsentTiles;

struct FetchPlan
{
    FetchSource source = FetchSource::Copernicus30;
    /// The address that the layout's paths are below: the source's own, or
    /// a mirror's.
    std::string base;
    bool mirrored = false;
    wxString folder;
    /// The tiles to ask for, south to north and west to east.
    std::vector<FetchTile> tiles;
    /// Tiles that an earlier fetch from the same place found absent there,
    /// not asked again (unless rechecking).
    std::vector<FetchTile> knownAbsent;
    /// Tiles whose name a file in the folder has already, which the tile
    /// set cannot read: never replaced.
    std::vector<FetchTile> inTheWay;
    /// The tiles known absent as the plan read them: the run that follows
    /// takes them from here, not from the disk again.
    std::shared_ptr<AbsentTiles> absent;

    double EstimatedBytes() const;
};

/// The base address that a fetch from `source` uses: `mirror` when given,
/// else the environment's KESTROME_MIRROR, else the source's own. False,
/// with `why`, for a mirror that is not an http or https address.
bool FetchBase(FetchSource source, const std::string& mirror, std::string& base, bool& mirrored, std::string& why);

/// The tiles that `grid` needs from `source` and `folder` lacks (the
/// missing-tile list's edge rule, in that product's tiles), less those
/// known to be absent at that place unless `recheck`.
FetchPlan PlanFetch(const wxString& folder, const GridGeometry& grid, FetchSource source, const std::string& base,
                    bool mirrored, bool recheck);

/// "Download the 4 missing tiles from Copernicus GLO-30 (30 m) (about 100 MB)?"
wxString DownloadQuestion(const FetchPlan& plan);

/// The tiles that a source answered it has not got, remembered in a small
/// hidden file in the folder per source and base address, so that a later
/// fetch from the same place does not ask again.
class AbsentTiles
{
public:
    /// The file's name in the folder.
    static constexpr const char* kFileName = ".absent-tiles.kestrome";
    explicit AbsentTiles(const wxString& folder);
    bool Has(FetchSource source, const std::string& base, const wxString& fileName) const;
    void Add(FetchSource source, const std::string& base, const wxString& fileName);
    /// Whether a mirror has given a tile of `source` at `base`, in this run
    /// or one before: then its 404s mean "no tile here".
    bool HasGiven(FetchSource source, const std::string& base) const;
    /// Notes that it has.
    void Given(FetchSource source, const std::string& base);
    /// Forgets a tile (fetched after all).
    void Remove(FetchSource source, const std::string& base, const wxString& fileName);
    /// Writes the file anew when something changed (under a temporary name,
    /// then renamed); false, with `why`, when it cannot be.
    bool Save(std::string& why);

private:
    static std::string Key(FetchSource source, const std::string& base, const wxString& fileName);
    std::string m_path;
    std::vector<std::string> m_lines;
    bool m_changed = false;
};

/// How a fetch went, tile by tile.
struct FetchReport
{
    struct Named
    {
        wxString fileName;
        std::string why;
    };
    std::vector<wxString> fetched;
    double fetchedBytes = 0;       ///< of the tiles fetched
    double receivedBytes = 0;      ///< over the network, this run
    std::vector<Named> absent;     ///< answered as not at the source
    std::vector<Named> failed;
    std::size_t knownAbsent = 0;   ///< not asked: known absent
    double seconds = 0;
    bool cancelled = false;
    /// The host could not be reached at all: one reason for every tile not fetched.
    std::string unreachable;
    /// Every tile asked of a mirror that has never given one answered 404:
    /// its path is likely wrong, and nothing was remembered as absent.
    std::string wrongMirror;

    /// Every tile present, fetched or known absent.
    bool Complete() const { return failed.empty() && unreachable.empty() && wrongMirror.empty() && !cancelled; }
    /// A line of the summary, and whether it tells of trouble (a failure,
    /// an unreachable host, a stop), which is said even when the rest is not.
    struct Line
    {
        std::string text;
        bool trouble = false;
    };
    /// The summary: what was fetched, what is absent, what failed and why.
    std::vector<Line> Lines(const FetchPlan& plan) const;
};

/// "3/10 tiles, 45.2 MB of about 130.0 MB, 5.1 MB/s": a fetch's progress,
/// whose `done` is the bytes received, `total` the bytes expected (an
/// estimate, corrected as sizes become known), `rate` bytes a second lately.
std::string ProgressText(const Progress& progress);
/// "41.2 MB": a byte count in units of 1000.
std::string Megabytes(double bytes);

/// Fetches a plan's tiles with libcurl, several at once. Each body goes to a
/// hidden file in the folder (resumed with a Range request when a run left
/// one), is checked as the tile it should be, and only then is renamed to
/// the tile's name.
class TileFetcher
{
public:
    struct Options
    {
        int jobs = 4;
        int tries = 3;
        long connectTimeoutSeconds = 20;
        /// A transfer that receives nothing for this long is given up (and tried again).
        long stallSeconds = 30;
        /// The wait before the second try; doubled before each later one.
        long backoffMilliseconds = 1000;
        /// What the requests say the program is ("Kestrome/1.4").
        std::string userAgent = "Kestrome";
    };
    /// `progress` is told at least every tenth of a second; returning false
    /// cancels: the transfers stop, their hidden files stay for the next run.

    explicit TileFetcher(Options options);
    FetchReport Run(const FetchPlan& plan, const ProgressCallback& progress);

    /// The name of the hidden file that a tile's body is written to.
    static wxString PartialName(const wxString& fileName);
    /// Whether the file at `path` is the tile `tile` of `source` should be:
    /// a whole gzip of one .hgt tile's size, or a GeoTIFF of the cell
    /// whose every block decodes. False, with a sentence, otherwise.
    static bool Verify(FetchSource source, const FetchTile& tile, const std::string& path, std::string& why);

private:
    Options m_options;
};

/// Limits transfer `e` to http and https addresses, its redirects too: with
/// the string options where libcurl has them (7.85 and later), else the
/// bit masks. False when neither can be set: then nothing may be fetched.
bool OnlyWebAddresses(const CurlLibrary& curl, CURL* e);

/// The free bytes of the file system that holds `folder`; negative when it
/// cannot be told.
double FreeBytes(const wxString& folder);
/// Whether the plan's folder has room for its tiles; if not, the sentence
/// that says so ("Not enough space in ...: the tiles need about ..."), for
/// the window and the command line alike.
bool CheckSpace(const FetchPlan& plan, std::string& why);

#endif
