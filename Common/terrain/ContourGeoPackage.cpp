/*
 * Writes contour lines into an SQLite database laid out as a GeoPackage. Open makes the tables
 * under a temporary name and leaves one transaction open, Line adds a row and its index entry for
 * each line inside it, and Finish commits, closes and renames. The first error text goes into
 * m_trouble, which all the steps share: once it is set, later lines are dropped and Finish reports
 * it and removes the file. The extent grows line by line and is written at the end, so Finish has
 * to come last.
 */
#include "terrain/ContourGeoPackage.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include "files/OutputTarget.h"
#include "files/kvLog.h"
#include "platform/kvPlatform.h"

namespace
{
// The schema ends inside the transaction that BEGIN starts, and Finish commits it. With the
// journal off there is no rollback, so a failed write leaves a file that can only be thrown away,
// which is why the work is done under a temporary name. The contours row of gpkg_contents is
// absent here because its extent isn't known yet; SQLite accepts the gpkg_geometry_columns row
// that refers to it, as it doesn't check foreign keys unless told to.
const char kSchema[] =
    "PRAGMA application_id = 1196444487;"   // 'GPKG'
    "PRAGMA user_version = 10300;"
    "PRAGMA journal_mode = OFF;"
    "PRAGMA synchronous = OFF;"
    "PRAGMA locking_mode = EXCLUSIVE;"
    "PRAGMA cache_size = -65536;"   // 64 MB: the R-tree's pages stay in memory
    "BEGIN;"
    "CREATE TABLE gpkg_spatial_ref_sys (srs_name TEXT NOT NULL, srs_id INTEGER PRIMARY KEY, organization TEXT "
    "NOT NULL, organization_coordsys_id INTEGER NOT NULL, definition TEXT NOT NULL, description TEXT);"
    "INSERT INTO gpkg_spatial_ref_sys VALUES ('Undefined cartesian SRS', -1, 'NONE', -1, 'undefined', "
    "'undefined cartesian coordinate reference system');"
    "INSERT INTO gpkg_spatial_ref_sys VALUES ('Undefined geographic SRS', 0, 'NONE', 0, 'undefined', "
    "'undefined geographic coordinate reference system');"
    "INSERT INTO gpkg_spatial_ref_sys VALUES ('WGS 84 geodetic', 4326, 'EPSG', 4326, 'GEOGCS[\"WGS 84\","
    "DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563,AUTHORITY[\"EPSG\",\"7030\"]],"
    "AUTHORITY[\"EPSG\",\"6326\"]],PRIMEM[\"Greenwich\",0,AUTHORITY[\"EPSG\",\"8901\"]],UNIT[\"degree\","
    "0.0174532925199433,AUTHORITY[\"EPSG\",\"9122\"]],AXIS[\"Latitude\",NORTH],AXIS[\"Longitude\",EAST],"
    "AUTHORITY[\"EPSG\",\"4326\"]]', 'longitude/latitude coordinates in decimal degrees on the WGS 84 spheroid');"
    "CREATE TABLE gpkg_contents (table_name TEXT NOT NULL PRIMARY KEY, data_type TEXT NOT NULL, identifier TEXT "
    "UNIQUE, description TEXT DEFAULT '', last_change DATETIME NOT NULL DEFAULT "
    "(strftime('%Y-%m-%dT%H:%M:%fZ','now')), min_x DOUBLE, min_y DOUBLE, max_x DOUBLE, max_y DOUBLE, srs_id "
    "INTEGER, CONSTRAINT fk_gc_r_srs_id FOREIGN KEY (srs_id) REFERENCES gpkg_spatial_ref_sys(srs_id));"
    "CREATE TABLE gpkg_geometry_columns (table_name TEXT NOT NULL, column_name TEXT NOT NULL, geometry_type_name "
    "TEXT NOT NULL, srs_id INTEGER NOT NULL, z TINYINT NOT NULL, m TINYINT NOT NULL, CONSTRAINT pk_geom_cols "
    "PRIMARY KEY (table_name, column_name), CONSTRAINT fk_gc_tn FOREIGN KEY (table_name) REFERENCES "
    "gpkg_contents(table_name), CONSTRAINT fk_gc_srs FOREIGN KEY (srs_id) REFERENCES "
    "gpkg_spatial_ref_sys (srs_id));"
    "CREATE TABLE gpkg_extensions (table_name TEXT, column_name TEXT, extension_name TEXT NOT NULL, definition "
    "TEXT NOT NULL, scope TEXT NOT NULL, CONSTRAINT ge_tce UNIQUE (table_name, column_name, extension_name));"
    "CREATE TABLE contours (fid INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, geom LINESTRING, elevation REAL, "
    "\"index\" BOOLEAN);"
    "INSERT INTO gpkg_geometry_columns VALUES ('contours', 'geom', 'LINESTRING', 4326, 0, 0);"
    "CREATE VIRTUAL TABLE rtree_contours_geom USING rtree(id, minx, maxx, miny, maxy);"
    "INSERT INTO gpkg_extensions VALUES ('contours', 'geom', 'gpkg_rtree_index', "
    "'http://www.geopackage.org/spec120/#extension_rtree', 'write-only');";

// The R-tree's triggers, made once the lines are in (each line's entry was
// put in as it came): they keep the index when the table is edited later.
const char kTriggers[] =
    "CREATE TRIGGER rtree_contours_geom_insert AFTER INSERT ON contours WHEN (new.geom NOT NULL AND NOT "
    "ST_IsEmpty(NEW.geom)) BEGIN INSERT OR REPLACE INTO rtree_contours_geom VALUES (NEW.fid, ST_MinX(NEW.geom), "
    "ST_MaxX(NEW.geom), ST_MinY(NEW.geom), ST_MaxY(NEW.geom)); END;"
    "CREATE TRIGGER rtree_contours_geom_update1 AFTER UPDATE OF geom ON contours WHEN OLD.fid = NEW.fid AND "
    "(NEW.geom NOTNULL AND NOT ST_IsEmpty(NEW.geom)) BEGIN INSERT OR REPLACE INTO rtree_contours_geom VALUES "
    "(NEW.fid, ST_MinX(NEW.geom), ST_MaxX(NEW.geom), ST_MinY(NEW.geom), ST_MaxY(NEW.geom)); END;"
    "CREATE TRIGGER rtree_contours_geom_update2 AFTER UPDATE OF geom ON contours WHEN OLD.fid = NEW.fid AND "
    "(NEW.geom ISNULL OR ST_IsEmpty(NEW.geom)) BEGIN DELETE FROM rtree_contours_geom WHERE id = OLD.fid; END;"
    "CREATE TRIGGER rtree_contours_geom_update3 AFTER UPDATE ON contours WHEN OLD.fid != NEW.fid AND (NEW.geom "
    "NOTNULL AND NOT ST_IsEmpty(NEW.geom)) BEGIN DELETE FROM rtree_contours_geom WHERE id = OLD.fid; INSERT OR "
    "REPLACE INTO rtree_contours_geom VALUES (NEW.fid, ST_MinX(NEW.geom), ST_MaxX(NEW.geom), ST_MinY(NEW.geom), "
    "ST_MaxY(NEW.geom)); END;"
    "CREATE TRIGGER rtree_contours_geom_update4 AFTER UPDATE ON contours WHEN OLD.fid != NEW.fid AND (NEW.geom "
    "ISNULL OR ST_IsEmpty(NEW.geom)) BEGIN DELETE FROM rtree_contours_geom WHERE id IN (OLD.fid, NEW.fid); END;"
    "CREATE TRIGGER rtree_contours_geom_delete AFTER DELETE ON contours WHEN old.geom NOT NULL BEGIN DELETE FROM "
    "rtree_contours_geom WHERE id = OLD.fid; END;";

void Put32(std::vector<unsigned char>& out, std::uint32_t v)
{
    // Least significant byte first, whatever the machine's own order: 4326 is 0x10E6 and goes out
    // as E6 10 00 00.
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<unsigned char>(v >> (8 * k)));
}

void PutDouble(std::vector<unsigned char>& out, double v)
{
    std::uint64_t bits;
    // Copied into an integer of the same size, so that shifts can take the bytes out in a fixed
    // order.
    std::memcpy(&bits, &v, 8);
    for (int k = 0; k < 8; ++k)
        out.push_back(static_cast<unsigned char>(bits >> (8 * k)));
}
}

struct ContourGeoPackage::Database
{
    sqlite3* db = nullptr;
    sqlite3_stmt* feature = nullptr;
    sqlite3_stmt* rtree = nullptr;
    ~Database()
    {
        // SQLite refuses to close a connection that still has statements, so they go first.
        // Finalizing a null statement does nothing, which covers an Open that stopped half way.
        sqlite3_finalize(feature);
        sqlite3_finalize(rtree);
        if (db)
            sqlite3_close(db);
    }
};

ContourGeoPackage::ContourGeoPackage() = default;

ContourGeoPackage::~ContourGeoPackage()
{
    // An object destroyed before a successful Finish leaves no temporary file behind.
    Abandon();
}

bool ContourGeoPackage::Exec(const char* sql)
{
    char* error = nullptr;
    // The text may hold several statements; sqlite3_exec stops at the first that fails. Only the
    // first trouble is kept, since later errors tend to follow from it. The message is SQLite's
    // memory and has to go back through sqlite3_free, which accepts null.
    if (sqlite3_exec(m_db->db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    if (m_trouble.empty())
        m_trouble = error ? error : "SQLite failed";
    sqlite3_free(error);
    return false;
}

bool ContourGeoPackage::Open(const wxString& path, bool sync, const char* operation)
{
    m_path = path;
    m_sync = sync;
    m_operation = operation;
    m_target = kvPlatform::FileSystemPath(path);
    m_temporary = OutputTarget::HiddenBeside(m_target);
    // Whatever already has the temporary name is removed before opening: SQLite would otherwise
    // open it as an existing database, and the schema's CREATE TABLE statements could meet tables
    // that are there already.
    m_db = std::make_unique<Database>();
    ::unlink(m_temporary.c_str());
    // NOMUTEX leaves the locking to the caller: the connection may pass from one thread to
    // another, but two must never use it at once.
    const bool opened = sqlite3_open_v2(m_temporary.c_str(), &m_db->db,
                                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                        nullptr) == SQLITE_OK;
    if (!opened)
        m_trouble = m_db->db ? sqlite3_errmsg(m_db->db) : "SQLite cannot open it";
    // The order matters: the two inserts can only be prepared once the schema has made their
    // tables. The first step that fails skips the rest and leads to the clean-up below.
    if (!opened || !Exec(kSchema) ||
        sqlite3_prepare_v2(m_db->db, "INSERT INTO contours (geom, elevation, \"index\") VALUES (?, ?, ?)", -1,
                           &m_db->feature, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(m_db->db, "INSERT INTO rtree_contours_geom VALUES (?, ?, ?, ?, ?)", -1, &m_db->rtree,
                           nullptr) != SQLITE_OK)
    {
        if (m_trouble.empty())
            m_trouble = sqlite3_errmsg(m_db->db);
        const wxString why = wxString::FromUTF8(m_trouble);
        Abandon();
        KV_LOG_ERROR(m_operation)("Error: Cannot write %s: %s", m_path, why);
        return false;
    }
    return true;
}

void ContourGeoPackage::Line(const ContourLine& line)
{
    if (!m_db || !m_trouble.empty())
        return;
    // The box starts from the first point, so a line must have at least one.
    double west = line.points[0].first, east = west, south = line.points[0].second, north = south;
    for (const auto& p : line.points)
    {
        west = std::min(west, p.first);
        east = std::max(east, p.first);
        south = std::min(south, p.second);
        north = std::max(north, p.second);
    }
    // The first line sets the extent outright. Widening the initial zeros instead would pull the
    // point 0, 0 into it: lines between 7 and 8 degrees east would get a west edge of 0.
    if (!m_any)
    {
        m_west = west, m_east = east, m_south = south, m_north = north;
        m_any = true;
    }
    m_west = std::min(m_west, west), m_east = std::max(m_east, east);
    m_south = std::min(m_south, south), m_north = std::max(m_north, north);
    // A GeoPackage geometry: its header (little-endian, an x-y envelope,
    // WGS 84), then the line as well-known binary.
    m_blob.clear();
    // The flags byte 3 is 1 for little-endian plus 1 << 1 for an envelope of kind 1, west, east,
    // south, north. With the SRS id and four doubles the header takes 40 bytes; the line adds 9
    // and 16 for each point, so two points make 81 bytes.
    for (const unsigned char c : {'G', 'P', '\0', '\x03'})
        m_blob.push_back(c);
    Put32(m_blob, 4326);
    for (double v : {west, east, south, north})
        PutDouble(m_blob, v);
    // Well-known binary begins with its own byte-order mark, 1 for little-endian, then type 2, a
    // LineString, then the number of points.
    m_blob.push_back(1);
    Put32(m_blob, 2);
    Put32(m_blob, static_cast<std::uint32_t>(line.points.size()));
    for (const auto& p : line.points)
    {
        PutDouble(m_blob, p.first);
        PutDouble(m_blob, p.second);
    }
    sqlite3_stmt* f = m_db->feature;
    // SQLITE_STATIC means SQLite keeps the pointer and makes no copy, so m_blob must not change
    // until the statement has been stepped and reset below.
    sqlite3_bind_blob(f, 1, m_blob.data(), static_cast<int>(m_blob.size()), SQLITE_STATIC);
    sqlite3_bind_double(f, 2, line.elevation);
    sqlite3_bind_int(f, 3, line.index ? 1 : 0);
    const bool inserted = sqlite3_step(f) == SQLITE_DONE;
    sqlite3_reset(f);
    sqlite3_stmt* r = m_db->rtree;
    // The new row's fid, which ties the index entry to its line. It has to be read before the
    // R-tree insert is stepped.
    sqlite3_bind_int64(r, 1, sqlite3_last_insert_rowid(m_db->db));
    sqlite3_bind_double(r, 2, west);
    sqlite3_bind_double(r, 3, east);
    sqlite3_bind_double(r, 4, south);
    sqlite3_bind_double(r, 5, north);
    // The index entry is stepped only if the row went in; otherwise the id bound above would be an
    // earlier line's.
    const bool indexed = inserted && sqlite3_step(r) == SQLITE_DONE;
    sqlite3_reset(r);
    if (!indexed && m_trouble.empty())
        m_trouble = sqlite3_errmsg(m_db->db);
}

bool ContourGeoPackage::Finish(bool keep)
{
    if (!m_db)
        return false;
    // Only a cancel without trouble ends quietly here. After a failed write the code goes on, so
    // the failure is reported even if the file is no longer wanted.
    if (!keep && m_trouble.empty())
    {
        Abandon();   // a cancel: nothing to say here
        return false;
    }
    if (m_trouble.empty())
    {
        char contents[512];
        // Seventeen significant digits bring back the same double. The columns go min_x, min_y,
        // max_x, max_y, unlike the west, east, south, north of the geometry and the index.
        std::snprintf(contents, sizeof contents,
                      "INSERT INTO gpkg_contents (table_name, data_type, identifier, description, min_x, min_y, "
                      "max_x, max_y, srs_id) VALUES ('contours', 'features', 'contours', 'contour lines', %.17g, "
                      "%.17g, %.17g, %.17g, 4326);",
                      m_west, m_south, m_east, m_north);
        // The triggers must come after the last insert: they call ST_IsEmpty and ST_MinX, which
        // SQLite itself lacks and this connection doesn't define. Exec records a failure of COMMIT
        // in m_trouble, so its result needn't be looked at.
        if (Exec(contents) && Exec(kTriggers))
            Exec("COMMIT;");
    }
    sqlite3_finalize(m_db->feature);
    sqlite3_finalize(m_db->rtree);
    // Set to null so that the Database destructor doesn't finalize them again; db is cleared below
    // for the same reason.
    m_db->feature = m_db->rtree = nullptr;
    if (sqlite3_close(m_db->db) != SQLITE_OK && m_trouble.empty())
        m_trouble = "SQLite could not close it";
    m_db->db = nullptr;
    if (m_trouble.empty() && m_sync)
    {
        // SQLite ran with synchronous off, so the data is forced to disk here, before the rename,
        // lest the target's name point to a file not yet stored.
        const int fd = ::open(m_temporary.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0)
            m_trouble = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
    }
    if (m_trouble.empty() && std::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        m_trouble = std::strerror(errno);
    if (!m_trouble.empty())
    {
        const wxString why = wxString::FromUTF8(m_trouble);
        Abandon();
        KV_LOG_ERROR(m_operation)("Error: Cannot write %s: %s", m_path, why);
        return false;
    }
    // With the name cleared, a later Abandon has nothing to remove.
    m_temporary.clear();
    m_db.reset();
    return true;
}

void ContourGeoPackage::Abandon()
{
    // Closes the connection before the file is unlinked. A second call finds nothing to do.
    m_db.reset();
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}
