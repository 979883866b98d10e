#!/usr/bin/env bash
# Installs the build dependencies, builds Sarvel and runs its headless worked example:
# solving PbSO4 from a powder pattern simulated from its structure, then the
# known structure against the two real PbSO4 round-robin patterns.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_dependencies.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target solve_pbso4_powder
exec ./build/solve_pbso4_powder "$@"
