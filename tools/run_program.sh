#!/usr/bin/env bash
# Installs the build dependencies, builds the desktop program sarvel and starts
# it. On a machine without a display it runs in a virtual X server (Xvfb) and
# says how to photograph that screen.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_dependencies.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target sarvel
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/app/sarvel
fi
echo "No display: sarvel runs in a virtual X server (Xvfb)."
export LIBGL_ALWAYS_SOFTWARE=1 GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  echo "Its screen is $DISPLAY. From another shell, photograph it with"
  echo "  DISPLAY=$DISPLAY XAUTHORITY=$XAUTHORITY import -window root sarvel.png"
  echo "and drive it with xdotool the same way; Ctrl-C here ends it."
  exec ./build/app/sarvel'
