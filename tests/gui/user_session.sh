# Steps shared by the scripts that run sarvel as a user would, sourced by them.
# The caller defines fail() and sets pid (the program) and main (its window).

# The first window with exactly this title, visible, waited for up to 60 s.
find_window() {
  timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1
}

# File > Exit from the main window: the program must end within 30 s, with
# status 0. $1 says when, for the message.
quit_with_file_exit() {
  xdotool windowfocus --sync "$main"
  xdotool key alt+f
  sleep 0.5
  xdotool key x
  local status=0
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    fail "the program was still running 30 s after File > Exit$1"
  fi
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
}
