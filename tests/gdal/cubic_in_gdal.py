#!/usr/bin/python3
"""--interpolation=cubic against GDAL's cubic resampling (Keys, a = -0.5) at
places between samples: a .hgt tile (whole metres, rounded half up) and a
Copernicus tile of floats (two decimals).

Usage: cubic_in_gdal.py KESTROME_CLI"""
import os
import random
import subprocess
import tempfile

import numpy as np
from osgeo import gdal

from gdal_support import check, finish, run, write_tile, CLI


def gdal_cubic(path, lat, lon):
    """GDAL's cubic value at (lat, lon): one output pixel of the source's own
    size, centred there."""
    src = gdal.Open(path)
    _, dx, _, _, _, dy = src.GetGeoTransform()
    dy = -dy
    out = gdal.Warp("", src, format="MEM", outputBounds=(lon - dx / 2, lat - dy / 2, lon + dx / 2, lat + dy / 2),
                    width=1, height=1, resampleAlg="cubic", outputType=gdal.GDT_Float32)
    return float(out.GetRasterBand(1).ReadAsArray()[0, 0])


def heights(folder, places):
    table = "lat,lon\n" + "".join(f"{lat!r},{lon!r}\n" for lat, lon in places)
    done = subprocess.run([CLI, "points", folder, "--interpolation=cubic"], input=table, capture_output=True, text=True)
    check(done.returncode == 0, f"points --interpolation=cubic: {done.stderr}")
    return [float(line.rsplit(",", 1)[1]) for line in done.stdout.splitlines()[1:]]


random.seed(3)
with tempfile.TemporaryDirectory() as work:
    # Terrain with curvature everywhere, so that cubic and bilinear differ.
    hgt = os.path.join(work, "hgt")
    os.mkdir(hgt)
    write_tile(os.path.join(hgt, "N45E006.hgt"), 1201,
               lambda i, j: (1500 + 600 * np.sin(i / 37.0) * np.cos(j / 23.0) + (i * j) % 7).astype(int))
    places = [(45.02 + random.random() * 0.96, 6.02 + random.random() * 0.96) for _ in range(40)]
    ours = heights(hgt, places)
    worst = 0.0
    for (lat, lon), h in zip(places, ours):
        theirs = gdal_cubic(os.path.join(hgt, "N45E006.hgt"), lat, lon)
        worst = max(worst, abs(h - theirs))
        check(abs(h - theirs) <= 0.5 + 1e-3, f".hgt at {lat}, {lon}: {h} against GDAL's {theirs}")
    print(f".hgt: 40 places, at most {worst:.3f} m from GDAL's cubic (whole metres here)")
    bilinear = subprocess.run([CLI, "points", hgt], input="lat,lon\n" + "".join(f"{a!r},{b!r}\n" for a, b in places),
                              capture_output=True, text=True).stdout.splitlines()[1:]
    check(sum(1 for h, b in zip(ours, bilinear) if h != float(b.rsplit(",", 1)[1])) > 10,
          "cubic heights differ from bilinear ones")

    # A Copernicus tile of floats: Float32, sample centres on whole seconds.
    cop = os.path.join(work, "cop")
    os.mkdir(cop)
    path = os.path.join(cop, "Copernicus_DSM_COG_10_N45_00_E006_00_DEM.tif")
    rows = cols = 360
    ds = gdal.GetDriverByName("GTiff").Create(path, cols, rows, 1, gdal.GDT_Float32)
    step = 1.0 / rows
    ds.SetGeoTransform((6 - step / 2, step, 0, 46 + step / 2, 0, -step))
    ds.SetProjection('GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],'
                     'PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433],AUTHORITY["EPSG","4326"]]')
    i, j = np.mgrid[0:rows, 0:cols]
    ds.GetRasterBand(1).WriteArray((800 + 300 * np.sin(i / 11.0) * np.cos(j / 7.0)).astype(np.float32))
    ds = None
    places = [(45.03 + random.random() * 0.94, 6.03 + random.random() * 0.94) for _ in range(30)]
    ours = heights(cop, places)
    worst = 0.0
    for (lat, lon), h in zip(places, ours):
        theirs = gdal_cubic(path, lat, lon)
        worst = max(worst, abs(h - theirs))
        check(abs(h - theirs) <= 0.006, f"float tile at {lat}, {lon}: {h} against GDAL's {theirs}")
    print(f"floats: 30 places, at most {worst:.4f} m from GDAL's cubic (two decimals here)")

finish("cubic in GDAL")
