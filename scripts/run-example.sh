#!/usr/bin/env bash
# Builds the door and runs it on the example board, as a local call on this
# terminal. The board is copied first, so the example in the repository stays
# as it is; what the door wrote back is shown at the end and the copy removed.
set -euo pipefail
cd "$(dirname "$0")/.."
# The door draws the sysop's screen here: without a terminal there is nothing
# to run it on, so nothing is installed or built either.
if ! [ -t 0 ] || ! [ -t 1 ]; then
  echo "run-example.sh: run this on a terminal (80 x 24 or larger): the door draws the sysop's screen there." >&2
  exit 1
fi
scripts/install-deps.sh   # cmake, make, a C++ compiler, ncurses, SQLite: nothing for the tests
# A build directory of its own: the test build keeps its tests switched on.
build=build/example
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOSTRIX_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target postrix
door="$PWD/$build/postrix"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r examples/board/. "$work/"
# A watch-socket directory of its own, private to this user: a door
# already running as node 1 elsewhere keeps its socket, and this one its own.
sockets="$work/.sockets"
mkdir -m 0700 "$sockets"
echo "The door will run on a copy of examples/board in $work."
echo "At the title screen press any key (or wait 30 seconds)."
echo "To watch it from another terminal while it runs:"
echo "  XDG_RUNTIME_DIR=$sockets $door --attach 1"
# The door takes the whole screen once it starts: the hint waits here to be read.
read -r -p "Press ENTER to start the door. " _
(cd "$work" && XDG_RUNTIME_DIR="$sockets" "$door" postrix.cfg)

echo
echo "DOOR.SYS written back:"
echo "  line 15, security level: $(sed -n 15p examples/board/DOOR.SYS | tr -d '\r') -> $(sed -n 15p "$work/DOOR.SYS" | tr -d '\r')"
echo "  line 19, minutes left:   $(sed -n 19p examples/board/DOOR.SYS | tr -d '\r') -> $(sed -n 19p "$work/DOOR.SYS" | tr -d '\r')"
echo "userinfo.dat, item 12 (level name): $(sed -n 12p examples/board/userinfo.dat | tr -d '\r') -> $(sed -n 12p "$work/userinfo.dat" | tr -d '\r')"
echo "Activity log (ACTIVITY.001):"
if [ -f "$work/ACTIVITY.001" ]; then sed 's/\r$//; s/^/  /' "$work/ACTIVITY.001"; fi
if [ -f "$work/JAMBEX.ERR" ]; then
  echo "Error log (JAMBEX.ERR):"
  sed 's/\r$//; s/^/  /' "$work/JAMBEX.ERR"
fi
echo "The copy in $work is removed."
