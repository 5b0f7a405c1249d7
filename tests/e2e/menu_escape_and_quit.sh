#!/usr/bin/env bash
# The real program: Escape on an open menu closes the menu and nothing else;
# Escape and Ctrl+Q on the window end the program within half a second.
set -euo pipefail
exe=$1
source "$(dirname "$0")/lib.bash"
export GSETTINGS_BACKEND=memory

# Opens the menu whose title sits $2 pixels from the window's left edge.
open_menu() {
  local main=$1 x=$2
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove $((X + x)) $((Y + 10)) click 1
  sleep 0.5
}

"$exe" & pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
main=$(wait_visible "Kestrome" 20) || fail "no main window"
sleep 0.5
for x in 20 60; do   # File, then Help
  open_menu "$main" $x
  xdotool key Escape
  sleep 0.5
  kill -0 $pid 2>/dev/null || fail "Escape on the menu at x=$x ended the program"
done
# The menus are closed again: Escape now belongs to the window.
press "$main" Escape
for _ in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.02; done
kill -0 $pid 2>/dev/null && fail "Escape on the window after the menus did not end the program"
wait $pid || fail "the program exited with $?"

# How soon the program ends once asked: the best of two tries for each key.
for key in Escape ctrl+q; do
  best=999999
  for _ in 1 2; do
    "$exe" & pid=$!
    main=$(wait_visible "Kestrome" 20) || fail "no main window"
    sleep 0.5
    timeout 5 xdotool windowfocus --sync "$main" || true
    t0=$(date +%s%N)
    xdotool key "$key"
    while kill -0 $pid 2>/dev/null; do sleep 0.005; done
    took=$(( ($(date +%s%N) - t0) / 1000000 ))
    wait $pid || fail "the program exited with $? after $key"
    (( took < best )) && best=$took
    echo "$key: the program ended after $took ms"
  done
  (( best < 500 )) || fail "$key took $best ms to end the program"
done
trap - EXIT
echo "Escape on a menu closes only the menu; Escape and Ctrl+Q end the program at once"
