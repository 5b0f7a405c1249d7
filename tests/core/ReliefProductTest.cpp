// Hillshade, slope and aspect over a folder's tiles: planes of known slope
// laid on the ellipsoid, the seam between two tiles, voids and flat ground.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "terrain/ReliefProduct.h"
#include "tiles/HGTList.h"

namespace
{
constexpr double kDegree = M_PI / 180;

// An ESRI ASCII grid read back: its header's numbers and its values, row 0 north.
struct AsciiGrid
{
    std::map<std::string, double> header;
    std::vector<std::vector<double>> rows;
    double Dx() const { return header.count("cellsize") ? header.at("cellsize") : header.at("dx"); }
    double Dy() const { return header.count("cellsize") ? header.at("cellsize") : header.at("dy"); }
    double Latitude(int i) const { return header.at("yllcenter") + (rows.size() - 1 - i) * Dy(); }
    double Longitude(int j) const { return header.at("xllcenter") + j * Dx(); }
};

AsciiGrid ReadAsciiGrid(const wxString& path)
{
    std::istringstream in(ReadFileBytes(path));
    AsciiGrid grid;
    std::string key;
    for (int k = 0; k < 6 + 1 && in >> key; ++k)
    {
        in >> grid.header[key];
        if (key == "NODATA_value")
            break;
    }
    const int rows = static_cast<int>(grid.header["nrows"]), columns = static_cast<int>(grid.header["ncols"]);
    grid.rows.assign(rows, std::vector<double>(columns));
    for (auto& row : grid.rows)
        for (double& v : row)
            in >> v;
    EXPECT_TRUE(static_cast<bool>(in)) << "a short grid in " << path;
    return grid;
}

// The prime vertical's and the meridian's radii of curvature of WGS 84.
double PrimeVertical(double latitude)
{
    const double s = std::sin(latitude * kDegree);
    return 6378137.0 / std::sqrt(1 - 6.69437999014e-3 * s * s);
}
double Meridional(double latitude)
{
    const double s = std::sin(latitude * kDegree);
    const double w = 1 - 6.69437999014e-3 * s * s;
    return 6378137.0 * (1 - 6.69437999014e-3) / (w * std::sqrt(w));
}

// A plane on the ellipsoid round (lat0, lon0): rising `east` metres a metre
// along the parallels and `north` along the meridians at lat0. Along a
// meridian away from lon0 the parallels draw together, so the rise a metre
// north there is north * M(lat0) / M(lat) - east * (lon - lon0) * sin(lat),
// d(N cos(lat)) / d(lat) being -M sin(lat): the true gradient at every
// sample, which the products are checked against.
struct Plane
{
    double lat0, lon0, east, north;
    double Height(double lat, double lon) const
    {
        return 1000 + east * (lon - lon0) * kDegree * PrimeVertical(lat) * std::cos(lat * kDegree) +
               north * Meridional(lat0) * (lat - lat0) * kDegree;
    }
    Terrain::Gradient At(double lat, double lon) const
    {
        Terrain::Gradient g;
        g.east = east;
        g.north = north * Meridional(lat0) / Meridional(lat) - east * (lon - lon0) * kDegree * std::sin(lat * kDegree);
        return g;
    }
};

double AngleBetween(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360 - d);
}

class ReliefProductTest : public ::testing::Test
{
protected:
    TempDir dir;
    HGTList tiles;

    // A Copernicus tile whose south-west corner is (south, west), `perDegree`
    // rows a degree and `perDegreeAcross` columns, of heights height(lat, lon).
    void Tile(int south, int west, int perDegree, int perDegreeAcross,
              const std::function<double(double, double)>& height, const wxString& folder = "tiles")
    {
        TestGeoTiff raster;
        raster.top = south + 1;
        raster.left = west;
        raster.rows = perDegree;
        raster.columns = perDegreeAcross;
        raster.latitudeStep = 1.0 / perDegree;
        raster.longitudeStep = 1.0 / perDegreeAcross;
        raster.value = [=](int i, int j) {
            return height(south + 1 - i * raster.latitudeStep, west + j * raster.longitudeStep);
        };
        wxFileName::Mkdir(dir.File(folder), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        const wxString name = wxString::Format("Copernicus_DSM_COG_10_%c%02d_00_%c%03d_00_DEM.tif", south < 0 ? 'S' : 'N',
                                               std::abs(south), west < 0 ? 'W' : 'E', std::abs(west));
        ASSERT_TRUE(WriteGeoTiff(dir.File(folder + "/" + name), raster));
    }

    // The product over a box of the folder, on its lattice, as an .asc.
    AsciiGrid Make(const ReliefSettings& settings, double top, double bottom, double left, double right,
                   const wxString& folder = "tiles")
    {
        ExportJob job;
        job.wholeTile = false;
        job.native = true;
        job.folder = dir.File(folder);
        job.grid = GridGeometry(top, bottom, left, right, 1);
        job.output = dir.File("product.asc");
        job.outputMode = OutputTarget::Mode::Replacing;
        job.sync = false;
        job.format = ExportFormat::AsciiGrid;
        EXPECT_TRUE(job.ResolveNative());
        EXPECT_TRUE(RunRelief(job, settings, tiles));
        tiles.Clear();
        return ReadAsciiGrid(job.output);
    }
};
}

TEST_F(ReliefProductTest, PlanesGiveTheirSlopeAndAspectAtEveryLatitude)
{
    struct Case
    {
        int latitude;
        int perDegreeAcross;   // Copernicus's columns: half as many above 50 degrees
        double east, north;
    };
    const Case cases[] = {
        {0, 360, 0.3, -0.4},    // 26.57 degrees, facing 323.13
        {45, 360, -1.2, 0.9},   // 56.31 degrees, facing 126.87
        {45, 360, 0.0, 0.05},   // 2.86 degrees, facing south
        {70, 180, 0.7, 0.2},    // 36.06 degrees on cells twice as wide as high, facing 254.05
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "at " << c.latitude << " degrees, rising " << c.east << " east and "
                                        << c.north << " north");
        const Plane plane{c.latitude + 0.5, 6.5, c.east, c.north};
        Tile(c.latitude, 6, 360, c.perDegreeAcross, [&](double lat, double lon) { return plane.Height(lat, lon); });
        ReliefSettings slope;
        slope.product = ReliefProduct::Slope;
        const AsciiGrid slopes = Make(slope, c.latitude + 0.6, c.latitude + 0.4, 6.4, 6.6);
        ReliefSettings aspect;
        aspect.product = ReliefProduct::Aspect;
        const AsciiGrid aspects = Make(aspect, c.latitude + 0.6, c.latitude + 0.4, 6.4, 6.6);
        ASSERT_EQ(slopes.rows.size(), 73u);   // 0.2 degree of 10" rows, both ends
        double worstSlope = 0, worstAspect = 0;
        for (std::size_t i = 0; i < slopes.rows.size(); ++i)
            for (std::size_t j = 0; j < slopes.rows[i].size(); ++j)
            {
                const Terrain::Gradient g = plane.At(slopes.Latitude(i), slopes.Longitude(j));
                const double s = std::atan(std::hypot(g.east, g.north)) / kDegree;
                const double a = std::fmod(std::atan2(-g.east, -g.north) / kDegree + 360, 360);
                worstSlope = std::max(worstSlope, std::fabs(slopes.rows[i][j] - s));
                worstAspect = std::max(worstAspect, AngleBetween(aspects.rows[i][j], a));
            }
        // The edges too: they are made from the samples inside.
        EXPECT_LT(worstSlope, 0.05);
        EXPECT_LT(worstAspect, 0.5);
        wxFileName::Rmdir(dir.File("tiles"), wxPATH_RMDIR_RECURSIVE);
    }
}

TEST_F(ReliefProductTest, PercentHillshadeAndFlatGroundAsSpecified)
{
    // Flat ground: slope 0, no aspect, a hillshade of 1 + 254 sin(45).
    Tile(45, 6, 120, 120, [](double, double) { return 250; });
    ReliefSettings settings;
    settings.product = ReliefProduct::Aspect;
    EXPECT_EQ(Make(settings, 45.6, 45.4, 6.4, 6.6).rows[10][10], kReliefNoData);
    settings.product = ReliefProduct::Slope;
    EXPECT_EQ(Make(settings, 45.6, 45.4, 6.4, 6.6).rows[10][10], 0);
    wxFileName::Rmdir(dir.File("tiles"), wxPATH_RMDIR_RECURSIVE);

    // 45 degrees east, at the equator: 100 percent.
    const Plane plane{0.5, 6.5, 1.0, 0.0};
    Tile(0, 6, 120, 120, [&](double lat, double lon) { return plane.Height(lat, lon); });
    settings.percent = true;
    const AsciiGrid percent = Make(settings, 0.6, 0.4, 6.4, 6.6);
    EXPECT_NEAR(percent.rows[12][12], 100, 0.01);
    EXPECT_EQ(percent.header.at("NODATA_value"), -9999);
}

TEST_F(ReliefProductTest, ASampleOnATileEdgeIsMadeFromTheNextTilesSamples)
{
    // A curved surface over two tiles: the samples on either side of their
    // edge must be made from the full window across it, as inside a tile.
    const auto hill = [](double lat, double lon) {
        return 800 + 600 * std::sin(lat * 40) * std::cos(lon * 30) + 40000 * (lon - 7) * (lon - 7);
    };
    Tile(45, 6, 120, 120, hill);
    Tile(45, 7, 120, 120, hill);
    ReliefSettings settings;
    settings.product = ReliefProduct::Slope;
    const AsciiGrid slopes = Make(settings, 45.6, 45.4, 6.9, 7.1);
    ASSERT_EQ(slopes.rows[0].size(), 25u);
    const double dy = 1.0 / 120, dx = 1.0 / 120;
    for (std::size_t i = 1; i + 1 < slopes.rows.size(); i += 6)
        for (std::size_t j : {11u, 12u, 13u})   // 6.99167, 7 (the edge) and 7.00833
        {
            const double lat = slopes.Latitude(i), lon = slopes.Longitude(j);
            double w[9];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    w[3 * r + c] = static_cast<float>(hill(lat + (1 - r) * dy, lon + (c - 1) * dx));
            const Terrain::Gradient g =
                Terrain::Horn(w, Terrain::MetresEast(lat, dx), Terrain::MetresNorth(lat, dy));
            EXPECT_NEAR(slopes.rows[i][j], Terrain::SlopeDegrees(g), 0.006) << "at " << lat << ", " << lon;
        }
}

TEST_F(ReliefProductTest, AVoidIsNoDataAndItsNeighboursAreMadeFromWhatIsThere)
{
    // A plane with one void sample: the void is no data; the samples round it
    // keep the plane's slope, carried on across the void.
    const Plane plane{45.5, 6.5, 0.2, 0.1};
    const double voidLat = 45.5, voidLon = 6.5;
    Tile(45, 6, 120, 120, [&](double lat, double lon) {
        return std::fabs(lat - voidLat) < 1e-9 && std::fabs(lon - voidLon) < 1e-9 ? NAN : plane.Height(lat, lon);
    });
    ReliefSettings settings;
    settings.product = ReliefProduct::Slope;
    const AsciiGrid slopes = Make(settings, 45.6, 45.4, 6.4, 6.6);
    const double expected = std::atan(std::hypot(0.2, 0.1)) / kDegree;
    int voids = 0;
    for (std::size_t i = 0; i < slopes.rows.size(); ++i)
        for (std::size_t j = 0; j < slopes.rows[i].size(); ++j)
        {
            if (std::fabs(slopes.Latitude(i) - voidLat) < 1e-6 && std::fabs(slopes.Longitude(j) - voidLon) < 1e-6)
            {
                EXPECT_EQ(slopes.rows[i][j], kReliefNoData);
                ++voids;
            }
            else
                EXPECT_NEAR(slopes.rows[i][j], expected, 0.05) << i << ", " << j;
        }
    EXPECT_EQ(voids, 1);
}

TEST(ReliefLight, FourLightsGiveAMeanOfTheirOwnWeightedByTheSlopeAlongEach)
{
    // On flat ground every light gives the sine of its altitude.
    EXPECT_NEAR(Terrain::MultidirectionalLight(45).Lit(Terrain::Gradient{}), std::sqrt(0.5), 1e-12);
    // Elsewhere a mean of the four lights' own (shadow counted as 0): within
    // theirs, and the light the slope runs along counts the most.
    for (const Terrain::Gradient g : {Terrain::Gradient{0.5, 0}, Terrain::Gradient{-0.3, 0.8},
                                      Terrain::Gradient{1.7, -1.7}, Terrain::Gradient{0, -2}})
    {
        double low = 1, high = 0;
        for (double azimuth : {225, 270, 315, 360})
        {
            const double lit = std::max(0.0, Terrain::Light(azimuth, 45).Lit(g));
            low = std::min(low, lit);
            high = std::max(high, lit);
        }
        const double four = Terrain::MultidirectionalLight(45).Lit(g);
        EXPECT_GE(four, low - 1e-12);
        EXPECT_LE(four, high + 1e-12);
    }
    // A slope rising due east is lit from the west alone and from 225 and
    // 315 half as much, never from the north.
    const Terrain::Gradient east{0.5, 0};
    const double expected =
        (Terrain::Light(270, 45).Lit(east) + 0.5 * Terrain::Light(225, 45).Lit(east) + 0.5 * Terrain::Light(315, 45).Lit(east)) / 2;
    EXPECT_NEAR(Terrain::MultidirectionalLight(45).Lit(east), expected, 1e-12);
    // A slope rising east, lit from the west, is brighter than flat ground.
    EXPECT_GT(Terrain::Light(270, 45).Lit(east), std::sqrt(0.5));
    EXPECT_EQ(Terrain::HillshadeLevel(-0.2), 1);
    EXPECT_EQ(Terrain::HillshadeLevel(1), 255);
}
