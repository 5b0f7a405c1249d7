#!/usr/bin/env bash
# Kestrome's own figures for two builds, side by side in one run: for a
# restructuring that must not be slower. Each build folder holds
# kestrome-cli and kestrome_bench (and kestrome_grid_bench), in bench/ or
# beside it.
# Usage: bench/side-by-side.sh OLD_BUILD NEW_BUILD   (ROUNDS=7 by default)
set -euo pipefail
rounds=${ROUNDS:-7}
find_bin() { if [[ -x $1/bench/$2 ]]; then echo "$1/bench/$2"; else echo "$1/$2"; fi; }
old=$(cd "$1" && pwd); new=$(cd "$2" && pwd)
work=$(mktemp -d /tmp/kestrome-sbs-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tiles"
tile="$work/tiles/N45E006.hgt"
"$(find_bin "$new" kestrome_bench)" make-tile "$tile"

now() { date +%s%N; }
timed() { local a b; a=$(now); "$@" >/dev/null 2>&1 || true; b=$(now); echo "scale=6; ($b - $a) / 1000000000" | bc; }
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# compare NAME BINARY ARGS...: BINARY is a program's name, run from each build.
compare() {
  local name=$1 bin=$2; shift 2
  local to=() tn=() ob nb
  ob=$(find_bin "$old" "$bin"); nb=$(find_bin "$new" "$bin")
  for _ in $(seq 1 "$rounds"); do
    to+=("$(timed "$ob" "$@")")
    tn+=("$(timed "$nb" "$@")")
  done
  local mo mn
  mo=$(printf '%s\n' "${to[@]}" | median); mn=$(printf '%s\n' "${tn[@]}" | median)
  printf '%-46s old %7.3f s   new %7.3f s   new/old %5.3f\n' "$name" "$mo" "$mn" "$(echo "scale=4; $mn / $mo" | bc)"
}

echo "== $rounds alternating rounds, medians; new/old above 1.05 is more than 5% slower"
compare "whole tile, CSV table (core)" kestrome_bench export csv "$tile" "$work/out.csv"
compare "whole tile, map array (core)" kestrome_bench export warray "$tile" "$work/out.warray"
for f in asc xyz png r16; do
  compare "cli tile --no-fsync, .$f" kestrome-cli tile --quiet --no-fsync "$tile" "$work/out.$f"
done
compare "cli tile --no-fsync --heightmap=offset, .png" kestrome-cli tile --quiet --no-fsync --heightmap=offset "$tile" "$work/off.png"
compare "grid 1000 x 1000, CSV (core)" kestrome_bench grid "$work/tiles" "$work/grid.csv" 45.999 45.0 6.0 6.999 0.001
compare "grid 1000 x 1000, map array (core)" kestrome_bench grid "$work/tiles" "$work/grid.warray" 45.999 45.0 6.0 6.999 0.001
compare "cli grid --no-fsync, .csv" kestrome-cli grid --quiet --no-fsync "$work/tiles" "$work/cli-grid.csv" \
  --top=45.999 --bottom=45.0 --left=6.0 --right=6.999 --resolution=0.001
compare "cli grid --no-fsync, .png (measured first)" kestrome-cli grid --quiet --no-fsync "$work/tiles" "$work/cli-grid.png" \
  --top=45.999 --bottom=45.0 --left=6.0 --right=6.999 --resolution=0.001
if [[ -n ${DISPLAY:-} ]]; then
  compare "window's grid path, CSV" kestrome_grid_bench "$work/tiles" "$work/grid.csv" 45.999 45.0 6.0 6.999 0.001
fi
"$(dirname "$0")/make-points.py" "$work"
compare "points, a million, CSV, nearest" kestrome-cli points --no-fsync --interpolation=nearest "$work/tiles" "$work/points.csv" "$work/p.csv"
compare "points, a million, CSV, bilinear" kestrome-cli points --no-fsync "$work/tiles" "$work/points.csv" "$work/p.csv"
compare "gpx, a million track points, bilinear" kestrome-cli gpx --no-fsync "$work/tiles" "$work/points.gpx" "$work/p.gpx"
