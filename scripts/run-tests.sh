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
# The file layer's fault loops (tests/file_faults_e2e_test.cpp) among them.
fault_loops() { grep -c 'FileFaults\..* Passed ' "$1" || true; }

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOSTRIX_TESTS=ON >/dev/null
cmake --build build/release -j"$jobs"

# The tests are sealed: they pass where the door is installed and another
# door of this user is running. So the release run is made on such a
# machine: the door installed (into a scratch prefix, then where cmake
# --install and the Debian package put it, /usr/local/bin and /usr/bin, in a
# mount namespace of this run's own when root can make one, else on PATH),
# and the installed door running calls on a copy of the example board the
# whole time, its socket in the usual place.
installed="$logs/installed"
cmake --install build/release --prefix "$installed" >/dev/null
board="$logs/board"
cp -r examples/board/. "$board/"
mkfifo "$board/caller"
exec 3<>"$board/caller"  # held open: the caller never hangs up, the door ends at its prompt's timeout
(
  cd "$board"
  while [ ! -e stop ]; do
    env -u XDG_RUNTIME_DIR -u POSTRIX_WATCH_DIR "$installed/bin/postrix" postrix.cfg FD <caller >/dev/null 2>&1 || true
  done
) &
calls=$!
stop_calls() {
  touch "$board/stop"
  pkill -TERM -P "$calls" 2>/dev/null || true
  wait "$calls" 2>/dev/null || true
  exec 3>&-
}
trap 'stop_calls; rm -rf "$logs"' EXIT
for _ in $(seq 50); do "$installed/bin/postrix" --list | grep -q "JOHN CALLER" && break; sleep 0.1; done
"$installed/bin/postrix" --list | grep -q "JOHN CALLER" || { echo "run-tests.sh: the installed door did not start" >&2; exit 1; }
overlay() { mount -t overlay overlay -o "lowerdir=$installed/bin:$1" "$1"; }
export -f overlay
export installed jobs
if [ "$(id -u)" = 0 ] && unshare --mount --propagation private bash -c 'overlay /usr/local/bin' 2>/dev/null; then
  echo "run-tests.sh: the release tests run with the door in /usr/local/bin and /usr/bin and another door running"
  unshare --mount --propagation private bash -c 'overlay /usr/local/bin && overlay /usr/bin &&
    ctest --test-dir build/release --output-on-failure -j"$jobs"' | tee "$logs/release"
else
  echo "run-tests.sh: the release tests run with the door on PATH and another door running"
  PATH="$installed/bin:$PATH" ctest --test-dir build/release --output-on-failure -j"$jobs" | tee "$logs/release"
fi
stop_calls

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

echo "run-tests.sh: $(passed "$logs/release") tests passed ($(fault_loops "$logs/release") fault loops)," \
  "$(passed "$logs/sanitize") under the sanitizers ($(fault_loops "$logs/sanitize") fault loops); ${fuzzed:-no fuzz target built}"
