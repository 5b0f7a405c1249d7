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
