#ifndef KV_CONTOUR_OSM_H
#define KV_CONTOUR_OSM_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "tiles/Contours.h"

/// Contour lines as OpenStreetMap data, through libosmium: `.osm.pbf` (the
/// binary format) or `.osm` (XML), with the tags that map-making toolchains
/// for GPS devices read: contour=elevation, ele=METRES and contour_ext=
/// elevation_major (index lines), elevation_medium (the levels half way
/// between two index lines, when --index is even) or elevation_minor.
/// Every point is a node of its own (a closed ring's last point is its
/// first node again); ids are negative, as for data that is not from the
/// OSM database; a line of more points is split into ways of at most 1,999
/// nodes that share their ends. The nodes come first, all of them, then the
/// ways, as OSM files are ordered: a way is kept meanwhile as where its
/// nodes start and how many there are, a few bytes a line. The file is
/// written under a hidden name and takes its own once whole.
class ContourOsm
{
public:
    ContourOsm();
    ~ContourOsm();
    ContourOsm(const ContourOsm&) = delete;
    ContourOsm& operator=(const ContourOsm&) = delete;

    /// Starts `path`, as PBF or XML (its ending says which); false,
    /// reported naming `operation`, when it cannot be made.
    bool Open(const wxString& path, bool sync, const char* operation, const ContourLevels& levels);
    void Line(const ContourLine& line);
    bool Failed() const { return !m_trouble.empty(); }
    /// Ends the file: kept, the ways are written and it takes its name
    /// (false, reported, when a write failed); abandoned, it is removed.
    bool Finish(bool keep);

    /// The most nodes in a way.
    static constexpr int kWayNodes = 1999;

private:
    void Flush();
    void Abandon();
    struct Output;
    std::unique_ptr<Output> m_out;
    // A line, once its nodes are written: its first node's id, how many
    // nodes it has, and its level.
    struct Way
    {
        std::int64_t first;
        std::uint32_t nodes;
        bool closed;
        long k;
        double elevation;
    };
    std::vector<Way> m_ways;
    std::int64_t m_nextNode = -1;
    ContourLevels m_levels;
    wxString m_path;
    std::string m_target, m_temporary;
    const char* m_operation = "";
    std::string m_trouble;
};

#endif
