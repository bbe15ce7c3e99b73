#!/usr/bin/env bash
# Builds the door and runs every test: a normal build, then the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, then a bounded fuzz
# run; the last line sums it up.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
jobs=${POSTRIX_JOBS:-$(nproc)}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# "100% tests passed, 0 tests failed out of 551" -> "551"
passed() { sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$1" | tail -n1; }

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOSTRIX_TESTS=ON >/dev/null
cmake --build build/release -j"$jobs"
ctest --test-dir build/release --output-on-failure -j"$jobs" | tee "$logs/release"

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DPOSTRIX_SANITIZE=ON >/dev/null
cmake --build build/sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build/sanitize --output-on-failure -j"$jobs" | tee "$logs/sanitize"

fuzzed="no fuzz run (no fuzz/ directory)"
if [ -d fuzz ]; then
  CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DPOSTRIX_TESTS=OFF -DPOSTRIX_FUZZ=ON >/dev/null
  cmake --build build/fuzz -j"$jobs" --target fuzz_dropfiles fuzz_jam_headers fuzz_sqlite_readers
  fuzzed=""
  for target in build/fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    work="build/fuzz/corpus-$name"
    mkdir -p "$work"
    seeds=()
    [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
    # New inputs go to the first directory (the build's), never into the seeds.
    "$target" -max_total_time="${POSTRIX_FUZZ_SECONDS:-30}" -timeout=10 -rss_limit_mb=2048 \
      "$work" "${seeds[@]}" 2>&1 | tee "$logs/$name"
    # libFuzzer's last line: "Done 123456 runs in 31 second(s)".
    runs=$(sed -n 's/^Done \([0-9]*\) runs in .*/\1/p' "$logs/$name" | tail -n1)
    fuzzed+="${fuzzed:+, }$name ${runs:-?} runs without a crash"
  done
fi

echo "run-tests.sh: $(passed "$logs/release") tests passed, $(passed "$logs/sanitize") under the sanitizers; ${fuzzed:-no fuzz target built}"
