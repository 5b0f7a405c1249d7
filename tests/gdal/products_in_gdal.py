#!/usr/bin/python3
"""Every elevation product, made by GDAL as its publisher lays it out, read by
kestrome-cli: heights at sample centres, between them, across tile edges and
at corners must be what GDAL's own reading of the same files gives, bilinear
on the product's lattice (each folder's tiles mosaicked by gdalbuildvrt).
Projected and truncated files are refused, naming the file.

Usage: products_in_gdal.py KESTROME_CLI
"""
import glob
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from osgeo import gdal

from gdal_support import CLI, check, failures

HERE = os.path.dirname(os.path.abspath(__file__))


class Mosaic:
    """A folder's tiles as GDAL reads them, on one lattice."""

    def __init__(self, folder, work):
        tiles = [t for t in glob.glob(os.path.join(folder, '**', '*.tif'), recursive=True)
                 if not t.endswith('_num.tif')]
        vrt = os.path.join(work, os.path.basename(folder) + '.vrt')
        gdal.BuildVRT(vrt, tiles)
        ds = gdal.Open(vrt)
        band = ds.GetRasterBand(1)
        self.samples = band.ReadAsArray().astype('float64')
        nodata = band.GetNoDataValue()
        if nodata is not None:
            self.samples[self.samples == nodata] = np.nan
        gt = ds.GetGeoTransform()
        # The centre of sample (0, 0), whatever GDAL's corner convention.
        self.top, self.left = gt[3] + gt[5] / 2, gt[0] + gt[1] / 2
        self.dlat, self.dlon = -gt[5], gt[1]
        self.floating = band.DataType in (gdal.GDT_Float32, gdal.GDT_Float64)
        rows, cols = self.samples.shape
        self.rows, self.cols = rows, cols

    def centre(self, i, j):
        return self.top - i * self.dlat, self.left + j * self.dlon

    def bilinear(self, lat, lon):
        """None outside the lattice and its strips; NaN for a void."""
        y = (self.top - lat) / self.dlat
        x = (lon - self.left) / self.dlon
        # Snap what is a sample centre up to rounding.
        y = round(y) if abs(y - round(y)) < 1e-7 else y
        x = round(x) if abs(x - round(x)) < 1e-7 else x
        if not (-1 < y < self.rows and -1 < x < self.cols):
            return None
        i, j = math.floor(y), math.floor(x)
        dy, dx = y - i, x - j

        def s(r, k):
            return self.samples[min(max(r, 0), self.rows - 1), min(max(k, 0), self.cols - 1)]

        corners = [(i, j, (1 - dy) * (1 - dx)), (i + 1, j, dy * (1 - dx)), (i, j + 1, (1 - dy) * dx),
                   (i + 1, j + 1, dy * dx)]
        h = 0.0
        for r, k, w in corners:
            if w == 0:
                continue
            v = s(r, k)
            if math.isnan(v):
                return float('nan')
            h += v * w
        return h


def cli_heights(folder, points):
    """kestrome-cli points over the points; None where it gives no height."""
    text = "lat,lon\n" + "".join("%.12f,%.12f\n" % p for p in points)
    done = subprocess.run([CLI, "points", folder], input=text, capture_output=True, text=True)
    lines = done.stdout.splitlines()[1:]
    check(len(lines) == len(points), f"{folder}: {len(lines)} lines for {len(points)} points: {done.stderr}")
    out = []
    for line in lines:
        cell = line.split(",")[2]
        out.append(float(cell) if cell else None)
    return out, done


def probe_points(m, rng, block):
    """Sample centres, points between them, tile edges and corners."""
    pts = []
    for _ in range(60):
        i, j = rng.integers(0, m.rows), rng.integers(0, m.cols)
        pts.append(m.centre(i, j))
        pts.append(m.centre(i + rng.random(), j + rng.random()))
    south, north, west, east = block
    for lat in np.arange(south, north + 1):
        for lon in np.arange(west, east + 1):
            pts.append((float(lat), float(lon)))                 # a corner of four tiles
            pts.append((float(lat), lon + 0.3333))               # on an edge
            pts.append((lat + 0.5, float(lon)))
            pts.append((lat + 0.4 * m.dlat, lon + 0.31))         # in a strip across an edge
            pts.append((lat + 0.31, lon - 0.6 * m.dlon))
            pts.append((lat - 0.5 * m.dlat, lon - 0.5 * m.dlon))
    return [(la, lo) for la, lo in pts if m.bilinear(la, lo) is not None]


def compare(name, folder, work, block, rng):
    m = Mosaic(folder, work)
    pts = probe_points(m, rng, block)
    got, done = cli_heights(folder, pts)
    bad = 0
    for (lat, lon), h in zip(pts, got):
        want = m.bilinear(lat, lon)
        if math.isnan(want):
            ok = h is None
        elif h is None:
            ok = False
        elif m.floating:
            ok = abs(h - want) <= 0.0051 + 1e-4 * abs(want)
        else:
            # Whole metres, rounded half up; a float's last bit may tip a half.
            ok = h == math.floor(want + 0.5) or abs(want - math.floor(want) - 0.5) < 1e-6
        if not ok:
            bad += 1
            if bad <= 5:
                check(False, f"{name}: at ({lat:.9f}, {lon:.9f}) kestrome gives {h}, GDAL {want}")
    print(f"{name}: {len(pts)} points, {bad} differ")
    check(bad == 0, f"{name}: {bad} of {len(pts)} heights differ from GDAL's")
    return m


def compare_grid(name, folder, work, box):
    """A grid exported as .xyz holds GDAL's heights with their fractions, and
    the same grid as .asc reads back in GDAL as those heights."""
    m = Mosaic(folder, work)
    top, bottom, left, right = box
    xyz, asc = os.path.join(work, name + ".xyz"), os.path.join(work, name + ".asc")
    for out in (xyz, asc):
        done = subprocess.run([CLI, "grid", folder, out, f"--top={top}", f"--bottom={bottom}", f"--left={left}",
                               f"--right={right}", "--samples=37", "--quiet"], capture_output=True, text=True)
        check(done.returncode == 0, f"{name}: grid {out} exited {done.returncode}: {done.stderr}")
    rows = [line.split() for line in open(xyz)]
    bad = 0
    for lon, lat, h in rows:
        want = m.bilinear(float(lat), float(lon))
        ok = want is not None and abs(float(h) - want) <= 0.0051 + 1e-4 * abs(want)
        bad += not ok
        if not ok and bad <= 3:
            check(False, f"{name}: grid at ({lat}, {lon}) gives {h}, GDAL {want}")
    check(bad == 0, f"{name}: {bad} of {len(rows)} grid heights differ from GDAL's")
    check(any("." in h for _, _, h in rows), f"{name}: the grid's heights keep their fractions")
    ds = gdal.Open(asc)   # kept: a band outlives no dataset
    grid = ds.GetRasterBand(1).ReadAsArray().ravel()
    check(np.allclose(grid, [float(h) for _, _, h in rows], atol=1e-9),
          f"{name}: the .asc holds the .xyz's heights")
    print(f"{name}: grid of {len(rows)} points, {bad} differ")


def compare_whole_tile(name, tile, work):
    """A GeoTIFF tile written whole, in each georeferenced format, sits where
    GDAL finds the source; the .asc holds its samples to the centimetre."""
    source = gdal.Open(tile)
    want = source.GetGeoTransform()
    samples = source.GetRasterBand(1).ReadAsArray().astype("float64")
    for ext in ("asc", "png", "r16", "xyz"):
        out = os.path.join(work, f"{name}.{ext}")
        done = subprocess.run([CLI, "tile", tile, out, "--quiet"], capture_output=True, text=True)
        check(done.returncode == 0, f"{name}: tile to .{ext} exited {done.returncode}: {done.stderr}")
        if ext == "xyz":
            # GDAL's XYZ reader wants square cells; its lines are checked instead.
            first = open(out).readline().split()
            check(abs(float(first[0]) - (want[0] + want[1] / 2)) < 1e-9
                  and abs(float(first[1]) - (want[3] + want[5] / 2)) < 1e-9
                  and abs(float(first[2]) - samples[0, 0]) <= 0.005, f"{name}: the .xyz's first point {first}")
            continue
        ds = gdal.Open(out)
        got = ds.GetGeoTransform()
        check(ds.RasterXSize == source.RasterXSize and ds.RasterYSize == source.RasterYSize,
              f"{name}.{ext}: {ds.RasterXSize} x {ds.RasterYSize}")
        check(max(abs(a - b) for a, b in zip(got, want)) < 1e-9, f"{name}.{ext}: geotransform {got}, source {want}")
        if ext == "asc":
            values = ds.GetRasterBand(1).ReadAsArray().astype("float64")
            # (to the centimetre, and GDAL reads the .asc back as 32-bit floats)
            check(np.abs(values - samples).max() <= 0.0051, f"{name}.asc: heights differ from the source")
    print(f"{name}: whole tile placed as the source")


def main():
    rng = np.random.default_rng(7)
    with tempfile.TemporaryDirectory() as work:
        root = os.path.join(work, "products")
        subprocess.run(["/usr/bin/python3", os.path.join(HERE, "make_products.py"), root], check=True)
        compare("Copernicus GLO-30 2x2", os.path.join(root, "copernicus"), work, (45, 46, 6, 7), rng)
        compare("Copernicus GLO-90", os.path.join(root, "glo90"), work, (45, 45, 6, 6), rng)
        compare("AW3D30 2x2", os.path.join(root, "aw3d30"), work, (45, 46, 6, 7), rng)
        compare("ASTER 2x2 with a void", os.path.join(root, "aster"), work, (45, 46, 6, 7), rng)
        compare("USGS 3DEP", os.path.join(root, "usgs"), work, (45, 45, 6, 6), rng)
        compare("any GeoTIFF", os.path.join(root, "geotiff"), work, (45, 45, 6, 6), rng)

        # High latitudes: narrower cells, still on the tile's own lattice.
        for south, cols in ((57, 240), (75, 120)):
            folder = os.path.join(work, f"n{south}")
            os.makedirs(folder)
            name = f"Copernicus_DSM_COG_10_N{south}_00_E006_00_DEM.tif"
            os.symlink(os.path.join(root, "copernicus-north", name), os.path.join(folder, name))
            m = compare(f"Copernicus N{south}", folder, work, (south, south, 6, 6), rng)
            check(m.cols == cols, f"N{south}: {m.cols} columns, expected {cols}")

        compare_grid("Copernicus grid", os.path.join(root, "copernicus"), work, (46.9, 45.1, 6.1, 7.9))
        compare_grid("USGS grid", os.path.join(root, "usgs"), work, (45.99, 45.01, 6.01, 6.99))

        compare_whole_tile("whole Copernicus N57", os.path.join(
            root, "copernicus-north", "Copernicus_DSM_COG_10_N57_00_E006_00_DEM.tif"), work)
        compare_whole_tile("whole USGS", os.path.join(root, "usgs", "USGS_13_n46e006.tif"), work)
        compare_whole_tile("whole AW3D30", os.path.join(root, "aw3d30", "ALPSMLC30_N045E006_DSM.tif"), work)

        # A GPS track over Copernicus tiles gets GDAL's heights, fractions kept.
        m = Mosaic(os.path.join(root, "copernicus"), work)
        track = [(45.2 + k * 0.0137, 6.3 + k * 0.0091) for k in range(120)]
        gpx = os.path.join(work, "track.gpx")
        with open(gpx, "w") as f:
            f.write('<?xml version="1.0"?>\n<gpx version="1.1" creator="test" '
                    'xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg>\n')
            f.writelines('<trkpt lat="%.9f" lon="%.9f"></trkpt>\n' % p for p in track)
            f.write("</trkseg></trk></gpx>\n")
        done = subprocess.run([CLI, "gpx", os.path.join(root, "copernicus"), gpx, gpx[:-4] + "-out.gpx"],
                              capture_output=True, text=True)
        check(done.returncode == 0, f"gpx over Copernicus exited {done.returncode}: {done.stderr}")
        eles = [float(e) for e in __import__("re").findall(r"<ele>([^<]*)</ele>", open(gpx[:-4] + "-out.gpx").read())]
        check(len(eles) == len(track), f"gpx: {len(eles)} heights for {len(track)} points")
        bad = [(p, e, m.bilinear(*p)) for p, e in zip(track, eles) if abs(e - m.bilinear(*p)) > 0.0051 + 1e-4 * e]
        check(not bad, f"gpx heights differ from GDAL's: {bad[:3]}")
        check(any(e != int(e) for e in eles), "gpx heights keep their fractions")

        # NASADEM: the .hgt inside the archive, beside its other layers.
        got, _ = cli_heights(os.path.join(root, "nasadem"), [(45.5, 6.5), (45.123, 6.789)])
        lat = np.array([45.5, 45.123])
        lon = np.array([6.5, 6.789])
        tile = np.frombuffer(__import__("zipfile").ZipFile(
            os.path.join(root, "nasadem", "NASADEM_HGT_n45e006.zip")).read("n45e006.hgt"), ">i2").reshape(1201, 1201)
        for k in range(2):
            y, x = (46 - lat[k]) * 1200, (lon[k] - 6) * 1200
            i, j = int(y), int(x)
            dy, dx = y - i, x - j
            v = tile[i, j] * (1 - dy) * (1 - dx) + tile[i + 1, j] * dy * (1 - dx) + tile[i, j + 1] * (1 - dy) * dx \
                + tile[i + 1, j + 1] * dy * dx
            check(got[k] == math.floor(v + 0.5), f"NASADEM at {lat[k]}, {lon[k]}: {got[k]}, expected {v}")

        # Refused, each naming its file and saying why.
        _, done = cli_heights(os.path.join(root, "projected"), [(45.5, 6.5)])
        check("utm.tif" in done.stderr and "EPSG:32632" in done.stderr and "gdalwarp -t_srs EPSG:4326" in done.stderr,
              f"a projected GeoTIFF is refused with its system and a way out: {done.stderr}")
        got, done = cli_heights(os.path.join(root, "truncated"), [(45.5, 6.5)])
        check(got == [None] and "Copernicus_DSM_COG_10_N45_00_E006_00_DEM.tif" in done.stderr
              and done.returncode == 1, f"a truncated tile is refused with its name: {done.stderr}")

        # The missing tiles of a Copernicus folder have Copernicus names, and
        # a point in the strip beside a present tile asks for none.
        folder = os.path.join(root, "copernicus")
        done = subprocess.run([CLI, "missing", folder, "--top=46.999", "--bottom=44.5", "--left=6", "--right=7.9"],
                              capture_output=True, text=True)
        check(done.stdout.split() == ["Copernicus_DSM_COG_10_N44_00_E006_00_DEM.tif",
                                      "Copernicus_DSM_COG_10_N44_00_E007_00_DEM.tif"],
              f"missing in a Copernicus folder: {done.stdout!r} {done.stderr}")
        # (The fixture's tiles have 360 rows: their strips are 10 arc-seconds wide.)
        done = subprocess.run([CLI, "missing", folder, "--top=46.5", "--bottom=45.0003", "--left=6.5",
                               "--right=7.9985"], capture_output=True, text=True)
        check(done.stdout.split() == [], f"points in the strip beside a present tile: {done.stdout!r}")
    if failures:
        print(f"{len(failures)} failures")
        sys.exit(1)
    print("all products read as GDAL reads them")


if __name__ == "__main__":
    main()
