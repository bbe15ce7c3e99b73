#!/usr/bin/env bash
# check-install-deps.sh: runs install-deps.sh on a PATH without apt-get,
# first with every build tool there (it must neither need nor look for a
# package manager), then without cmake (it must name what to install and fail).
set -euo pipefail
script="$(cd "$(dirname "$0")" && pwd)/install-deps.sh"
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
for tool in bash mktemp rm cmake make c++ as ld; do
  ln -s "$(command -v "$tool")" "$bin/$tool"
done
failures=0

if ! out=$(PATH=$bin "$bin/bash" "$script" 2>&1); then
  echo "FAIL: with the build tools there, install-deps.sh failed: $out" >&2; failures=$((failures + 1))
elif [ -n "$out" ]; then
  echo "FAIL: with the build tools there, install-deps.sh said: $out" >&2; failures=$((failures + 1))
fi

rm "$bin/cmake"
if out=$(PATH=$bin "$bin/bash" "$script" 2>&1); then
  echo "FAIL: without cmake and apt-get, install-deps.sh succeeded" >&2; failures=$((failures + 1))
elif ! grep -q "no apt-get" <<<"$out" || ! grep -q "cmake" <<<"$out"; then
  echo "FAIL: without cmake and apt-get, install-deps.sh did not say what to install: $out" >&2
  failures=$((failures + 1))
fi

((failures == 0)) && echo "check-install-deps.sh: install-deps.sh without apt-get behaves"
