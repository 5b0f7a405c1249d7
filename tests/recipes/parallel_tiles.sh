#!/usr/bin/env bash
# The README's GNU parallel recipe, run as it stands with a hosts file that
# names only this machine: every tile comes out, byte for byte what one
# kestrome-cli run writes for it.
# Usage: parallel_tiles.sh BUILD_DIR README
set -euo pipefail
build=$(cd "$1" && pwd)
readme=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v parallel >/dev/null || { echo "SKIP: GNU parallel is not installed here"; exit 0; }
work=$(mktemp -d /tmp/kestrome-parallel-XXXXXX)
trap 'rm -rf "$work"' EXIT

recipe=$(sed -n '/^parallel --sshloginfile/,/:::/p' "$readme")
[[ $recipe == parallel*":::"* ]] || fail "no parallel recipe in the README"

cd "$work"
mkdir tiles
tile() { perl -e "for my \$i (0..1200) { print pack('n*', map { (\$i * $2 + \$_) % 2500 } 0..1200) }" > "tiles/$1"; }
tile N45E006.hgt 3
tile N45E007.hgt 5
tile N46E006.hgt 7
tile N46E007.hgt 11 && gzip tiles/N46E007.hgt
tile N44E006.hgt 13 && (cd tiles && zip -q -m N44E006.SRTMGL3.hgt.zip N44E006.hgt)
echo ":" > hosts

PATH="$build:$PATH" bash -c "$recipe" 2> parallel.err || fail "the recipe failed: $(cat parallel.err)"
"$build/kestrome-cli" tile --quiet --output-dir=reference tiles/*
[[ -z $(ls tiles | grep -v -e '\.hgt$' -e '\.hgt\.gz$' -e '\.hgt\.zip$') ]] || fail "the recipe left files among the tiles"
for name in N44E006 N45E006 N45E007 N46E006 N46E007; do
  [[ -f out/$name.csv ]] || fail "no out/$name.csv"
  cmp -s "out/$name.csv" "reference/$name.csv" || fail "out/$name.csv differs from a single run's"
done
[[ $(ls out | wc -l) -eq 5 ]] || fail "out holds $(ls out)"
echo "the README's GNU parallel recipe converted 5 tiles, each as a single run does"
