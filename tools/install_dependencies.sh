#!/usr/bin/env bash
# Installs, from Debian's packages, what Sarvel needs to build and test (the
# CIF parser python3-gemmi reads back the CIF texts in the tests; the window
# tests run in a virtual X server, Xvfb; xdotool and imagemagick drive and
# photograph the program from outside).
set -euo pipefail
packages=(cmake make g++ libgtest-dev libgmock-dev libbenchmark-dev libsymspg-dev libgl-dev libglu1-mesa-dev libosmesa6-dev
          python3-gemmi libwxgtk3.2-dev freeglut3-dev xvfb xauth xdotool imagemagick)
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
