#!/usr/bin/env bash
# Builds the door and its benchmarks (Release) and runs every benchmark once,
# then prints one line per figure: the door's value, the baseline measured in
# the same run, their ratio and the target.
#
#   bench/run-all.sh            (build directory: build/bench, or $POSTRIX_BENCH_BUILD)
#
# Takes about four minutes: two idle minutes (one door and a watched one side
# by side, then 50), the rest short. Run it on an otherwise quiet machine.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${POSTRIX_BENCH_BUILD:-build/bench}
jobs=${POSTRIX_BENCH_JOBS:-2}

log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPOSTRIX_TESTS=OFF -DPOSTRIX_BENCH=ON &&
       cmake --build "$build" -j"$jobs" --target postrix door_idle idle_wait door_bench probe_wait user_base_bench user_base_scale_bench; } >"$log" 2>&1; then
  tail -40 "$log"
  echo "bench/run-all.sh: the build failed" >&2
  exit 2
fi
: >"$log"
status=0
run() {
  echo "== $*"
  "$@" 2>&1 | tee -a "$log" || status=1
  echo
}
run "$build/bench/door_idle" "$build/postrix" 60
run "$build/bench/idle_wait" 20
run "$build/bench/door_bench" startup memory output --binary "$build/postrix"
run "$build/bench/probe_wait" --binary "$build/postrix"
run "$build/bench/user_base_bench" startup calls pty --binary "$build/postrix"
run "$build/bench/user_base_scale_bench" jam lock
run "$build/bench/door_bench" nodes --nodes 50 --seconds 60 --binary "$build/postrix"

echo "== Summary ($(nproc) CPUs, $(uname -r))"
grep '^RESULT' "$log" | sed 's/^RESULT //'
exit $status
