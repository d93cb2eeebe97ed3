#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded number of inputs
# from its seed corpus. Fails when any target finds a crash, a leak or undefined behaviour.
set -euo pipefail
cd "$(dirname "$0")/.."
FUZZ_DIR=${FUZZ_DIR:-build-fuzz}
JOBS=${JOBS:-$(nproc)}
if [ -z "$(ls fuzz/*/CMakeLists.txt 2>/dev/null)" ]; then
  exit 0
fi
cmake -S . -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DSTATION_BUILD_FUZZ=ON >/dev/null
cmake --build "$FUZZ_DIR" --parallel "$JOBS" --target fuzzers
status=0
while read -r name binary corpus runs; do
  [ -n "$name" ] || continue
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  if "$binary" -runs="$runs" -max_len=4096 -timeout=10 -rss_limit_mb=2048 "$work" >"$work.log" 2>&1; then
    echo "fuzz $name: clean after $runs runs"
  else
    echo "fuzz $name: FAILED"; tail -n 40 "$work.log"; status=1
  fi
  rm -rf "$work" "$work.log"
done < "$FUZZ_DIR/fuzzers.txt"
exit $status
