#ifndef KV_CONTOUR_SHAPEFILE_H
#define KV_CONTOUR_SHAPEFILE_H

#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "tiles/Contours.h"

/// Contour lines as an ESRI Shapefile, through shapelib: NAME.shp and .shx
/// (polylines in longitude and latitude), .dbf (`elevation`, a number, and
/// `index`, 1 for an index line and 0 for the others: GIS read a dBase
/// logical as text), .prj (WGS 84) and .cpg (UTF-8). The files are
/// written under hidden names beside their targets and take the targets'
/// names only when all are whole; a target's stale spatial indexes (.qix,
/// .sbn, .sbx) are removed then, as they would no longer match.
class ContourShapefile
{
public:
    ContourShapefile();
    ~ContourShapefile();
    ContourShapefile(const ContourShapefile&) = delete;
    ContourShapefile& operator=(const ContourShapefile&) = delete;

    /// Starts `path` (NAME.shp); false, reported naming `operation`, when
    /// its files cannot be made. `sync`: the files reach the disk before
    /// they take their names.
    bool Open(const wxString& path, bool sync, const char* operation);
    void Line(const ContourLine& line);
    /// A write has failed (said by Finish).
    bool Failed() const { return !m_trouble.empty(); }
    /// Ends the files: kept, they take their names (false, reported, when
    /// a write failed); abandoned, they are removed.
    bool Finish(bool keep);

private:
    void Abandon();
    struct Handles;             ///< shapelib's, open while writing
    std::unique_ptr<Handles> m_files;
    wxString m_path;            ///< the target, as reported
    std::string m_base;         ///< the target, without .shp
    std::string m_temporary;    ///< the hidden name written, without its ending
    const char* m_operation = "";
    bool m_sync = true;
    int m_shapes = 0;
    std::string m_trouble;      ///< the first failure met while writing
    std::vector<double> m_x, m_y;
};

#endif
