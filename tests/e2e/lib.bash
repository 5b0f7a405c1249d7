# Helpers for driving the real executable from outside under the virtual display.
export NO_AT_BRIDGE=1

fail() { echo "FAIL: $*" >&2; import -window root /tmp/kestrome-screenshots/e2e-failure.png 2>/dev/null || true; exit 1; }

# Visible top-level windows whose title is exactly $1.
visible() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; }

# Waits up to $2 seconds (default 10) for a visible window titled $1; prints its id.
wait_visible() {
  local title=$1 limit=${2:-10} id
  for _ in $(seq 1 $((limit * 20))); do
    id=$(visible "$title" | head -n1)
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}

# Real key input to window $1 (there is no window manager to activate it).
press() { timeout 5 xdotool windowfocus --sync "$1" || true; shift; xdotool key "$@"; }

# Waits up to $2 seconds (default 5) until no visible window is titled $1.
wait_gone() {
  local title=$1 limit=${2:-5}
  for _ in $(seq 1 $((limit * 20))); do [[ -z $(visible "$title") ]] && return 0; sleep 0.05; done
  return 1
}

# Presses KEY... in window MAIN until a chooser titled TITLE opens (the
# first keys may reach a window that has not taken the focus yet), types
# PATH over its name field and accepts it.
# Usage: choose MAIN TITLE PATH KEY...
choose() {
  local main=$1 title=$2 path=$3
  shift 3
  for _ in 1 2 3; do
    press "$main" "$@"
    wait_visible "$title" 3 >/dev/null && break
  done
  [[ -n $(visible "$title") ]] || fail "no chooser titled '$title'"
  sleep 0.8
  xdotool key ctrl+a; xdotool type --delay 10 "$path"; xdotool key Return
  wait_gone "$title" || fail "the chooser '$title' did not close"
}

# Starts the program, "$@", in the background as $pid; when the script
# ends, the program is stopped and the folder $work removed.
start() {
  "$@" &
  pid=$!
  trap 'kill $pid 2>/dev/null || true; rm -rf "$work"' EXIT
}

# Waits up to $2 seconds (default 10) for the success box, answers it, then
# quits the main window $1 with Escape and waits for the program to end.
finish_successfully() {
  local main=$1 success
  success=$(wait_titled "Information" "${2:-10}") || fail "no success box"
  xdotool windowfocus --sync "$success"; xdotool key Return
  sleep 0.3
  press "$main" Escape
  for _ in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
}

# Waits up to $2 seconds (default 10) for a visible window whose title
# contains $1; prints its id.
wait_titled() {
  local id limit=${2:-10}
  for _ in $(seq 1 $((limit * 20))); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}
