#!/usr/bin/env bash
# Starts the built program, or explains why it cannot open a window here.
set -euo pipefail
exe="$1"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "Kestrome needs a graphical display, and none is set here (DISPLAY and WAYLAND_DISPLAY are empty): run 'make run' from a desktop session, or start one with 'xvfb-run -a make run'." >&2
  exit 1
fi
exec "$exe"
