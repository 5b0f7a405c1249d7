#ifndef KV_CONTOUR_GEOPACKAGE_H
#define KV_CONTOUR_GEOPACKAGE_H

#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "tiles/Contours.h"

/// Contour lines as an OGC GeoPackage, through SQLite: one feature table,
/// `contours` (a LINESTRING `geom` in WGS 84, `elevation` and `index`), in
/// gpkg_contents with its extent, and its R-tree spatial index (with the
/// triggers that keep it when the table is edited). The file is written
/// under a hidden name beside its target and takes the target's name once
/// whole.
class ContourGeoPackage
{
public:
    ContourGeoPackage();
    ~ContourGeoPackage();
    ContourGeoPackage(const ContourGeoPackage&) = delete;
    ContourGeoPackage& operator=(const ContourGeoPackage&) = delete;

    /// Starts `path`; false, reported naming `operation`, when it cannot be made.
    bool Open(const wxString& path, bool sync, const char* operation);
    void Line(const ContourLine& line);
    bool Failed() const { return !m_trouble.empty(); }
    /// Ends the file: kept, it takes its name (false, reported, when a
    /// write failed); abandoned, it is removed.
    bool Finish(bool keep);

private:
    bool Exec(const char* sql);
    void Abandon();
    struct Database;
    std::unique_ptr<Database> m_db;
    wxString m_path;
    std::string m_target, m_temporary;
    const char* m_operation = "";
    bool m_sync = true;
    std::string m_trouble;
    std::vector<unsigned char> m_blob;
    double m_west = 0, m_east = 0, m_south = 0, m_north = 0;
    bool m_any = false;
};

#endif
