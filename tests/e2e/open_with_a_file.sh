#!/usr/bin/env bash
# "kestrome FILE", as a file manager's "Open With" runs it: the tile is
# chosen in single-file mode and its folder is the tile folder, so that
# choosing an output and pressing EXECUTE converts it.
set -euo pipefail
exe=$1
source "$(dirname "$0")/lib.bash"
export GSETTINGS_BACKEND=memory

work=$(mktemp -d /tmp/kestrome-e2e-XXXXXX)
mkdir -p "$work/tiles" "$work/out"
perl -e 'for my $i (0..1200) { print pack("n*", map { $i + $_ } 0..1200) }' > "$work/tiles/N45E006.hgt"
gzip "$work/tiles/N45E006.hgt"   # as downloaded
start "$exe" "$work/tiles/N45E006.hgt.gz"

main=$(wait_visible "Kestrome" 15) || fail "no main window"
sleep 0.5
import -window root /tmp/kestrome-screenshots/e2e-open-with.png 2>/dev/null || true
# From the first box: to the output's Browse button.
choose "$main" "Select Horizon Profile CSV Output File Name..." "$work/out/tile.csv" Tab Tab Tab space
# Past the mode, the file box, its Browse button and QUIT to EXECUTE.
press "$main" Tab Tab Tab Tab Tab space
finish_successfully "$main"   # no box: the tile given on the command line was not taken

out="$work/out/tile.csv"
[[ -f $out ]] || fail "no output file"
grep -qx '"Source File:","N45E006.hgt.gz"' "$out" || fail "source line: $(grep Source "$out")"
sed -n 2p "$out" | grep -q '^46,0,1,2,3,' || fail "first row: $(sed -n 2p "$out" | cut -c1-40)"
echo "open with a file: the tile from the command line was converted"
