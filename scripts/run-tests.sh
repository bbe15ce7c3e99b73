#!/usr/bin/env bash
# Builds the door and runs every test: a normal build, then the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, then a bounded fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
jobs=${POSTRIX_JOBS:-$(nproc)}

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOSTRIX_TESTS=ON >/dev/null
cmake --build build/release -j"$jobs"
ctest --test-dir build/release --output-on-failure -j"$jobs"

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DPOSTRIX_SANITIZE=ON >/dev/null
cmake --build build/sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build/sanitize --output-on-failure -j"$jobs"

if [ -d fuzz ]; then
  CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DPOSTRIX_TESTS=OFF -DPOSTRIX_FUZZ=ON >/dev/null
  cmake --build build/fuzz -j"$jobs" --target fuzz_dropfiles fuzz_jam_headers
  for target in build/fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    work="build/fuzz/corpus-$name"
    mkdir -p "$work"
    seeds=()
    [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
    # New inputs go to the first directory (the build's), never into the seeds.
    "$target" -max_total_time="${POSTRIX_FUZZ_SECONDS:-30}" -timeout=10 -rss_limit_mb=2048 \
      "$work" "${seeds[@]}"
  done
fi
