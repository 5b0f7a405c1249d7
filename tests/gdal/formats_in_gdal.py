#!/usr/bin/python3
"""The formats that other software reads, opened by GDAL: each must sit
where the tile (or the grid) says and hold its heights.

Usage: formats_in_gdal.py KESTROME_CLI
"""
import os
import re
import tempfile

import numpy as np
from osgeo import gdal, osr

from gdal_support import check, finish, read, run, write_tile


def same_place(out, expected, what):
    got = gdal.Open(out).GetGeoTransform()
    check(max(abs(a - b) for a, b in zip(got, expected)) < 1e-9, f"{what}: geotransform {got}, expected {expected}")


def wgs84(out, what):
    ds = gdal.Open(out)
    srs = ds.GetSpatialRef()
    check(srs is not None and srs.IsGeographic() and srs.GetAttrValue("DATUM").replace(" ", "_").upper()
          in ("WGS_1984", "D_WGS_1984"), f"{what}: not WGS 84 geographic: {srs and srs.ExportToWkt()}")


def array(path):
    return read(path).astype(np.int64)


def nodata(path):
    ds = gdal.Open(path)
    return ds.GetRasterBand(1).GetNoDataValue()


def mapping_of(path):
    """The mapping a heightmap states: (lowest, highest) for stretch, None for offset."""
    if path.endswith(".png"):
        md = gdal.Open(path).GetMetadata()
        if md.get("Mapping") == "offset":
            return None
        return int(md["Lowest"]), int(md["Highest"])
    text = open(path[:-4] + ".hdr").read()
    if "value - 32768" in text:
        return None
    m = re.search(r"metres = (-?\d+) \+ value \* (\d+) / 65535", text)
    return int(m.group(1)), int(m.group(1)) + int(m.group(2))


def check_heightmap(path, heights, what):
    """`heights`: the filled heights the map stands for (-32768 where still void)."""
    values = array(path)
    valid = heights != -32768
    mapping = mapping_of(path)
    if mapping is None:
        expected = np.clip(heights + 32768, 0, 65535)
        step = 1.0
        lowest = -32768
    else:
        lowest, highest = mapping
        check(lowest == heights[valid].min() and highest == heights[valid].max(),
              f"{what}: stated range {lowest}..{highest}, heights {heights[valid].min()}..{heights[valid].max()}")
        span = max(highest - lowest, 1)
        expected = np.floor((heights - lowest) * 65535.0 / span + 0.5).astype(np.int64)
        step = span / 65535.0
    check(np.array_equal(values[valid], expected[valid]), f"{what}: values do not follow the heights")
    check((values[~valid] == 0).all(), f"{what}: a void left is not 0")
    # Distinct heights stay distinct, and values read back within half a step.
    check(len(np.unique(values[valid])) == len(np.unique(heights[valid])), f"{what}: heights merged")
    metres = lowest + values * step
    check(np.abs(metres[valid] - heights[valid]).max() <= step / 2 + 1e-9, f"{what}: values read back wrong")


def tile_geotransform(tile):
    return gdal.Open(tile).GetGeoTransform()


def whole_tiles(work):
    tiles = {
        # 3 arc-seconds, northern and eastern, with a void block.
        "N45E006.hgt": (1201, lambda i, j: np.where((i > 300) & (i < 340) & (j > 500) & (j < 560), -32768,
                                                     200 + (i * 7 + j * 3) % 1700)),
        # 1 arc-second, southern and western, with small voids.
        "S34W070.hgt": (3601, lambda i, j: np.where(((i - 900) ** 2 + (j - 2000) ** 2) < 400, -32768,
                                                     (i * 5 + j * 11) % 3000 - 100)),
        # A tile touching 0°: latitude 0 on its southern edge, longitude 0 on its eastern.
        "N00W001.hgt": (1201, lambda i, j: (i * j) % 500),
    }
    for name, (size, values) in tiles.items():
        tile = os.path.join(work, name)
        write_tile(tile, size, values)
        reference = array(tile)
        gt = tile_geotransform(tile)
        base = os.path.join(work, name[:-4])
        formats = ["asc", "png", "r16"] + (["xyz"] if size == 1201 else [])   # a 1" XYZ is half a gigabyte
        for ext in formats:
            out = f"{base}.{ext}"
            run("tile", tile, out)
            same_place(out, gt, f"{name} as .{ext}")
        wgs84(base + ".asc", f"{name} as .asc")
        wgs84(base + ".r16", f"{name} as .r16")
        wgs84(base + ".png", f"{name} as .png (its .png.aux.xml)")
        check(osr.SpatialReference(open(base + ".prj").read()).IsGeographic(), f"{name}: .prj")
        check(np.array_equal(array(base + ".asc"), reference), f"{name} as .asc: heights differ")
        check(nodata(base + ".asc") == -32768, f"{name}: .asc no-data")
        if "xyz" in formats:
            check(np.array_equal(array(base + ".xyz"), reference), f"{name} as .xyz: heights differ")
        # The heightmaps stand for the filled heights, which an ASCII grid
        # with the same filling holds.
        run("tile", tile, base + "-filled.asc", "--fill-voids")
        filled = array(base + "-filled.asc")
        check((filled[reference != -32768] == reference[reference != -32768]).all(), f"{name}: filling moved a height")
        check((filled != -32768).sum() > (reference != -32768).sum() or (reference != -32768).all(),
              f"{name}: nothing was filled")
        for ext in ("png", "r16"):
            check_heightmap(f"{base}.{ext}", filled, f"{name} as .{ext}")
            out = f"{base}-offset.{ext}"
            run("tile", tile, out, "--heightmap=offset")
            check_heightmap(out, filled, f"{name} as .{ext}, offset")


def grids(work):
    folder = os.path.join(work, "tiles")
    os.mkdir(folder)
    write_tile(os.path.join(folder, "N45E006.hgt"), 1201,
               lambda i, j: np.where((i > 600) & (i < 620) & (j > 900) & (j < 950), -32768, 300 + (i * 3 + j) % 900))
    # N45E007 is missing: its points are sea level once the user proceeds.
    top, left, bottom, right, step = 45.8, 6.5, 45.2, 7.3, 0.004
    bounds = [f"--top={top}", f"--left={left}", f"--bottom={bottom}", f"--right={right}"]
    for fill in ([], ["--fill-voids"]):
        suffix = "-filled" if fill else ""
        # The CSV table is the lookup's own answer: the reference.
        csv = os.path.join(work, f"grid{suffix}.csv")
        run("grid", folder, csv, *bounds, f"--resolution={step}", "--missing=proceed", *fill)
        lines = open(csv, encoding="utf-8-sig").read().split("\n\n")[0].splitlines()
        heights = np.array([[int(c) for c in line.split(",")[1:-1]] for line in lines[1:]], dtype=np.int64)
        heights[heights == -999] = -32768
        expected_gt = (left - step / 2, step, 0, top + step / 2, 0, -step)
        for ext in ("asc", "xyz") if not fill else ("png", "r16"):
            out = os.path.join(work, f"grid{suffix}.{ext}")
            run("grid", folder, out, *bounds, f"--resolution={step}", "--missing=proceed")
            same_place(out, expected_gt, f"grid as .{ext}")
            if fill:
                check_heightmap(out, heights, f"grid as .{ext}")
            else:
                check(np.array_equal(array(out), heights), f"grid as .{ext}: heights differ from the CSV table")
    # --samples: N samples across the wider span.
    out = os.path.join(work, "sized.png")
    run("grid", folder, out, *bounds, "--samples=257", "--missing=proceed")
    ds = gdal.Open(out)
    check((ds.RasterXSize, ds.RasterYSize) == (257, 193), f"--samples=257: {ds.RasterXSize} x {ds.RasterYSize}")


with tempfile.TemporaryDirectory() as work:
    whole_tiles(work)
    grids(work)
finish("formats in GDAL")
