#!/usr/bin/env bash
# Kestrome's benchmarks against peer tools, side by side in one run.
# Usage: bench/run-all.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${ROUNDS:-5}
work=$(mktemp -d /tmp/kestrome-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tiles"
tile="$work/tiles/N45E006.hgt"
"$build/bench/kestrome_bench" make-tile "$tile"

now() { date +%s%N; }
# Runs "$@" once and prints its wall time in seconds.
timed() { local a b; a=$(now); "$@" >/dev/null 2>&1; b=$(now); echo "scale=6; ($b - $a) / 1000000000" | bc; }
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# Alternates command A and command B; prints "median-A median-B ratio B/A".
compare() {
  local name=$1; shift
  local -a a b; local sep=0
  for x in "$@"; do
    if [[ $x == "--" ]]; then sep=1; continue; fi
    if (( sep )); then b+=("$x"); else a+=("$x"); fi
  done
  local ta=() tb=()
  for _ in $(seq 1 "$rounds"); do
    ta+=("$(timed "${a[@]}")")
    tb+=("$(timed "${b[@]}")")
  done
  local ma mb
  ma=$(printf '%s\n' "${ta[@]}" | median)
  mb=$(printf '%s\n' "${tb[@]}" | median)
  printf '%-44s kestrome %7.3f s   peer %7.3f s   peer/kestrome %5.1fx\n' "$name" "$ma" "$mb" "$(echo "scale=3; $mb / $ma" | bc)"
}

echo "== Whole 1-arc-second tile (12,967,201 samples), $rounds alternating rounds, medians"
compare "CSV table vs gdal_translate -of AAIGrid" \
  "$build/bench/kestrome_bench" export csv "$tile" "$work/out.csv" -- \
  gdal_translate -q -of AAIGrid "$tile" "$work/peer.asc"
compare "map array vs gdal_translate -of AAIGrid" \
  "$build/bench/kestrome_bench" export warray "$tile" "$work/out.warray" -- \
  gdal_translate -q -of AAIGrid "$tile" "$work/peer.asc"

echo "== Grid of 1000 x 1000 points from the same tile"
# Rows 45.999 .. 45.000 and columns 6.000 .. 6.999 at 0.001 degree.
compare "grid CSV vs gdalwarp -r bilinear -of XYZ" \
  xvfb-run -a "$build/bench/kestrome_grid_bench" "$work/tiles" "$work/grid.csv" 45.999 45.0 6.0 6.999 0.001 -- \
  xvfb-run -a gdalwarp -q -overwrite -r bilinear -te 6.0 45.0 7.0 46.0 -ts 1000 1000 -of XYZ "$tile" "$work/peer.xyz"
compare "grid map array vs gdalwarp -r bilinear -of XYZ" \
  xvfb-run -a "$build/bench/kestrome_grid_bench" "$work/tiles" "$work/grid.warray" 45.999 45.0 6.0 6.999 0.001 -- \
  xvfb-run -a gdalwarp -q -overwrite -r bilinear -te 6.0 45.0 7.0 46.0 -ts 1000 1000 -of XYZ "$tile" "$work/peer.xyz"

echo "== Loading and lookups"
"$build/bench/kestrome_bench" lookups "$tile"
