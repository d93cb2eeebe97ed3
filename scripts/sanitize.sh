#!/usr/bin/env bash
# Builds the whole station and its tests with AddressSanitizer and UndefinedBehaviorSanitizer
# (gcc) and runs every test. Any leak, invalid access or undefined behaviour fails the run.
# Slower than ./test (about twice the build); not part of CI's run.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
BUILD_DIR=${BUILD_DIR:-build-sanitize}
JOBS=${JOBS:-$(nproc)}
SAN_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTATION_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$SAN_FLAGS" -DCMAKE_C_FLAGS="$SAN_FLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
# Qt keeps some allocations until exit on purpose, and the HEVC encoder the video tests
# use leaks inside itself; the suppressions name
# only those libraries, never ours. Set before the build: listing the test cases runs
# the instrumented test programs.
# intercept_tls_get_addr=0: with it on, LeakSanitizer's tracer crashes at the exit of some
# window tests ("Tracer caught signal 11 ... LeakSanitizer has encountered a fatal error",
# after the test passed) while walking the dynamic TLS of the loaded Qt plugins. Off, it
# can only report more, never hide a leak.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cmake --build "$BUILD_DIR" --parallel "$JOBS"
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$JOBS" --timeout 600
