#!/usr/bin/env bash
# Builds Sarvel under ThreadSanitizer in build-tsan and runs every test program
# there: the library's tests, the window tests (tests/gui) in a virtual X server
# and the program as a user drives it. The first report of a race, a deadlock
# or a misused lock ends its program with status 66, which fails the run.
#
# - The hot sums are built once, for the baseline processor (QUILLMAR_TSAN
#   implies QUILLMAR_BASELINE_ONLY): the resolvers that choose among processor
#   variants run before ThreadSanitizer is set up, and would end every program.
# - The window toolkit's system libraries (GLib, GTK, cairo, X11, Mesa, ...) are
#   not instrumented: tools/tsan_suppressions.txt names them, and nothing else.
# - Mesa draws with softpipe, without LLVM: llvmpipe's threads and the LLVM
#   code generator crash or hang (in glEndList / glCallList) under
#   ThreadSanitizer. The 3-D view tests run with softpipe.
# - Every test runs in full: the slowest (the truncation sweep of a saved
#   document, the solving examples) take about a minute each under the
#   sanitizer, side by side with the others; the whole pass takes about three
#   minutes on a 15-core machine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

# ThreadSanitizer puts its shadow memory at fixed addresses. A kernel that
# randomises mmap with more than 28 bits (vm.mmap_rnd_bits, 32 on recent
# kernels) may place libraries there, and every instrumented program then stops
# at start ("unexpected memory mapping"). A small program tells; as root the
# randomisation is lowered to 28 bits for the run (and put back after), else
# the tests run with address randomisation off (setarch -R).
probe_dir=$(mktemp -d)
restore_rnd_bits=""
cleanup() {
  rm -rf "$probe_dir"
  if [ -n "$restore_rnd_bits" ]; then echo "$restore_rnd_bits" >/proc/sys/vm/mmap_rnd_bits || true; fi
}
trap cleanup EXIT
printf '#include <thread>\nint main() { int n = 0; std::thread t([&] { n = 1; }); t.join(); return n - 1; }\n' \
  >"$probe_dir/probe.cpp"
g++ -std=c++20 -fsanitize=thread -o "$probe_dir/probe" "$probe_dir/probe.cpp"
launcher=()
if ! "$probe_dir/probe" >/dev/null 2>&1; then
  rnd_bits=$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo "")
  if [ -n "$rnd_bits" ] && [ "$rnd_bits" -gt 28 ] && [ -w /proc/sys/vm/mmap_rnd_bits ] &&
     echo 28 >/proc/sys/vm/mmap_rnd_bits 2>/dev/null; then
    restore_rnd_bits=$rnd_bits
    echo "ThreadSanitizer: vm.mmap_rnd_bits lowered from $rnd_bits to 28 for the run"
  fi
  if ! "$probe_dir/probe" >/dev/null 2>&1; then
    if setarch "$(uname -m)" -R "$probe_dir/probe" >/dev/null 2>&1; then
      launcher=(setarch "$(uname -m)" -R)
      echo "ThreadSanitizer: running with address randomisation off (setarch -R)"
    else
      echo "ThreadSanitizer cannot start on this kernel (see vm.mmap_rnd_bits):" >&2
      "$probe_dir/probe" || true
      exit 1
    fi
  fi
fi

export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$PWD/tools/tsan_suppressions.txt"
export GALLIUM_DRIVER=softpipe DRAW_USE_LLVM=0

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMAR_TSAN=ON -DQUILLMAR_BUILD_BENCH=OFF >/dev/null
# The build runs the test programs to list their tests, under the sanitizer too.
"${launcher[@]}" cmake --build build-tsan -j "$jobs"
(cd build-tsan && "${launcher[@]}" ctest --output-on-failure -j "$jobs")
