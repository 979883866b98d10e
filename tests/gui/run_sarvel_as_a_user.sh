#!/usr/bin/env bash
# Runs the program as a user would, in the X server of the caller (xvfb-run):
# the main window and the About box over it come up, the About box is closed
# with its OK button's key, a crystal and a Monte-Carlo object are made from
# the Objects menu and saved with File > Save, File > Exit quits with their
# windows open, and the program ends with status 0. Screenshots of the steps
# go into the given folder.
# Usage: run_sarvel_as_a_user.sh <sarvel program> <screenshot folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$1
shots=$2
mkdir -p "$shots"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# No settings daemon in a bare X server.
export GSETTINGS_BACKEND=memory

fail() {
  echo "FAIL: $*"
  import -window root "$shots/sarvel_failure.png" || true
  echo "--- program output ---"
  cat "$work/output.txt" || true
  exit 1
}

source "$here/user_session.sh"

"$program" >"$work/output.txt" 2>&1 &
pid=$!

about=$(find_window "About Sarvel") || true
[ -n "$about" ] || fail "no About box"
main=$(find_window "Sarvel v1\\.2") || true
[ -n "$main" ] || fail "no main window while the About box is up"
sleep 0.5
import -window root "$shots/sarvel_about_box.png"

xdotool windowfocus --sync "$about"
xdotool key Return
for _ in $(seq 100); do
  xdotool search --onlyvisible --name "^About Sarvel\$" >/dev/null 2>&1 || break
  sleep 0.1
done
! xdotool search --onlyvisible --name "^About Sarvel\$" >/dev/null 2>&1 || fail "the About box did not close"
kill -0 "$pid" 2>/dev/null || fail "the program ended with the About box"
sleep 0.5
import -window root "$shots/sarvel_main_window.png"

# Objects > New Crystal (the first item), then New Monte-Carlo Object (the last).
xdotool windowfocus --sync "$main"
xdotool key alt+o
sleep 0.3
xdotool key Return
sleep 0.3
xdotool key alt+o
sleep 0.3
xdotool key Up
sleep 0.2
xdotool key Return
sleep 0.5

# File > Save (the second item), the document's path typed into the chooser.
document="$work/all objects.xml"
xdotool key alt+f
sleep 0.3
xdotool key Down
sleep 0.2
xdotool key Return
save=$(find_window "Choose File to save all objects:") || true
[ -n "$save" ] || fail "no save dialog"
sleep 1
xdotool windowfocus --sync "$save"
xdotool type --delay 20 "$document"
sleep 0.3
xdotool key Return
for _ in $(seq 100); do
  [ -s "$document" ] && break
  sleep 0.1
done
grep -q '<GlobalOptimObj Name="Change Me!">' "$document" 2>/dev/null || fail "the saved document holds no optimiser"
sleep 0.5
import -window root "$shots/sarvel_after_save.png"

quit_with_file_exit ""
echo "sarvel showed its About box and main window, saved a document and quit with status 0"
