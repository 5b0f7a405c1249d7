#!/usr/bin/env bash
# Kestrome's benchmarks against peer tools, side by side in one run.
# Usage: bench/run-all.sh BUILD_DIR
# The window's own path needs a display: run this under one virtual display
# (the Makefile does), so that starting it is nobody's time.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${ROUNDS:-5}
work=$(mktemp -d /tmp/kestrome-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tiles"
tile="$work/tiles/N45E006.hgt"
"$build/bench/kestrome_bench" make-tile "$tile"
cli="$build/kestrome-cli"

now() { date +%s%N; }
# Runs "$@" once and prints its wall time in seconds.
timed() { local a b; a=$(now); "$@" >/dev/null 2>&1; b=$(now); echo "scale=6; ($b - $a) / 1000000000" | bc; }
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# Alternates command A and command B; prints both medians and the ratio B/A.
# With FRESH set to a path, that path is removed (untimed) before each run
# of A: a rewrite then writes a new file, as a user's usually does, instead
# of also paying for the file system's release of the last round's output.
compare() {
  local name=$1; shift
  local -a a b; local sep=0
  for x in "$@"; do
    if [[ $x == "--" ]]; then sep=1; continue; fi
    if (( sep )); then b+=("$x"); else a+=("$x"); fi
  done
  local ta=() tb=()
  for _ in $(seq 1 "$rounds"); do
    [[ -n ${FRESH:-} ]] && rm -f "$FRESH"
    ta+=("$(timed "${a[@]}")")
    tb+=("$(timed "${b[@]}")")
  done
  local ma mb
  ma=$(printf '%s\n' "${ta[@]}" | median)
  mb=$(printf '%s\n' "${tb[@]}" | median)
  printf '%-52s kestrome %7.3f s   peer %7.3f s   peer/kestrome %5.1fx\n' "$name" "$ma" "$mb" "$(echo "scale=3; $mb / $ma" | bc)"
}

echo "== Whole 1-arc-second tile (12,967,201 samples), $rounds alternating rounds, medians"
compare "CSV table vs gdal_translate -of AAIGrid" \
  "$build/bench/kestrome_bench" export csv "$tile" "$work/out.csv" -- \
  gdal_translate -q -of AAIGrid "$tile" "$work/peer.asc"
compare "map array vs gdal_translate -of AAIGrid" \
  "$build/bench/kestrome_bench" export warray "$tile" "$work/out.warray" -- \
  gdal_translate -q -of AAIGrid "$tile" "$work/peer.asc"
# The limit is writing the bytes: cat writing a file of the same size to the
# same place (the aim is a ratio of at least 0.5).
cp "$work/out.csv" "$work/same-size.csv"
compare "CSV table vs cat of a file of the same size" \
  "$build/bench/kestrome_bench" export csv "$tile" "$work/out.csv" -- \
  sh -c "cat '$work/same-size.csv' > '$work/cat.csv'"

echo "== Formats that other software reads, same tile (aim: 10x GDAL for text, or within 1.5x of dd; 2x for PNG)"
compare "ESRI ASCII grid vs gdal_translate -of AAIGrid" \
  "$cli" tile --quiet --no-fsync "$tile" "$work/out.asc" -- gdal_translate -q -of AAIGrid "$tile" "$work/peer.asc"
compare "ESRI ASCII grid vs dd writing the same bytes" \
  "$cli" tile --quiet --no-fsync "$tile" "$work/out.asc" -- dd if="$work/out.asc" of="$work/dd.asc" bs=1M
compare "XYZ points vs gdal_translate -of XYZ" \
  "$cli" tile --quiet --no-fsync "$tile" "$work/out.xyz" -- gdal_translate -q -of XYZ "$tile" "$work/peer.xyz"
compare "XYZ points vs dd writing the same bytes" \
  "$cli" tile --quiet --no-fsync "$tile" "$work/out.xyz" -- dd if="$work/out.xyz" of="$work/dd.xyz" bs=1M
rm -f "$work"/*.xyz
compare "16-bit PNG vs gdal_translate -of PNG -ot UInt16 -scale" \
  "$cli" tile --quiet --no-fsync "$tile" "$work/out.png" -- gdal_translate -q -of PNG -ot UInt16 -scale "$tile" "$work/peer.png"
# A Cloud Optimized GeoTIFF: GDAL's COG driver with DEFLATE, as a GIS user
# would make one (aim: 2x, and a file no more than 5% larger).
compare "Cloud Optimized GeoTIFF vs gdal_translate -of COG -co COMPRESS=DEFLATE" \
  "$cli" tile --quiet --no-fsync "$tile" "$work/out.tif" -- \
  gdal_translate -q -of COG -co COMPRESS=DEFLATE "$tile" "$work/peer.tif"
echo "  sizes: kestrome $(stat -c %s "$work/out.tif") bytes, GDAL $(stat -c %s "$work/peer.tif") bytes"
/usr/bin/time -f "%M" -o "$work/rss" "$cli" tile --quiet --no-fsync "$tile" "$work/out.tif"
echo "  peak resident memory writing it: $(( $(cat "$work/rss") / 1024 )) MiB"
rm -f "$work"/*.tif
# GDAL opens a .hgt only under a tile's name.
mkdir -p "$work/voids"
"$build/bench/kestrome_bench" make-void-tile "$tile" "$work/voids/N45E006.hgt"
compare "filling 1% voids vs gdal_fillnodata.py (aim: 5x)" \
  "$build/bench/kestrome_bench" fill "$work/voids/N45E006.hgt" "$work/filled.hgt" -- \
  gdal_fillnodata.py -q "$work/voids/N45E006.hgt" "$work/peer-filled.tif"

echo "== Grid of 1000 x 1000 points from the same tile"
# Rows 45.999 .. 45.000 and columns 6.000 .. 6.999 at 0.001 degree.
peer=(gdalwarp -q -overwrite -r bilinear -te 6.0 45.0 7.0 46.0 -ts 1000 1000 -of XYZ "$tile" "$work/peer.xyz")
compare "core grid writer, CSV, vs gdalwarp -r bilinear -of XYZ" \
  "$build/bench/kestrome_bench" grid "$work/tiles" "$work/grid.csv" 45.999 45.0 6.0 6.999 0.001 -- "${peer[@]}"
compare "core grid writer, map array, vs gdalwarp" \
  "$build/bench/kestrome_bench" grid "$work/tiles" "$work/grid.warray" 45.999 45.0 6.0 6.999 0.001 -- "${peer[@]}"
if [[ -n ${DISPLAY:-} ]]; then
  compare "window's grid path (MainFrame), CSV, vs gdalwarp" \
    "$build/bench/kestrome_grid_bench" "$work/tiles" "$work/grid.csv" 45.999 45.0 6.0 6.999 0.001 -- "${peer[@]}"
  compare "window's grid path (MainFrame), map array, vs gdalwarp" \
    "$build/bench/kestrome_grid_bench" "$work/tiles" "$work/grid.warray" 45.999 45.0 6.0 6.999 0.001 -- "${peer[@]}"
else
  echo "(no display: the window's grid path was not measured)"
fi

echo "== kestrome-cli, in the same run"
compare "cli tile (fsync included) vs gdal_translate" \
  "$cli" tile --quiet "$tile" "$work/cli.csv" -- gdal_translate -q -of AAIGrid "$tile" "$work/peer.asc"
compare "cli tile --no-fsync vs gdal_translate" \
  "$cli" tile --quiet --no-fsync "$tile" "$work/cli.csv" -- gdal_translate -q -of AAIGrid "$tile" "$work/peer.asc"
compare "cli grid (fsync included) vs gdalwarp" \
  "$cli" grid --quiet "$work/tiles" "$work/cli-grid.csv" --top=45.999 --bottom=45.0 --left=6.0 --right=6.999 --resolution=0.001 -- "${peer[@]}"
mkdir -p "$work/eight" "$work/eight-out"
for k in 0 1 2 3 4 5 6 7; do ln "$tile" "$work/eight/N45E00$k.hgt"; done
compare "8 tiles: cli --jobs=2 vs --jobs=1 (fsync included)" \
  "$cli" tile --quiet --jobs=2 --output-dir="$work/eight-out" "$work"/eight/*.hgt -- \
  "$cli" tile --quiet --jobs=1 --output-dir="$work/eight-out" "$work"/eight/*.hgt
compare "8 tiles: cli --jobs=2 vs --jobs=1, --no-fsync" \
  "$cli" tile --quiet --no-fsync --jobs=2 --output-dir="$work/eight-out" "$work"/eight/*.hgt -- \
  "$cli" tile --quiet --no-fsync --jobs=1 --output-dir="$work/eight-out" "$work"/eight/*.hgt

# The same into memory, where no disk throttles the writes.
shm=$(mktemp -d /dev/shm/kestrome-bench-XXXXXX)
compare "8 tiles into /dev/shm: --jobs=2 vs --jobs=1" \
  "$cli" tile --quiet --no-fsync --jobs=2 --output-dir="$shm" "$work"/eight/*.hgt -- \
  "$cli" tile --quiet --no-fsync --jobs=1 --output-dir="$shm" "$work"/eight/*.hgt
rm -rf "$shm"

echo "== Compressed 1-arc-second tiles: loading against the tools that unpack them (aim: at most 1.3x their time)"
mkdir -p "$work/packed"
(cd "$work/tiles" && zip -q -9 "$work/packed/N45E006.SRTMGL1.hgt.zip" N45E006.hgt)
gzip -c -9 "$tile" > "$work/packed/N45E006.hgt.gz"
compare "load .hgt.zip vs unzip -p > /dev/null" \
  "$build/bench/kestrome_bench" load "$work/packed/N45E006.SRTMGL1.hgt.zip" -- \
  sh -c "unzip -p '$work/packed/N45E006.SRTMGL1.hgt.zip' > /dev/null"
compare "load .hgt.gz vs gzip -dc > /dev/null" \
  "$build/bench/kestrome_bench" load "$work/packed/N45E006.hgt.gz" -- \
  sh -c "gzip -dc '$work/packed/N45E006.hgt.gz' > /dev/null"
compare "load .hgt (plain) vs cat > /dev/null" \
  "$build/bench/kestrome_bench" load "$tile" -- sh -c "cat '$tile' > /dev/null"

echo "== Peak memory of grids that cross many 1-arc-second tiles (hard links of one tile)"
mkdir -p "$work/row20"
for lon in $(seq 0 19); do ln "$tile" "$work/row20/$(printf 'N45E%03d.hgt' "$lon")"; done
/usr/bin/time -f "%M" -o "$work/rss" "$cli" grid --quiet --no-fsync "$work/row20" "$work/row20.csv" \
  --top=45.99 --bottom=45.01 --left=0.01 --right=19.99 --resolution=0.001 >/dev/null
echo "a row of twenty tiles, 20,000 x 981 points: peak resident memory $(( $(cat "$work/rss") / 1024 )) MiB (aim: under 250 MiB)"
rm -f "$work/row20.csv"
mkdir -p "$work/block"
for lat in $(seq 40 47); do
  for lon in $(seq 0 9); do
    ln "$tile" "$work/block/$(printf 'N%02dE%03d.hgt' "$lat" "$lon")"
  done
done
/usr/bin/time -f "%M" -o "$work/rss" "$build/bench/kestrome_bench" grid "$work/block" "$work/block.csv" 47.99 40.01 0.01 9.99 0.01 >/dev/null
echo "an 8 x 10 degree block: peak resident memory $(( $(cat "$work/rss") / 1024 )) MiB (one band of ten whole tiles would hold $(( 10 * 25934402 / 1048576 )) MiB of samples)"

echo "== Preview pictures (the window draws them on a thread of its own)"
mkdir -p "$work/block5"
for lat in 45 46 47 48 49; do
  for lon in 0 1 2 3 4; do
    ln "$tile" "$work/block5/$(printf 'N%02dE%03d.hgt' "$lat" "$lon")"
  done
done
"$build/bench/kestrome_bench" preview "$tile" "$work/block5"

echo "== Contour lines of the same tile every 10 m, one round (gdal_contour takes minutes)"
rounds=1 compare "contours to .geojson vs gdal_contour -f GeoJSON (aim: 10x)" \
  "$cli" contour --quiet --no-fsync "$tile" "$work/contours.geojson" --interval=10 -- \
  sh -c "rm -f '$work/peer-contours.geojson'; gdal_contour -q -i 10 -a elevation -f GeoJSON '$tile' '$work/peer-contours.geojson'"
echo "  sizes: kestrome $(stat -c %s "$work/contours.geojson") bytes, GDAL $(stat -c %s "$work/peer-contours.geojson") bytes"
rm -f "$work"/*contours.geojson
rounds=1 compare "contours to .shp vs gdal_contour (Shapefile) (aim: 2x)" \
  "$cli" contour --quiet --no-fsync "$tile" "$work/contours.shp" --interval=10 -- \
  sh -c "rm -f '$work'/peer-contours.*; gdal_contour -q -i 10 -a elevation '$tile' '$work/peer-contours.shp'"
rm -f "$work"/*contours.*
rounds=1 compare "contours to .gpkg vs gdal_contour -f GPKG (aim: 3x)" \
  "$cli" contour --quiet --no-fsync "$tile" "$work/contours.gpkg" --interval=10 -- \
  sh -c "rm -f '$work/peer-contours.gpkg'; gdal_contour -q -i 10 -a elevation -f GPKG '$tile' '$work/peer-contours.gpkg'"
rm -f "$work"/*contours.*
echo

echo "== Hillshade and slope of the same tile as Cloud Optimized GeoTIFFs (aim: 1.5x gdaldem -of COG -co COMPRESS=DEFLATE, with -s 111120 as its manual says for degrees)"
FRESH="$work/hillshade.tif" compare "hillshade to .tif vs gdaldem hillshade -of COG" \
  "$cli" relief --quiet --no-fsync "$tile" "$work/hillshade.tif" --product=hillshade -- \
  gdaldem hillshade -q -s 111120 -compute_edges -of COG -co COMPRESS=DEFLATE "$tile" "$work/peer-hillshade.tif"
echo "  sizes: kestrome $(stat -c %s "$work/hillshade.tif") bytes, GDAL $(stat -c %s "$work/peer-hillshade.tif") bytes"
FRESH="$work/slope.tif" compare "slope to .tif vs gdaldem slope -of COG" \
  "$cli" relief --quiet --no-fsync "$tile" "$work/slope.tif" --product=slope -- \
  gdaldem slope -q -s 111120 -compute_edges -of COG -co COMPRESS=DEFLATE "$tile" "$work/peer-slope.tif"
echo "  sizes: kestrome $(stat -c %s "$work/slope.tif") bytes, GDAL $(stat -c %s "$work/peer-slope.tif") bytes"
rm -f "$work"/*hillshade.tif "$work"/*slope.tif
echo

echo "== Heights at a million points over the same tile (aim: 10x gdallocationinfo for CSV; GPX within 1.5x of expat's bare pass, below)"
# The same coordinates for both: a CSV table for kestrome-cli points, and
# "longitude latitude" lines on gdallocationinfo's standard input. GDAL
# answers the nearest sample, so --interpolation=nearest is the like for
# like; the bilinear default is shown as well.
"$(dirname "$0")/make-points.py" "$work"
gdal_points=(sh -c "gdallocationinfo -valonly -wgs84 '$tile' < '$work/points.txt' > '$work/gdal-heights.txt'")
FRESH="$work/points-out.csv"
compare "points, CSV, nearest vs gdallocationinfo -valonly -wgs84" \
  "$cli" points --no-fsync --interpolation=nearest "$work/tiles" "$work/points.csv" "$work/points-out.csv" -- "${gdal_points[@]}"
compare "points, CSV, bilinear vs gdallocationinfo" \
  "$cli" points --no-fsync "$work/tiles" "$work/points.csv" "$work/points-out.csv" -- "${gdal_points[@]}"
FRESH="$work/points-out.gpx"
compare "gpx track, nearest vs gdallocationinfo" \
  "$cli" gpx --no-fsync --interpolation=nearest "$work/tiles" "$work/points.gpx" "$work/points-out.gpx" -- "${gdal_points[@]}"
compare "gpx track, bilinear vs gdallocationinfo" \
  "$cli" gpx --no-fsync "$work/tiles" "$work/points.gpx" "$work/points-out.gpx" -- "${gdal_points[@]}"
# The bare pass of expat over the same track, handlers doing nothing: the
# least a rewrite by this parser can take (aim: gpx within 1.5x of it).
compare "gpx track, bilinear vs expat's bare pass (peer/kestrome: aim 0.67 or more)" \
  "$cli" gpx --no-fsync "$work/tiles" "$work/points.gpx" "$work/points-out.gpx" -- \
  "$build/bench/kestrome_bench" bare-expat "$work/points.gpx"
# The same, each run replacing the 80 MB the run before wrote: the file
# system's release of the old file is part of the time (shown, not aimed at).
FRESH=
compare "gpx track, bilinear, replacing its last output, vs expat's bare pass" \
  "$cli" gpx --no-fsync "$work/tiles" "$work/points.gpx" "$work/points-out.gpx" -- \
  "$build/bench/kestrome_bench" bare-expat "$work/points.gpx"
# The nearest sample is GDAL's answer: the two lists of heights agree, but
# at points exactly halfway between two samples, where each breaks the tie
# its own way (ours: to the south and east, always).
# (Its exit status is 1: the made tile has voids, which GDAL gives as -32768.)
"$cli" points --no-fsync --interpolation=nearest "$work/tiles" "$work/points.csv" "$work/points-out.csv" 2>/dev/null || true
paste -d, <(tail -n +2 "$work/points-out.csv" | sed 's/,$/,-32768/') "$work/gdal-heights.txt" |
  awk -F, 'function half(v) { f = v * 3600 - int(v * 3600); return f > 0.4999 && f < 0.5001 }
           $3 != $4 { if (half($1) || half($2)) ties++; else other++ }
           END { printf "nearest heights: %d differ from gdallocationinfo'"'"'s at halfway points, %d elsewhere (of a million)\n", ties, other }'

echo "== An elevation profile of a 100,000-point track (aim: at most 2x the time gpx takes on it, peer/kestrome 0.5 or more)"
# Both write to standard output: what the file system does with an output
# is no part of either. gpx adds the heights; profile reads the same track,
# works out the geodesics, looks up the same heights and writes its table.
compare "profile, CSV, vs gpx on the same track" \
  "$cli" profile --no-fsync "$work/tiles" "$work/track.gpx" - -- \
  "$cli" gpx --no-fsync "$work/tiles" "$work/track.gpx" -
compare "profile, 1000 x 400 PNG, vs gpx on the same track" \
  "$cli" profile --no-fsync "$work/tiles" "$work/track.gpx" "$work/profile.png" -- \
  "$cli" gpx --no-fsync "$work/tiles" "$work/track.gpx" -
rm -f "$work"/points* "$work"/track.gpx "$work"/profile.png

echo "== Points that cycle over six 1-arc-second tiles, more than the 128 MB of tiles kept (aim: 3,000 in under 2 s, a million in under a minute)"
mkdir -p "$work/six"
for k in 0 1 2 3 4 5; do ln "$tile" "$work/six/N45E00$k.hgt"; done
python3 - "$work" <<'PY'
import random, sys
work = sys.argv[1]
random.seed(2)
for name, count in (("cycle3k", 3000), ("cycle1m", 1000000)):
    with open(f"{work}/{name}.csv", "w") as f:
        f.write("lat,lon\n")
        for p in range(count):
            f.write("%.6f,%.6f\n" % (45 + random.random() * 0.999, p % 6 + random.random() * 0.999))
PY
for name in cycle3k cycle1m; do
  echo "$name: $(timed "$cli" points --no-fsync "$work/six" "$work/$name.csv" "$work/$name-out.csv") s"
done
rm -f "$work"/cycle*

echo "== Loading and lookups"
"$build/bench/kestrome_bench" lookups "$tile"

echo "== Copernicus GLO-30: full-size GeoTIFF tiles (Float32, DEFLATE with the floating-point predictor, 1024 x 1024 blocks) made by GDAL"
cop="$work/cop"
/usr/bin/python3 "$(dirname "$0")/../tests/gdal/make_products.py" --full "$cop" 45 6 2
/usr/bin/python3 "$(dirname "$0")/../tests/gdal/make_products.py" --full "$cop" 46 6 2
gdalbuildvrt -q "$work/cop.vrt" "$cop"/*.tif
compare "grid 1000 x 1000 over four tiles vs gdalwarp -r bilinear -ovr NONE (aim: 5x)" \
  "$cli" grid --quiet --no-fsync "$cop" "$work/cop-grid.xyz" --top=46.999 --bottom=45.001 --left=6.001 --right=7.999 \
  --resolution=0.002 -- \
  gdalwarp -q -overwrite -r bilinear -ovr NONE -te 6.0 45.0 8.0 47.0 -ts 1000 1000 -of XYZ "$work/cop.vrt" "$work/peer-cop.xyz"
copTile="$cop/Copernicus_DSM_COG_10_N45_00_E006_00_DEM.tif"
compare "whole tile to .asc vs gdal_translate -of AAIGrid (aim: 5x)" \
  "$cli" tile --quiet --no-fsync "$copTile" "$work/cop.asc" -- gdal_translate -q -of AAIGrid "$copTile" "$work/peer-cop.asc"
compare "whole tile to .asc vs dd writing the same bytes" \
  "$cli" tile --quiet --no-fsync "$copTile" "$work/cop.asc" -- dd if="$work/cop.asc" of="$work/dd-cop.asc" bs=1M
compare "whole tile to .tif (Float32) vs gdal_translate -of COG -co COMPRESS=DEFLATE (aim: 2x)" \
  "$cli" tile --quiet --no-fsync "$copTile" "$work/cop.tif" -- \
  gdal_translate -q -of COG -co COMPRESS=DEFLATE "$copTile" "$work/peer-cop.tif"
echo "  sizes: kestrome $(stat -c %s "$work/cop.tif") bytes, GDAL $(stat -c %s "$work/peer-cop.tif") bytes"
rm -f "$work"/*cop*.tif
# A million points scattered over the four tiles in random order: the
# worst case for reading blocks as points need them (a track touches a few
# blocks).
/usr/bin/python3 - "$work" <<'PY'
import random, sys
random.seed(3)
with open(sys.argv[1] + "/cop-points.csv", "w") as f, open(sys.argv[1] + "/cop-points.txt", "w") as g:
    f.write("lat,lon\n")
    for _ in range(1000000):
        la, lo = 45 + random.random() * 1.999, 6 + random.random() * 1.999
        f.write("%.6f,%.6f\n" % (la, lo))
        g.write("%.6f %.6f\n" % (lo, la))
PY
compare "1,000,000 scattered points, bilinear, vs gdallocationinfo (VRT) (aim: 5x)" \
  "$cli" points --no-fsync "$cop" "$work/cop-points.csv" "$work/cop-points-out.csv" -- \
  sh -c "gdallocationinfo -valonly -wgs84 '$work/cop.vrt' < '$work/cop-points.txt' > '$work/cop-gdal.txt'"
rm -f "$work"/*cop*.asc "$work"/*cop*.xyz "$work"/cop-points*
# Twenty tiles in a row: copies of one, each placed a degree further east.
mkdir -p "$work/cop20"
for lon in $(seq 0 19); do
  name=$(printf 'Copernicus_DSM_COG_10_N45_00_E%03d_00_DEM.tif' "$lon")
  cp "$copTile" "$work/cop20/$name"
  gdal_edit.py -a_srs EPSG:4326 -a_ullr "$(echo "$lon - 0.5/3600" | bc -l)" "$(echo "46 + 0.5/3600" | bc -l)" \
    "$(echo "$lon + 1 - 0.5/3600" | bc -l)" "$(echo "45 + 0.5/3600" | bc -l)" "$work/cop20/$name"
done
/usr/bin/time -f "%M %e" -o "$work/rss" "$cli" grid --quiet --no-fsync "$work/cop20" "$work/cop20.asc" \
  --top=45.9995 --bottom=45.0005 --left=0.0005 --right=19.9995 --resolution=0.001 >/dev/null
read -r rss seconds < "$work/rss"
echo "a row of twenty Copernicus tiles, 20,000 x 1,000 points: peak resident memory $(( rss / 1024 )) MiB in $seconds s (aim: under 400 MB)"
/usr/bin/time -f "%M %e" -o "$work/rss" "$cli" contour --quiet --no-fsync "$work/cop20" "$work/cop20.geojson" \
  --interval=20 --top=45.9999 --bottom=45.0001 --left=0.0001 --right=19.9999 >/dev/null 2>&1
read -r rss seconds < "$work/rss"
echo "contours every 20 m over the same row of twenty tiles, on their own lattice: peak resident memory $(( rss / 1024 )) MiB in $seconds s, $(stat -c %s "$work/cop20.geojson") bytes (aim: under 500 MB)"
rm -f "$work/cop20.geojson"
rm -rf "$work/cop20" "$work/cop20.asc" "$cop"

echo
echo "== Fetching: 8 gzipped 1-arc-second tiles from a server on the loopback, 4 transfers at once"
# The same server for both; each round starts from an empty folder. The
# check of every tile (a whole inflate) is part of kestrome's time.
mkdir -p "$work/served"
/usr/bin/python3 - "$work/served" <<'PY'
import gzip, os, sys
import numpy as np
root = sys.argv[1]
i, j = np.mgrid[0:3601, 0:3601]
for k in range(8):
    name = 'N45E%03d' % k
    os.makedirs(os.path.join(root, 'skadi', 'N45'), exist_ok=True)
    samples = ((np.sin(i / 300.0 + k) * 900 + np.cos(j / 210.0) * 700 + 1500)).astype('>i2')
    with open(os.path.join(root, 'skadi', 'N45', name + '.hgt.gz'), 'wb') as f:
        f.write(gzip.compress(samples.tobytes(), compresslevel=6, mtime=0))
PY
/usr/bin/python3 "$(dirname "$0")/../tests/fetch/server.py" --root "$work/served" --port-file "$work/port" &
server=$!
for _ in $(seq 1 100); do [[ -s $work/port ]] && break; sleep 0.05; done
base="http://127.0.0.1:$(cat "$work/port")/"
urls=()
for k in $(seq 0 7); do urls+=("-o" "$work/curl/N45E00$k.hgt.gz" "${base}skadi/N45/N45E00$k.hgt.gz"); done
fetch_once() { rm -rf "$work/fetched"; "$cli" fetch "$work/fetched" -q --source=terrain-tiles --mirror="$base" \
  --top=45.9 --left=0.1 --bottom=45.1 --right=7.9; }
curl_once() { rm -rf "$work/curl"; mkdir -p "$work/curl"; env -u http_proxy curl -s --parallel --parallel-max 4 "${urls[@]}"; }
curl_checked() { curl_once && gzip -t "$work"/curl/*.gz; }
# curl keeps what it is sent; kestrome inflates each tile to check it first.
compare "kestrome-cli fetch vs curl --parallel-max 4" fetch_once -- curl_once
compare "kestrome-cli fetch vs curl, then gzip -t (also checks)" fetch_once -- curl_checked
cmp "$work/fetched/N45E007.hgt.gz" "$work/served/skadi/N45/N45E007.hgt.gz" && echo "the tiles fetched are the bytes served"
kill $server; wait $server 2>/dev/null || true
rm -rf "$work/served" "$work/fetched" "$work/curl"

echo "== kestrome-cli serve: 100 points a request over keep-alive, 32 connections, wrk on the same machine (aim: 1,000,000 points a second)"
if command -v wrk >/dev/null; then
  # The bench tile, and 100 places over it in Open Topo Data's form; the
  # server logs nothing (-q), as one behind a load balancer that logs would.
  places=$(awk 'BEGIN { srand(5); for (k = 0; k < 100; k++) printf "%s%.6f,%.6f", (k ? "|" : ""), 45 + rand(), 6 + rand() }')
  "$cli" serve "bench=$work/tiles" --listen=127.0.0.1:0 -q 2> "$work/serve.log" &
  server=$!
  for _ in $(seq 1 100); do grep -q "serving" "$work/serve.log" && break; sleep 0.05; done
  port=$(sed -n 's/.*127\.0\.0\.1:\([0-9]*\)\/.*/\1/p' "$work/serve.log")
  for interpolation in bilinear cubic; do
    url="http://127.0.0.1:$port/v1/bench?locations=$places&interpolation=$interpolation"
    curl -s "$url" > /dev/null   # the tile loaded before the clock starts
    wrk -t2 -c32 -d10s --latency "$url" > "$work/wrk.txt"
    rate=$(awk '/^Requests\/sec/ { print $2 }' "$work/wrk.txt")
    printf '%-52s %9.0f requests/s = %9.0f points/s\n' "Open Topo Data GET, $interpolation" "$rate" "$(echo "$rate * 100" | bc)"
    awk '/Latency Distribution/ { on = 1; next } on && /%/ { printf "  latency %s %s\n", $1, $2 } on && !/%/ { on = 0 }' "$work/wrk.txt"
  done
  # The same places as Open-Elevation's POST body, 100 a request.
  body=$(awk -v p="$places" 'BEGIN { n = split(p, a, "|"); printf "{\"locations\":["; for (k = 1; k <= n; k++) { split(a[k], c, ","); printf "%s{\"latitude\":%s,\"longitude\":%s}", (k > 1 ? "," : ""), c[1], c[2] } printf "]}" }')
  cat > "$work/post.lua" <<LUA
wrk.method = "POST"
wrk.body = '$body'
wrk.headers["Content-Type"] = "application/json"
LUA
  wrk -t2 -c32 -d10s --latency -s "$work/post.lua" "http://127.0.0.1:$port/api/v1/lookup" > "$work/wrk.txt"
  rate=$(awk '/^Requests\/sec/ { print $2 }' "$work/wrk.txt")
  printf '%-52s %9.0f requests/s = %9.0f points/s\n' "Open-Elevation POST" "$rate" "$(echo "$rate * 100" | bc)"
  awk '/Latency Distribution/ { on = 1; next } on && /%/ { printf "  latency %s %s\n", $1, $2 } on && !/%/ { on = 0 }' "$work/wrk.txt"
  kill -TERM $server; wait $server 2>/dev/null || true
else
  echo "wrk is missing (make bench installs it): not measured"
fi

echo "== kestrome-cli serve under 4,500 connections dripping their headers and 4 requests naming one dataset 5,000 times, 30 s (aim: every good request within 2 s)"
/usr/bin/python3 "$(dirname "$0")/../tests/serve/serve_hostile.py" "$cli" --soak || echo "the soak did not hold"

