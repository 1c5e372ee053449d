#!/usr/bin/env bash
# Builds the whole tree with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (no recovery: the first report fails the test)
# into build-asan/, then runs every test there, window tests and fuzz corpus
# replays included.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [ ! -f build-asan/build.ninja ]; then
  LAUNCHER=()
  command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  SAN="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
  # -O1 keeps the instrumented tests fast; line tables are enough for the
  # reports' stack traces and keep the objects small.
  CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DZU_BUILD_BENCH=OFF "${LAUNCHER[@]}" \
    -DCMAKE_CXX_FLAGS="$SAN" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
    -DCMAKE_EXE_LINKER_FLAGS="$SAN" -DCMAKE_SHARED_LINKER_FLAGS="$SAN"
fi
cmake --build build-asan -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
# LeakSanitizer is on: the window tests, offscreen, end without a leak report
# too. A leak fails the test like any other report.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd build-asan
LOG=Testing/asan-run.log
mkdir -p Testing
if ctest --output-on-failure -j "$(nproc)" --timeout 600 2>&1 | tee "$LOG"; [ "${PIPESTATUS[0]}" -eq 0 ]; then
  exit 0
fi
# Any sanitizer report fails the run. A failure without one is a test that
# ran out of time under the instrumented build while the other job loaded the
# machine (the XMODEM exchanges with lrzsz are the ones seen): those tests
# run once more, alone, and must pass then.
if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: UndefinedBehaviorSanitizer' "$LOG"; then
  echo "asan.sh: sanitizer report above" >&2
  exit 1
fi
echo "asan.sh: failures without a sanitizer report; running them again one at a time"
ctest --rerun-failed --output-on-failure -j 1 --timeout 600
