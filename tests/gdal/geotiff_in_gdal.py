#!/usr/bin/python3
"""The GeoTIFF output, opened by GDAL: a valid Cloud Optimized GeoTIFF,
compressed, on WGS 84 with its no-data value, where the source says and
with the source's heights, and overviews that are the means of the
samples below them, voids left out.

Usage: geotiff_in_gdal.py KESTROME_CLI
"""
import os
import subprocess
import tempfile

import numpy as np
from osgeo import gdal
from osgeo_utils.samples import validate_cloud_optimized_geotiff as cog

from gdal_support import check, finish, read, run, write_tile

HERE = os.path.dirname(os.path.abspath(__file__))


def mean_of_two_by_two(a, void):
    """The overview the writer makes: each cell the mean of the 2 x 2 below
    it (fewer along odd edges), voids left out, void where all are."""
    a = a.astype(np.float64)
    rows, cols = (a.shape[0] + 1) // 2, (a.shape[1] + 1) // 2
    padded = np.full((rows * 2, cols * 2), np.nan)
    padded[:a.shape[0], :a.shape[1]] = np.where(a == void, np.nan, a)
    blocks = padded.reshape(rows, 2, cols, 2)
    with np.errstate(invalid="ignore"):
        total = np.nansum(blocks, axis=(1, 3))
        count = np.sum(~np.isnan(blocks), axis=(1, 3))
        return np.where(count == 0, np.nan, total / np.maximum(count, 1))


def check_cog(path, what, expected, geotransform, floating, tolerance=1e-3):
    warnings, errors, _ = cog.validate(path, full_check=True)
    check(not errors, f"{what}: not a valid COG: {errors}")
    ds = gdal.Open(path)
    check(ds.GetDriver().ShortName == "GTiff", f"{what}: opened as {ds.GetDriver().ShortName}")
    check(ds.GetMetadataItem("COMPRESSION", "IMAGE_STRUCTURE") == "DEFLATE", f"{what}: not DEFLATE-compressed")
    srs = ds.GetSpatialRef()
    check(srs is not None and srs.IsGeographic() and srs.GetAuthorityCode(None) == "4326",
          f"{what}: not EPSG:4326: {srs and srs.ExportToWkt()}")
    band = ds.GetRasterBand(1)
    check(band.GetNoDataValue() == -32768, f"{what}: no-data {band.GetNoDataValue()}")
    check(band.DataType == (gdal.GDT_Float32 if floating else gdal.GDT_Int16),
          f"{what}: sample type {gdal.GetDataTypeName(band.DataType)}")
    got = ds.GetGeoTransform()
    check(max(abs(a - b) for a, b in zip(got, geotransform)) < 1e-9, f"{what}: geotransform {got}, expected {geotransform}")
    values = band.ReadAsArray()
    check(values.shape == expected.shape, f"{what}: {values.shape}, expected {expected.shape}")
    if values.shape == expected.shape:
        if floating:
            check(np.abs(values.astype(np.float64) - expected).max() <= tolerance, f"{what}: heights differ")
        else:
            check(np.array_equal(values.astype(np.int64), expected.astype(np.int64)), f"{what}: heights differ")
    # Overviews down to 512 across, each the mean of the one above.
    above = values
    for k in range(band.GetOverviewCount()):
        ovr = band.GetOverview(k).ReadAsArray().astype(np.float64)
        want = mean_of_two_by_two(above, -32768)
        if not floating:
            want = np.where(np.isnan(want), -32768, np.floor(want + 0.5))
        else:
            want = np.where(np.isnan(want), -32768, want)
        check(ovr.shape == want.shape and np.abs(ovr - want).max() <= 1e-2, f"{what}: overview {k} differs")
        above = band.GetOverview(k).ReadAsArray()
    check(max(above.shape) <= 512, f"{what}: the smallest overview is {above.shape}")
    check(band.GetOverviewCount() > 0 or max(values.shape) <= 512, f"{what}: no overviews")


def whole_tiles(work):
    tiles = {
        "N45E006.hgt": (1201, lambda i, j: np.where((i > 300) & (i < 340) & (j > 500) & (j < 560), -32768,
                                                     200 + (i * 7 + j * 3) % 1700)),
        "S34W070.hgt": (3601, lambda i, j: np.where(((i - 900) ** 2 + (j - 2000) ** 2) < 400, -32768,
                                                     (i * 5 + j * 11) % 3000 - 100)),
    }
    for name, (size, values) in tiles.items():
        tile = os.path.join(work, name)
        write_tile(tile, size, values)
        out = os.path.join(work, name[:-4] + ".tif")
        run("tile", tile, out)
        check_cog(out, f"{name} as .tif", read(tile), gdal.Open(tile).GetGeoTransform(), False)
        # Much smaller than the tile itself.
        check(os.path.getsize(out) < os.path.getsize(tile) * 0.6, f"{name}: .tif of {os.path.getsize(out)} bytes")


def grid(work):
    folder = os.path.join(work, "tiles")
    os.mkdir(folder)
    write_tile(os.path.join(folder, "N45E006.hgt"), 1201,
               lambda i, j: np.where((i > 600) & (i < 620) & (j > 900) & (j < 950), -32768, 300 + (i * 3 + j) % 900))
    # N45E007 is missing: its points are sea level once the user proceeds.
    top, left, bottom, right, step = 45.8, 6.5, 45.2, 7.3, 0.0005
    bounds = [f"--top={top}", f"--left={left}", f"--bottom={bottom}", f"--right={right}", f"--resolution={step}",
              "--missing=proceed"]
    run("grid", folder, os.path.join(work, "grid.asc"), *bounds)
    out = os.path.join(work, "grid.tif")
    run("grid", folder, out, *bounds)
    check_cog(out, "grid as .tif", read(os.path.join(work, "grid.asc")),
              (left - step / 2, step, 0, top + step / 2, 0, -step), False)
    # Wider than the tiles compressed at once, and than the stretch of
    # columns an overview reads at a time: read and written in pieces.
    wide = ["--top=45.5", "--bottom=45.4998", "--left=6.01", "--right=6.99", "--resolution=0.000007"]
    run("grid", folder, os.path.join(work, "wide.asc"), *wide)
    run("grid", folder, os.path.join(work, "wide.tif"), *wide)
    check_cog(os.path.join(work, "wide.tif"), "a grid 140001 samples wide", read(os.path.join(work, "wide.asc")),
              (6.01 - 0.0000035, 0.000007, 0, 45.5 + 0.0000035, 0, -0.000007), False)


def native(work):
    """A crop over two tiles at their own samples: GDAL's mosaic of them."""
    folder = os.path.join(work, "two")
    os.mkdir(folder)
    for west in (6, 7):
        # Heights from the place alone, so that the shared edge agrees.
        write_tile(os.path.join(folder, f"N45E00{west}.hgt"), 1201,
                   lambda i, j, w=west: np.where((i == 500) & (j == 300) & (w == 6), -32768,
                                                 (i * 7 + (j + w * 1200) * 3) % 4000 - 100))
    subprocess.run(["gdalbuildvrt", "-q", os.path.join(work, "two.vrt")] +
                   [os.path.join(folder, f"N45E00{w}.hgt") for w in (6, 7)], check=True)
    mosaic = gdal.Open(os.path.join(work, "two.vrt"))
    x0 = int(round((6.5 - mosaic.GetGeoTransform()[0]) * 1200 - 0.5))
    y0 = int(round((mosaic.GetGeoTransform()[3] - 45.8) * 1200 - 0.5))
    expected = mosaic.GetRasterBand(1).ReadAsArray(x0, y0, 1201, 721)
    out = os.path.join(work, "crop.tif")
    done = run("grid", folder, out, "--top=45.80001", "--bottom=45.2", "--left=6.4996", "--right=7.5",
               "--resolution=native")
    check("on the lattice of N45E006.hgt" in done.stderr, f"native crop: {done.stderr}")
    step = 1 / 1200
    check_cog(out, "native crop over two tiles", expected, (6.5 - step / 2, step, 0, 45.8 + step / 2, 0, -step), False)


def products(work):
    root = os.path.join(work, "products")
    subprocess.run(["/usr/bin/python3", os.path.join(HERE, "make_products.py"), root], check=True)
    # A Float32 product whole, on its own lattice (cells wider than high at 57 degrees).
    tile = os.path.join(root, "copernicus-north", "Copernicus_DSM_COG_10_N57_00_E006_00_DEM.tif")
    out = os.path.join(work, "n57.tif")
    run("tile", tile, out)
    source = gdal.Open(tile)
    check_cog(out, "Copernicus N57 as .tif", source.GetRasterBand(1).ReadAsArray().astype(np.float64),
              source.GetGeoTransform(), True)
    # A grid over Float32 tiles keeps its fractions.
    bounds = ["--top=45.9", "--left=6.1", "--bottom=45.1", "--right=6.9", "--resolution=0.001"]
    folder = os.path.join(root, "copernicus")
    run("grid", folder, os.path.join(work, "cop.asc"), *bounds)
    out = os.path.join(work, "cop.tif")
    run("grid", folder, out, *bounds)
    # (the .asc holds them to the centimetre)
    check_cog(out, "Copernicus grid as .tif", read(os.path.join(work, "cop.asc")).astype(np.float64),
              (6.1 - 0.0005, 0.001, 0, 45.9 + 0.0005, 0, -0.001), True, tolerance=0.0051)


with tempfile.TemporaryDirectory() as work:
    whole_tiles(work)
    grid(work)
    native(work)
    products(work)
finish("GeoTIFF in GDAL")
