#!/usr/bin/env bash
# The real program: the splash shows first, the main window only after it has
# gone by itself, and Escape in the main window ends the program with 0.
set -euo pipefail
exe=$1
source "$(dirname "$0")/lib.bash"

"$exe" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

splash_seen=0 splash_gone=0
deadline=$((SECONDS + 20))
while (( SECONDS < deadline )); do
  # The main window is asked about first: if it is up and the splash is
  # still up when asked a moment later, both were up together.
  main=$(visible "Kestrome")
  splash=$(visible "About Kestrome...")
  if [[ -n $splash ]]; then
    splash_seen=1
    [[ -z $main ]] || fail "the main window is visible while the splash is up"
  elif (( splash_seen )); then
    splash_gone=1
    break
  else
    [[ -z $main ]] || fail "the main window appeared before the splash"
  fi
  kill -0 $pid 2>/dev/null || fail "the program ended during start-up"
  sleep 0.02
done
(( splash_seen )) || fail "no splash titled 'About Kestrome...' appeared; visible: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|')"
(( splash_gone )) || fail "the splash did not close by itself"

main=$(wait_visible "Kestrome" 5) || fail "no visible main window titled 'Kestrome' after the splash"
sleep 0.3
press "$main" Escape
for _ in $(seq 1 100); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.05
done
kill -0 $pid 2>/dev/null && fail "Escape did not end the program"
status=0
wait $pid || status=$?
trap - EXIT
[[ $status -eq 0 ]] || fail "the program exited with $status"
echo "splash, then main window, then Escape: exit 0"
