#!/usr/bin/env bash
# Renders the program's pictures from their SVG drawings (needs librsvg2-bin).
# The icon's sizes are compiled into the program and installed for the desktop.
set -euo pipefail
cd "$(dirname "$0")/../app/resources"
rsvg-convert -w 64 -h 64 programicon.svg -o programicon.png
rsvg-convert -w 32 -h 32 programicon.svg -o programiconbmp.png
for size in 16 32 48 64 128 256 512; do
  rsvg-convert -w "$size" -h "$size" programicon.svg -o "programicon-$size.png"
done
rsvg-convert -w 60 -h 62 makerlogo.svg -o makerlogo.png
rsvg-convert -w 480 -h 260 aboutback.svg -o aboutback.png
