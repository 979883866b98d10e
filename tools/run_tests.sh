#!/usr/bin/env bash
# Installs the build dependencies, builds Sarvel and runs the whole test suite,
# then does the same again in separate builds under AddressSanitizer and UBSan,
# and under ThreadSanitizer (tools/run_tsan_tests.sh). Any failing test or
# sanitizer report fails the run. The window tests start
# their own virtual X server (xvfb-run), so no display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_dependencies.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMAR_SANITIZE=ON -DQUILLMAR_BUILD_BENCH=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-sanitize && ctest --output-on-failure -j "$jobs")

unset ASAN_OPTIONS UBSAN_OPTIONS
JOBS="$jobs" bash tools/run_tsan_tests.sh
