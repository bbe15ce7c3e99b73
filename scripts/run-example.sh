#!/usr/bin/env bash
# Builds the door and runs it on the example board, as a local call on this
# terminal. The board is copied first, so the example in the repository stays
# as it is; the rewritten DOOR.SYS is shown at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOSTRIX_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)" --target postrix
work=$(mktemp -d)
cp -r examples/board/. "$work/"
door="$PWD/build/release/postrix"
(cd "$work" && "$door" postrix.cfg)
echo
echo "DOOR.SYS written back ($work/DOOR.SYS):"
sed -n '15p;19p' "$work/DOOR.SYS" | sed 's/^/  /'
echo "Activity log:"
cat "$work"/ACTIVITY.00* 2>/dev/null | sed 's/^/  /' || true
