"""kestrome-cli relief as GDAL reads it: a hillshade, one light or four,
equal to gdaldem's within one grey level on a tile at the equator (where
gdaldem's one scale for the whole raster is right), away from a void and
the tile's edge (where gdaldem repeats the centre's height and we carry
the slope on); the GeoTIFFs' types and no-data values, the PNG placed as
the GeoTIFF is, the .asc's values the GeoTIFF's, and the void no data in
every product. At 44 degrees north the slope keeps its cells' true sizes,
where gdaldem's one scale is off."""
import os
import subprocess
import tempfile

import numpy as np
from osgeo import gdal

from gdal_support import check, finish, read, run, write_tile

SIZE = 1201
VOID = (slice(401, 420), slice(601, 630))


def terrain(i, j):
    """Hills and valleys of a few kilometres, and a void."""
    y, x = i / (SIZE - 1), j / (SIZE - 1)
    h = (900 + 500 * np.sin(7.1 * x + 1.3) * np.cos(5.3 * y + 0.4) + 260 * np.sin(17.0 * x * y + 2.0)
         + 120 * np.cos(23.0 * x - 11.0 * y))
    void = (i > 400) & (i < 420) & (j > 600) & (j < 630)
    return np.where(void, -32768, np.round(h))


def away_from_void_and_edges():
    mask = np.ones((SIZE, SIZE), bool)
    mask[399:422, 599:632] = False
    mask[:2, :] = mask[-2:, :] = mask[:, :2] = mask[:, -2:] = False
    return mask


with tempfile.TemporaryDirectory() as work:
    tile = os.path.join(work, "N00E010.hgt")
    write_tile(tile, SIZE, terrain)
    mask = away_from_void_and_edges()
    for name, ours, theirs in (("one light", [], []), ("four lights", ["--multidirectional"], ["-multidirectional"])):
        mine, gdals = os.path.join(work, "hs.tif"), os.path.join(work, "g.tif")
        run("relief", tile, mine, "--product=hillshade", *ours)
        subprocess.run(["gdaldem", "hillshade", "-q", "-compute_edges", "-s", "111120", *theirs, tile, gdals],
                       check=True)
        a, b = read(mine).astype(int), read(gdals).astype(int)
        worst = np.abs(a - b)[mask].max()
        check(worst <= 1, f"{name}: the hillshade differs from gdaldem's by up to {worst} grey levels")
        check((a[VOID] == 0).all(), f"{name}: the void is not 0 (no data)")
        check(a[mask].min() >= 1, f"{name}: a sample with a height is 0 (no data)")

    # The types, the no-data values, the COG's layout.
    expected = {"hillshade": (gdal.GDT_Byte, 0), "slope": (gdal.GDT_Float32, -9999), "aspect": (gdal.GDT_Float32, -9999)}
    for product, (kind, nodata) in expected.items():
        path = os.path.join(work, f"{product}.tif")
        run("relief", tile, path, f"--product={product}")
        ds = gdal.Open(path)
        band = ds.GetRasterBand(1)
        check(band.DataType == kind, f"{product}: type {gdal.GetDataTypeName(band.DataType)}")
        check(band.GetNoDataValue() == nodata, f"{product}: no data {band.GetNoDataValue()}")
        check(band.GetBlockSize() == [512, 512] and band.GetOverviewCount() == 2,
              f"{product}: blocks {band.GetBlockSize()}, {band.GetOverviewCount()} overviews")
        check(ds.GetSpatialRef().GetAuthorityCode(None) == "4326", f"{product}: not in WGS 84")
        values = band.ReadAsArray()
        check((values[VOID] == nodata).all(), f"{product}: the void is not no data")
        check((values[mask] != nodata).all() or product == "aspect", f"{product}: no data beside the void")
        ds = None
    # The .asc holds the GeoTIFF's values (to its two decimals); the PNG is
    # placed where the GeoTIFF is.
    for product in ("slope", "aspect"):
        asc = os.path.join(work, f"{product}.asc")
        run("relief", tile, asc, f"--product={product}")
        diff = np.abs(read(asc) - read(os.path.join(work, f"{product}.tif")))
        check(diff.max() <= 0.0051, f"{product}: the .asc differs from the .tif by up to {diff.max()}")
    png = os.path.join(work, "shade.png")
    run("relief", tile, png, "--product=hillshade")
    ds = gdal.Open(png)
    check(np.array_equal(ds.GetRasterBand(1).ReadAsArray(), read(os.path.join(work, "hillshade.tif"))),
          "the PNG's grey levels are not the GeoTIFF's")
    placed = gdal.Open(os.path.join(work, "hillshade.tif")).GetGeoTransform()
    check(np.allclose(ds.GetGeoTransform(), placed, atol=1e-12), f"the PNG lies at {ds.GetGeoTransform()}")
    check(ds.GetSpatialRef() is not None and ds.GetSpatialRef().GetAuthorityCode(None) == "4326",
          "the PNG is not in WGS 84")
    ds = None

    # At 44 degrees north: a slope of 20 degrees facing west on square 3"
    # cells (in whole metres, as a .hgt tile holds them) is that slope here,
    # where gdaldem's documented one scale takes the cells for wider than
    # they are and the slope for gentler.
    north = os.path.join(work, "N44E010.hgt")
    metres_east = 6378137 / np.sqrt(1 - 6.69437999014e-3 * np.sin(np.radians(44.5)) ** 2) \
        * np.cos(np.radians(44.5)) * np.radians(3 / 3600)
    write_tile(north, SIZE, lambda i, j: 1000 + np.round(j * metres_east * np.tan(np.radians(20))))
    slope = os.path.join(work, "north.tif")
    run("relief", north, slope, "--product=slope")
    ours = np.median(read(slope)[SIZE // 2, 2:-2])
    check(abs(ours - 20) < 0.1, f"the slope at 44.5 N is {ours} degrees, not 20")
    subprocess.run(["gdaldem", "slope", "-q", "-s", "111120", north, os.path.join(work, "g.tif")], check=True)
    theirs = np.median(read(os.path.join(work, "g.tif"))[SIZE // 2, 2:-2])
    check(theirs < 15, f"gdaldem's slope at 44.5 N is {theirs}: the check tells nothing")

finish("relief in GDAL")
