#!/usr/bin/env bash
# Installs the build dependencies, builds Sarvel and runs its main job for now:
# solving PbSO4 from single-crystal intensities simulated from its structure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_dependencies.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target solve_pbso4_single_crystal
exec ./build/solve_pbso4_single_crystal "$@"
