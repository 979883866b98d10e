#!/usr/bin/env bash
# Runs the program as a user would, in the X server of the caller (xvfb-run),
# and quits it while an optimisation runs: the About box is closed, Objects >
# New Monte-Carlo Object makes an optimiser, its "Run/Stop" button's "Run
# Optimization" starts a run, and File > Exit quits. The program must stop the
# run, say so, and end with status 0. A screenshot of the run goes into the
# given folder.
#
# The optimiser window has no keyboard path to its menu buttons: the script
# clicks them, at their place in the main window (at 50,50) under this X
# server's default theme, and checks that the run started before going on.
# Usage: quit_during_run_as_a_user.sh <sarvel program> <screenshot folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$1
shots=$2
mkdir -p "$shots"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
  echo "FAIL: $*"
  echo "--- program output (without the run's progress lines) ---"
  grep -v -e '^Trial' -e 'World' "$work/output.txt" | tail -n 40 || true
  exit 1
}

source "$here/user_session.sh"

# Waits up to 30 s for a text in the program's output.
wait_for_output() {
  for _ in $(seq 300); do
    grep -q "$1" "$work/output.txt" && return 0
    sleep 0.1
  done
  return 1
}

"$program" >"$work/output.txt" 2>&1 &
pid=$!

about=$(find_window "About Sarvel") || true
[ -n "$about" ] || fail "no About box"
xdotool windowfocus --sync "$about"
xdotool key Return
main=$(find_window "Sarvel v1\\.2") || true
[ -n "$main" ] || fail "no main window"
sleep 0.5

xdotool windowfocus --sync "$main"
xdotool key alt+o
sleep 0.5
xdotool key Up Return
sleep 1
# The "Run/Stop" button of the new optimiser, then the menu's "Run Optimization".
xdotool mousemove 322 175 click 1
sleep 0.7
xdotool mousemove 364 201 click 1
wait_for_output "Entering refinement thread" || fail "the run did not start"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the program ended during the run"
import -window root "$shots/sarvel_running.png"

quit_with_file_exit " during a run"
grep -q "Exiting refinement thread" "$work/output.txt" || fail "the run's thread did not end"
! grep -q -e "ERROR: AddressSanitizer" -e "runtime error" "$work/output.txt" || fail "a sanitizer reported an error"
echo "sarvel quit with status 0 while an optimization ran; the run ended first"
