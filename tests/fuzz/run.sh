#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS on a copy of
# its committed corpus. Usage: tests/fuzz/run.sh BUILD_DIR SECONDS
# (FUZZ_TARGETS="GeoTiffFuzzer ..." runs only those.)
# Any crash, sanitizer report or failed check fails the run, and leaves
# the input that caused it in BUILD_DIR.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
seconds=${2:-5}
mkdir -p "$build"
build=$(cd "$build" && pwd)
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is missing (make test installs it)" >&2
  exit 1
fi
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
status=0
for target in ${FUZZ_TARGETS:-ArchiveFuzzer TileNameFuzzer GeometryFuzzer PointsFuzzer GeoTiffFuzzer ProfileFuzzer ServeQueryFuzzer}; do
  work="$build/corpus-$target"
  rm -rf "$work"
  mkdir -p "$work"
  cp "$here/corpus/$target"/* "$work"/ 2>/dev/null || true
  echo "fuzz: $target for $seconds s"
  if ! (cd "$build" && "./$target" -max_total_time="$seconds" -rss_limit_mb=1024 -print_final_stats=1 \
        "$work" 2>"$build/$target.log"); then
    tail -n 40 "$build/$target.log" >&2
    status=1
  else
    grep -E "stat::number_of_executed_units|stat::new_units_added" "$build/$target.log" | sed "s/^/fuzz: $target: /"
  fi
done
exit $status
