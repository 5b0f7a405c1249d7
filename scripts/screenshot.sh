#!/usr/bin/env bash
# Takes the README's picture of the main window from the real program, set
# for a grid export over the Alps, under a virtual display of its own.
# Usage: scripts/screenshot.sh KESTROME OUTPUT.png
set -euo pipefail
exe=$(realpath "$1")
out=$(realpath -m "$2")
if [[ -z ${KESTROME_SCREENSHOT_DISPLAY:-} ]]; then
  exec env KESTROME_SCREENSHOT_DISPLAY=1 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory \
    xvfb-run -a -s '-screen 0 1280x1024x24 -noreset' "$0" "$exe" "$out"
fi
source "$(dirname "$0")/../tests/e2e/lib.bash"
work=/tmp/kestrome-demo   # a short, plain path for the picture
rm -rf "$work"
mkdir -p "$work/SRTM tiles"
start "$exe" "$work/SRTM tiles"
main=$(wait_visible "Kestrome" 15) || fail "no main window"
sleep 0.5
choose "$main" "Select Horizon Profile CSV Output File Name..." "$work/alps.csv" Tab Tab Tab space
press "$main" Tab Down
sleep 0.3
for value in 47.5 6 45.5 10 0.01; do
  xdotool key Tab ctrl+a; xdotool type --delay 5 -- "$value"
done
xdotool key Tab
sleep 0.5
mkdir -p "$(dirname "$out")"
import -window "$main" "$out"
echo "wrote $out ($(identify -format '%wx%h' "$out"))"
