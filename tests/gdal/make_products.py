#!/usr/bin/python3
"""Makes, with GDAL, a folder of tiles for each elevation product as its
publisher lays them out (names, sample types, placement, no-data), at a
tenth of the real sample counts so that the tests stay quick:

  copernicus/  Copernicus GLO-30: a 2x2 block N45-N46 E006-E007 (one tile
               in a folder of its own name)
  copernicus-north/  N57 (cells 1.5 times as wide as high) and N75 (3 times)
  glo90/       Copernicus GLO-90: N45 E006
  nasadem/     NASADEM_HGT_n45e006.zip holding n45e006.hgt and other layers
  aw3d30/      ALPSMLC30: 2x2 block, area-registered, Int16
  aster/       ASTGTMV003: 2x2 block, shared edges, Int16, a void block, a _num.tif
  usgs/        USGS_13: N45 E006 (named n46e006), 6 samples of overlap, Float32
  geotiff/     any GeoTIFF: a Float64 raster in EPSG:4269 of its own extent
  projected/   a GeoTIFF in UTM
  truncated/   a Copernicus tile cut short

Usage: make_products.py FOLDER
       make_products.py --full FOLDER SOUTH WEST COUNT
  --full: COUNT Copernicus GLO-30 tiles at their real size eastwards from
  (SOUTH, WEST), for the benchmarks.
"""
import math
import os
import struct
import sys
import zipfile

import numpy as np
from osgeo import gdal, osr

gdal.UseExceptions()


def height(lat, lon):
    """A smooth surface with fractions: different at every sample."""
    return (800 + 300 * np.sin(lat * 3.1) * np.cos(lon * 2.3) + 40 * np.sin(lat * 41 + lon * 37)
            + 0.37 * np.cos(lat * 900))


def srs(epsg):
    s = osr.SpatialReference()
    s.ImportFromEPSG(epsg)
    return s.ExportToWkt()


def write(path, lats, lons, dtype, point, nodata=None, void=None, epsg=4326,
          options=('TILED=YES', 'BLOCKXSIZE=128', 'BLOCKYSIZE=128', 'COMPRESS=DEFLATE')):
    """A GeoTIFF whose sample (i, j) is at (lats[i], lons[j])."""
    rows, cols = len(lats), len(lons)
    dlat = (lats[0] - lats[-1]) / (rows - 1)
    dlon = (lons[-1] - lons[0]) / (cols - 1)
    gdal_type = {'float32': gdal.GDT_Float32, 'float64': gdal.GDT_Float64, 'int16': gdal.GDT_Int16,
                 'int32': gdal.GDT_Int32}[dtype]
    opts = list(options)
    if dtype.startswith('float'):
        opts.append('PREDICTOR=3')
    elif 'COMPRESS=DEFLATE' in opts:
        opts.append('PREDICTOR=2')
    os.makedirs(os.path.dirname(path), exist_ok=True)
    ds = gdal.GetDriverByName('GTiff').Create(path, cols, rows, 1, gdal_type, opts)
    # GDAL's geotransform is always the first cell's corner.
    ds.SetGeoTransform([lons[0] - dlon / 2, dlon, 0, lats[0] + dlat / 2, 0, -dlat])
    ds.SetProjection(srs(epsg))
    if point:
        ds.SetMetadataItem('AREA_OR_POINT', 'Point')
    la, lo = np.meshgrid(lats, lons, indexing='ij')
    values = height(la, lo)
    if dtype.startswith('int'):
        values = np.floor(values + 0.5)
    values = values.astype(dtype)
    if void is not None:
        r0, r1, c0, c1 = void
        values[r0:r1, c0:c1] = nodata
    band = ds.GetRasterBand(1)
    if nodata is not None:
        band.SetNoDataValue(nodata)
    band.WriteArray(values)
    ds = None


def copernicus(folder, south, west, n, glo=10, own_folder=False):
    """n rows; the width by latitude band; first sample on the NW corner."""
    band = abs(south + 0.5)
    factor = 1 if band < 50 else 1.5 if band < 60 else 2 if band < 70 else 3 if band < 80 else 5 if band < 85 else 10
    cols = int(round(n / factor))
    lats = (south + 1) - np.arange(n) / n
    lons = west + np.arange(cols) / cols
    name = 'Copernicus_DSM_COG_%d_%s%02d_00_%s%03d_00_DEM' % (
        glo, 'N' if south >= 0 else 'S', abs(south), 'E' if west >= 0 else 'W', abs(west))
    path = os.path.join(folder, name, name + '.tif') if own_folder else os.path.join(folder, name + '.tif')
    write(path, lats, lons, 'float32', True)
    return path


def nasadem(folder, south, west, n):
    lats = (south + 1) - np.arange(n) / (n - 1)
    lons = west + np.arange(n) / (n - 1)
    la, lo = np.meshgrid(lats, lons, indexing='ij')
    values = np.floor(height(la, lo) + 0.5).astype('>i2')
    tile = '%s%02d%s%03d' % ('n' if south >= 0 else 's', abs(south), 'e' if west >= 0 else 'w', abs(west))
    os.makedirs(folder, exist_ok=True)
    with zipfile.ZipFile(os.path.join(folder, 'NASADEM_HGT_%s.zip' % tile), 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr(tile + '.num', bytes(n * n))
        z.writestr(tile + '.hgt', values.tobytes())
        z.writestr(tile + '.swb', bytes(n * n))


def full_size(folder, south, wests):
    """Copernicus GLO-30 tiles at their real size (3600 x 3600, 1024 x 1024 blocks)."""
    lats = (south + 1) - np.arange(3600) / 3600
    for west in wests:
        lons = west + np.arange(3600) / 3600
        name = 'Copernicus_DSM_COG_10_%s%02d_00_%s%03d_00_DEM.tif' % ('N' if south >= 0 else 'S', abs(south),
                                                                  'E' if west >= 0 else 'W', abs(west))
        write(os.path.join(folder, name), lats, lons, 'float32', True,
              options=('TILED=YES', 'BLOCKXSIZE=1024', 'BLOCKYSIZE=1024', 'COMPRESS=DEFLATE'))


def main():
    if sys.argv[1] == '--full':
        # --full FOLDER SOUTH WEST COUNT: COUNT tiles eastwards from (SOUTH, WEST).
        folder, south, west, count = sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
        full_size(folder, south, range(west, west + count))
        return
    root = sys.argv[1]
    n = 360
    for lat in (45, 46):
        for lon in (6, 7):
            copernicus(os.path.join(root, 'copernicus'), lat, lon, n, own_folder=(lat, lon) == (46, 7))
    copernicus(os.path.join(root, 'copernicus-north'), 57, 6, n)
    copernicus(os.path.join(root, 'copernicus-north'), 75, 6, n)
    copernicus(os.path.join(root, 'glo90'), 45, 6, n // 3, glo=30)
    nasadem(os.path.join(root, 'nasadem'), 45, 6, 1201)
    for lat in (45, 46):
        for lon in (6, 7):
            tag = 'N%03dE%03d' % (lat, lon)
            # Area-registered: corners on whole degrees, centres half a cell in.
            lats = (lat + 1) - (np.arange(n) + 0.5) / n
            lons = lon + (np.arange(n) + 0.5) / n
            write(os.path.join(root, 'aw3d30', 'ALPSMLC30_%s_DSM.tif' % tag), lats, lons, 'int16', False)
            # Shared edges, as SRTM: n + 1 samples from corner to corner.
            tag = 'N%02dE%03d' % (lat, lon)
            lats = (lat + 1) - np.arange(n + 1) / n
            lons = lon + np.arange(n + 1) / n
            void = (100, 140, 200, 260) if (lat, lon) == (45, 6) else None
            write(os.path.join(root, 'aster', 'ASTGTMV003_%s_dem.tif' % tag), lats, lons, 'int16', False,
                  nodata=-9999, void=void)
    lats = 46 - np.arange(n + 1) / n
    lons = 6 + np.arange(n + 1) / n
    write(os.path.join(root, 'aster', 'ASTGTMV003_N45E006_num.tif'), lats, lons, 'int16', False)
    # 3DEP: 6 cells beyond each edge, cells on a 1/n lattice, named by the NW corner.
    lats = 46 + 6 / n - (np.arange(n + 12) + 0.5) / n
    lons = 6 - 6 / n + (np.arange(n + 12) + 0.5) / n
    write(os.path.join(root, 'usgs', 'USGS_13_n46e006.tif'), lats, lons, 'float32', False, nodata=-999999)
    # Any GeoTIFF: its own extent, strips, Float64, NAD83.
    lats = 45.8 - np.arange(301) / 500
    lons = 6.1 + np.arange(401) / 500
    write(os.path.join(root, 'geotiff', 'my survey.tif'), lats, lons, 'float64', True, epsg=4269,
          options=('COMPRESS=LZW',))
    # Projected: refused.
    os.makedirs(os.path.join(root, 'projected'), exist_ok=True)
    ds = gdal.GetDriverByName('GTiff').Create(os.path.join(root, 'projected', 'utm.tif'), 20, 20, 1, gdal.GDT_Int16)
    ds.SetGeoTransform([300000, 30, 0, 5000000, 0, -30])
    ds.SetProjection(srs(32632))
    ds = None
    # Cut short: the header reads, the samples do not.
    path = copernicus(os.path.join(root, 'truncated'), 45, 6, n)
    size = os.path.getsize(path)
    with open(path, 'r+b') as f:
        f.truncate(size // 2)



if __name__ == '__main__':
    main()
