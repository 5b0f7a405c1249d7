#!/usr/bin/env bash
# A grid export as a person does it, with the real program and real input:
# Browse for the tile folder and the output file, switch to grid mode, type
# the bounds, EXECUTE, proceed past the missing-tile question, wait for the
# progress dialog to finish, close the success box; then check the file.
set -euo pipefail
exe=$1
source "$(dirname "$0")/lib.bash"
export GSETTINGS_BACKEND=memory

work=$(mktemp -d /tmp/kestrome-e2e-XXXXXX)
start "$exe"
mkdir -p "$work/tiles" "$work/out"
# A 3-arc-second tile whose sample at row i, column j is i + j.
perl -e 'for my $i (0..1200) { print pack("n*", map { $i + $_ } 0..1200) }' > "$work/tiles/N45E006.hgt"

main=$(wait_visible "Kestrome" 15) || fail "no main window"
sleep 0.3

press "$main" Tab space                      # the folder's Browse button
dialog=$(wait_visible "Choose SRTM hgt Folder..." 10) || fail "no folder chooser"
sleep 0.8
xdotool type --delay 10 "$work/tiles/"; xdotool key Return
for _ in $(seq 1 100); do [[ -z $(visible "Choose SRTM hgt Folder...") ]] && break; sleep 0.05; done

press "$main" Tab Tab space                  # the output file's Browse button
dialog=$(wait_visible "Select Horizon Profile CSV Output File Name..." 10) || fail "no output chooser"
sleep 0.8
xdotool key ctrl+a; xdotool type --delay 10 "$work/out/alps.csv"; xdotool key Return
for _ in $(seq 1 100); do [[ -z $(visible "Select Horizon Profile CSV Output File Name...") ]] && break; sleep 0.05; done

press "$main" Tab Down                       # from the first radio button to the grid one
sleep 0.3
for value in 45.9 6.1 45.1 7.2 0.002; do     # top, left, bottom, right, resolution
  xdotool key Tab ctrl+a; xdotool type --delay 10 "$value"
done
xdotool key Tab Tab Tab space                # past Native and QUIT to EXECUTE

question=$(wait_visible "Please confirm" 10) || fail "no missing-tile question (N45E007 is missing)"
xdotool windowfocus --sync "$question"; xdotool key Return      # Proceed
finish_successfully "$main" 60

out="$work/out/alps.csv"
[[ -f $out ]] || fail "no output file"
lines=$(wc -l < "$out")
[[ $lines -eq 407 ]] || fail "expected 1 heading, 401 rows, 2 empty lines and 3 trailer lines, got $lines lines"
head -c 3 "$out" | od -An -tx1 | grep -q 'ef bb bf' || fail "no byte-order mark"
sed -n 2p "$out" | grep -q '^45\.9,240,242,245,247,' || fail "first row: $(sed -n 2p "$out" | cut -c1-60)"
sed -n 402p "$out" | grep -q '^45\.1,1200,' || fail "last row: $(sed -n 402p "$out" | cut -c1-60)"
sed -n 402p "$out" | grep -q ',0,0,$' || fail "the missing tile's points are not 0"
tail -n 3 "$out" | head -n 1 | grep -qx '"alps.csv"' || fail "trailer: $(tail -n 3 "$out" | head -n 1)"
echo "grid export as a user: $lines lines, rows and trailer as expected"
