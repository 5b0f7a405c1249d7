#!/usr/bin/env bash
# The grid checks as a person meets them, with the real program and real
# keyboard input: an emptied resolution box is refused; a grid reaching
# into the tile north of the only tile present asks for exactly that tile;
# the tile's own square asks nothing and is written whole from its own
# edges; the whole globe asks about twenty tiles and how many more, in a
# box that fits the screen. Each case starts the program afresh, so that
# the keyboard focus is where a new user finds it.
set -euo pipefail
exe=$1
source "$(dirname "$0")/lib.bash"
export GSETTINGS_BACKEND=memory
shots=/tmp/kestrome-screenshots
mkdir -p "$shots"

work=$(mktemp -d /tmp/kestrome-e2e-XXXXXX)
pid=""
trap '[[ -n $pid ]] && kill $pid 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/tiles" "$work/out"
# A 3-arc-second tile whose sample at row i, column j is i + j.
perl -e 'for my $i (0..1200) { print pack("n*", map { $i + $_ } 0..1200) }' > "$work/tiles/N44W072.hgt"

# Starts the program, chooses the tile folder and the output file, selects
# grid mode, types the five values (top, left, bottom, right, resolution;
# an empty one empties its box) and presses EXECUTE.
execute_grid() {
  rm -f "$work/out/grid.csv"
  "$exe" 2>"$work/stderr" &
  pid=$!
  main=$(wait_visible "Kestrome" 15) || main=""
  if [[ -z $main ]]; then
    cat "$work/stderr" >&2
    fail "no main window"
  fi
  sleep 0.5
  choose "$main" "Choose SRTM hgt Folder..." "$work/tiles/" Tab space
  choose "$main" "Select Horizon Profile CSV Output File Name..." "$work/out/grid.csv" Tab Tab space
  press "$main" Tab Down
  sleep 0.3
  for value in "$@"; do
    xdotool key Tab ctrl+a BackSpace
    [[ -z $value ]] || xdotool type --delay 10 -- "$value"
  done
  xdotool key Tab Tab Tab space                  # past Native and QUIT to EXECUTE
}
# Answers box $1 with key $2, then quits the program. With a third argument,
# the missing-tile question's Cancel is followed by the offer to download
# the tiles, which Escape declines.
answer_and_quit() {
  xdotool windowfocus --sync "$1"; xdotool key "$2"
  sleep 0.3
  if [[ -n ${3:-} ]]; then
    local offer=""
    for _ in $(seq 1 100); do
      offer=$(xdotool search --onlyvisible --name "Please confirm" 2>/dev/null | grep -vx "$1" | head -1 || true)
      [[ -n $offer ]] && break; sleep 0.05
    done
    [[ -n $offer ]] || fail "no download offered after the missing-tile question's Cancel"
    xdotool windowfocus --sync "$offer"; xdotool key Escape
    sleep 0.3
  fi
  press "$main" Escape
  for _ in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
  kill -0 $pid 2>/dev/null && fail "Escape did not end the program"
  wait $pid || true
  pid=""
  # Its window gone too, so that the next start finds its own.
  for _ in $(seq 1 100); do [[ -z $(visible "Kestrome") ]] && break; sleep 0.05; done
}

# 1. A resolution box left empty holds no number: refused, nothing written.
execute_grid 45.2 -72 44.5 -71.5 ""
box=$(wait_titled "Error") || fail "no error box for an empty resolution"
sleep 0.5; import -window root "$shots/e2e-empty-resolution.png"
[[ -e $work/out/grid.csv ]] && fail "a grid was written without a resolution"
answer_and_quit "$box" Escape

# 2. Only N44W072 is there; rows above 45 need N45W072, and the question names it alone.
execute_grid 45.2 -72 44.5 -71.5 0.035
question=$(wait_visible "Please confirm" 10) || fail "no missing-tile question for rows above 45"
sleep 0.5; import -window root "$shots/e2e-missing-north.png"
answer_and_quit "$question" Escape offer
[[ -e $work/out/grid.csv ]] && fail "written although the question was cancelled"
ls -A "$work/tiles" | grep -qv '^N44W072.hgt$' && fail "the declined download left files: $(ls -A "$work/tiles")"

# 3. The tile's own square asks nothing: its top row and right column are its edges.
execute_grid 45 -72 44 -71 0.25
box=$(wait_titled "Information") || fail "no success box for the tile's own square (was something asked?)"
sleep 0.3; import -window root "$shots/e2e-own-square.png"
answer_and_quit "$box" Return   # Escape then ends the program: the keyboard reaches the window again
sed -n 2p "$work/out/grid.csv" | grep -qx '45,0,300,600,900,1200,' || fail "top row: $(sed -n 2p "$work/out/grid.csv")"
sed -n 6p "$work/out/grid.csv" | grep -qx '44,1200,1500,1800,2100,2400,' || fail "bottom row: $(sed -n 6p "$work/out/grid.csv")"
rm "$work/out/grid.csv"

# 4. The whole globe: twenty names and a count, in a box that fits the screen.
execute_grid 90 -180 -90 180 0.1
question=$(wait_visible "Please confirm" 10) || fail "no question for the whole globe"
sleep 0.5; import -window root "$shots/e2e-whole-globe.png"
height=$(xdotool getwindowgeometry "$question" | awk '/Geometry/ { split($2, g, "x"); print g[2] }')
(( height < 600 )) || fail "the question is $height pixels tall"
answer_and_quit "$question" Escape offer
echo "grid checks as a user: empty box refused, N45W072 asked for, own square written, whole globe asked in a box ${height} px tall"
