"""kestrome-cli contour beside gdal_contour on the same lattice: for every
level the lines' total length and the count of closed rings (those that
enclose anything) agree within 0.5%; the GeoJSON, the Shapefile, the
GeoPackage and the OpenStreetMap file open in GDAL with their fields and
WGS 84. A 3" and a 1" tile, each with a void, are traced whole by both."""
import collections
import os
import subprocess
import tempfile

import numpy as np
from osgeo import gdal, ogr

from gdal_support import check, finish, run, write_tile

ogr.UseExceptions()


def terrain(size):
    """Hills and valleys of a few kilometres, a void of 40 x 60 samples."""
    def values(i, j):
        y, x = i / (size - 1), j / (size - 1)
        h = (900 + 500 * np.sin(7.1 * x + 1.3) * np.cos(5.3 * y + 0.4) + 260 * np.sin(17.0 * x * y + 2.0)
             + 120 * np.cos(23.0 * x - 11.0 * y))
        h = np.round(h)
        void = (i > size // 3) & (i < size // 3 + 40) & (j > size // 2) & (j < size // 2 + 60)
        return np.where(void, -32768, h)
    return values


def lines(path, field):
    """Per level: the total length (degrees) within the lattice, and the
    count of closed rings. GDAL draws a line on to the outer edge of the
    border pixels, half a sample beyond the lattice: clipped there."""
    lengths, rings = collections.Counter(), collections.Counter()
    ds = ogr.Open(path)
    lattice = ogr.CreateGeometryFromWkt("POLYGON ((6 45, 7 45, 7 46, 6 46, 6 45))")
    for feature in ds.GetLayer(0):
        geometry = feature.GetGeometryRef()
        level = feature.GetField(field)
        lengths[level] += geometry.Intersection(lattice).Length()
        points = geometry.GetPoints()
        # A ring around a lone sample on the level encloses nothing: GDAL
        # writes one, a few billionths of a degree across; it is not counted.
        west, east, south, north = geometry.GetEnvelope()
        rings[level] += len(points) > 3 and points[0] == points[-1] and east - west > 1e-6 and north - south > 1e-6
    return lengths, rings


with tempfile.TemporaryDirectory() as work:
    for size, interval in ((1201, 50), (3601, 100)):
        tile = os.path.join(work, "N45E006.hgt")
        write_tile(tile, size, terrain(size))
        ours = os.path.join(work, f"k{size}.geojson")
        theirs = os.path.join(work, f"g{size}.gpkg")
        run("contour", tile, ours, f"--interval={interval}")
        subprocess.run(["gdal_contour", "-q", "-i", str(interval), "-a", "elev", "-f", "GPKG", tile, theirs],
                       check=True)
        (ourLengths, ourRings), (theirLengths, theirRings) = lines(ours, "elevation"), lines(theirs, "elev")
        check(set(ourLengths) == set(theirLengths),
              f"{size}: levels {sorted(ourLengths)} against GDAL's {sorted(theirLengths)}")
        for level in sorted(theirLengths):
            a, b = ourLengths[level], theirLengths[level]
            check(abs(a - b) <= 0.005 * b, f"{size}: {level} m: length {a:.5f} against GDAL's {b:.5f}")
            r, s = ourRings[level], theirRings[level]
            check(abs(r - s) <= 0.005 * s, f"{size}: {level} m: {r} closed rings against GDAL's {s}")
        print(f'{size}: {len(theirLengths)} levels, {sum(ourRings.values())} rings '
              f'({sum(theirRings.values())} in GDAL), length {sum(ourLengths.values()):.4f} '
              f'({sum(theirLengths.values()):.4f})')

    # The GeoJSON as GDAL opens it: WGS 84, a line layer, its two fields.
    ds = ogr.Open(os.path.join(work, "k1201.geojson"))
    layer = ds.GetLayer(0)
    check(layer.GetSpatialRef().GetAuthorityCode(None) == "4326", "the GeoJSON is not in WGS 84")
    check(ogr.GT_Flatten(layer.GetGeomType()) == ogr.wkbLineString, "the GeoJSON's layer is not of lines")
    definition = layer.GetLayerDefn()
    fields = {definition.GetFieldDefn(k).GetName(): definition.GetFieldDefn(k).GetType()
              for k in range(definition.GetFieldCount())}
    check(fields.get("elevation") in (ogr.OFTInteger, ogr.OFTReal), f"elevation: {fields}")
    check(fields.get("index") == ogr.OFTInteger and
          definition.GetFieldDefn(definition.GetFieldIndex("index")).GetSubType() == ogr.OFSTBoolean,
          f"index is not a boolean field: {fields}")
    index = [f.GetField("index") for f in layer if f.GetField("elevation") % 250 == 0]
    check(index and all(index), "a level at a multiple of 250 m is not an index line")

    # The Shapefile of the same lines: the same lengths, WGS 84 from its .prj,
    # the two fields, its code page; nothing left beside it.
    tile = os.path.join(work, "N45E006.hgt")
    write_tile(tile, 1201, terrain(1201))
    shp = os.path.join(work, "shapes", "lines.shp")
    os.mkdir(os.path.dirname(shp))
    with open(os.path.join(work, "shapes", "lines.qix"), "w") as stale:
        stale.write("an index of the lines before")
    run("contour", tile, shp, "--interval=50")
    run("contour", tile, os.path.join(work, "k.geojson"), "--interval=50")
    check(sorted(os.listdir(os.path.dirname(shp))) ==
          ["lines.cpg", "lines.dbf", "lines.prj", "lines.shp", "lines.shx"],
          f"beside the Shapefile: {sorted(os.listdir(os.path.dirname(shp)))}")
    (shpLengths, shpRings), (jsonLengths, jsonRings) = lines(shp, "elevation"), lines(os.path.join(work, "k.geojson"), "elevation")
    check(shpRings == jsonRings, "the Shapefile's rings are not the GeoJSON's")
    for level in jsonLengths:
        # The GeoJSON's 7 decimals against the Shapefile's doubles.
        check(abs(shpLengths[level] - jsonLengths[level]) < 1e-5 * jsonLengths[level],
              f"{level} m: the Shapefile's length {shpLengths[level]} against the GeoJSON's {jsonLengths[level]}")
    ds = ogr.Open(shp)
    layer = ds.GetLayer(0)
    check(layer.GetSpatialRef() is not None and layer.GetSpatialRef().GetAuthorityCode(None) == "4326",
          "GDAL does not find WGS 84 in the Shapefile's .prj")
    check(ogr.GT_Flatten(layer.GetGeomType()) == ogr.wkbLineString, "the Shapefile's layer is not of lines")
    definition = layer.GetLayerDefn()
    check(definition.GetFieldDefn(definition.GetFieldIndex("elevation")).GetType() == ogr.OFTReal,
          "the Shapefile's elevation is not a real number")
    check(definition.GetFieldIndex("index") >= 0 and
          definition.GetFieldDefn(definition.GetFieldIndex("index")).GetType() == ogr.OFTInteger,
          "the Shapefile has no whole-number index field")
    index = {(f.GetField("elevation") % 250 == 0, f.GetField("index")) for f in layer}
    check(index == {(True, 1), (False, 0)}, f"the Shapefile's index lines: {index}")

    # The GeoPackage of the same lines: GDAL opens it as a WGS 84 line layer
    # with its spatial index, and finds the GeoJSON's lines in it.
    gpkg = os.path.join(work, "lines.gpkg")
    run("contour", tile, gpkg, "--interval=50")
    gpkgLengths, gpkgRings = lines(gpkg, "elevation")
    check(gpkgRings == jsonRings, "the GeoPackage's rings are not the GeoJSON's")
    for level in jsonLengths:
        check(abs(gpkgLengths[level] - jsonLengths[level]) < 1e-5 * jsonLengths[level],
              f"{level} m: the GeoPackage's length {gpkgLengths[level]} against the GeoJSON's {jsonLengths[level]}")
    ds = ogr.Open(gpkg)
    layer = ds.GetLayerByName("contours")
    check(layer is not None and layer.GetSpatialRef().GetAuthorityCode(None) == "4326",
          "the GeoPackage has no WGS 84 layer 'contours'")
    index = ds.ExecuteSQL("SELECT HasSpatialIndex('contours', 'geom')")
    check(index.GetNextFeature().GetField(0) == 1, "the GeoPackage's layer has no spatial index")
    ds.ReleaseResultSet(index)
    definition = layer.GetLayerDefn()
    field = definition.GetFieldDefn(definition.GetFieldIndex("index"))
    check(field.GetType() == ogr.OFTInteger and field.GetSubType() == ogr.OFSTBoolean,
          "the GeoPackage's index is not a boolean")
    # A window asked through the index finds the lines the whole layer has there.
    layer.SetSpatialFilterRect(6.4, 45.4, 6.6, 45.6)
    windowed = layer.GetFeatureCount()
    layer.SetSpatialFilter(None)
    inside = sum(1 for f in layer if f.GetGeometryRef().Intersects(
        ogr.CreateGeometryFromWkt("POLYGON ((6.4 45.4, 6.6 45.4, 6.6 45.6, 6.4 45.6, 6.4 45.4))")))
    check(windowed >= inside > 0, f"the spatial index finds {windowed} lines where {inside} are")
    check(subprocess.run(["ogrinfo", "-q", gpkg], capture_output=True, text=True).stderr.strip() == "",
          "ogrinfo warns about the GeoPackage")

    # The OpenStreetMap file of the same lines: osmium's check finds every
    # node its ways ask for, and GDAL's OSM driver reads the lines back, each
    # level's length the GeoJSON's.
    pbf = os.path.join(work, "lines.osm.pbf")
    run("contour", tile, pbf, "--interval=50")
    checked = subprocess.run(["osmium", "check-refs", pbf], capture_output=True, text=True)
    check(checked.returncode == 0 and "Nodes in ways missing: 0" in checked.stderr,
          f"osmium check-refs: {checked.returncode} {checked.stderr}")
    info = subprocess.run(["osmium", "fileinfo", "-e", "-g", "data.objects_ordered", pbf], capture_output=True,
                          text=True)
    check(info.stdout.strip() == "yes", f"the nodes and ways are not in order: {info.stdout} {info.stderr}")
    osmLengths = collections.Counter()
    gdal.SetConfigOption("OSM_USE_CUSTOM_INDEXING", "NO")   # its own index takes no negative ids
    # GDAL's OSM settings drop "ele": a copy of them that keeps it.
    with open("/usr/share/gdal/osmconf.ini") as settings, open(os.path.join(work, "osmconf.ini"), "w") as kept:
        kept.write(settings.read().replace("source,time,ele,", "source,time,"))
    gdal.SetConfigOption("OSM_CONFIG_FILE", os.path.join(work, "osmconf.ini"))
    ds = ogr.Open(pbf)
    for feature in ds.GetLayerByName("lines"):
        tags = feature.GetField("other_tags") or ""
        check('"contour"=>"elevation"' in tags, f"a way without contour=elevation: {tags}")
        osmLengths[float(tags.split('"ele"=>"')[1].split('"')[0])] += feature.GetGeometryRef().Length()
    ds = None
    for level in jsonLengths:
        # A ring split into ways is two lines or more here: lengths add up.
        check(abs(osmLengths[level] - jsonLengths[level]) < 1e-5 * jsonLengths[level],
              f"{level} m: the OSM file's length {osmLengths[level]} against the GeoJSON's {jsonLengths[level]}")

finish("contours in GDAL")
