#!/usr/bin/env bash
# Makes the README picture of the ratio screen as a caller sees it: runs the
# door on a copy of the example board with a caller on a socket (the way a
# Linux board hands over a native door), answers the terminal probe, presses
# a key at the title's prompt, keeps every byte the caller received and
# renders the final screen with ansilove.
#
#   docs/make-screenshots.sh            builds the door into build/release
#   POSTRIX=path/to/postrix docs/make-screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."

command -v ansilove >/dev/null || {
  echo "ansilove is needed: apt-get install -y ansilove" >&2
  exit 1
}
if [ -z "${POSTRIX:-}" ]; then
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOSTRIX_TESTS=OFF >/dev/null
  cmake --build build/release -j2 --target postrix >/dev/null
  POSTRIX=$PWD/build/release/postrix
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r examples/board/. "$work/"
# The example is a local call (COM0:); the picture needs a caller on COM1:.
sed -i '1s/^COM0:/COM1:/' "$work/DOOR.SYS"

python3 - "$POSTRIX" "$work" "$work/caller.ans" <<'PY'
import os, select, socket, subprocess, sys, time

door, board, out = sys.argv[1:4]
caller, line = socket.socketpair()
# A new session: no controlling terminal, so no sysop console is drawn here.
proc = subprocess.Popen([door, "postrix.cfg", "FD"], cwd=board, stdin=line, stdout=line,
                        stderr=subprocess.DEVNULL, start_new_session=True,
                        env={"PATH": "/usr/bin:/bin", "TERM": "dumb"})
line.close()

received = b""
def read_until(needle, seconds):
    global received
    deadline = time.monotonic() + seconds
    while needle not in received:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([caller], [], [], left)[0]:
            sys.exit("door did not send %r" % needle)
        chunk = caller.recv(65536)
        if not chunk:
            sys.exit("door hung up before %r" % needle)
        received += chunk

read_until(b"\x1b[6n", 15)
caller.sendall(b"\x1b[1;1R")           # an ANSI terminal answers the probe
read_until(b"PRESS [ANY] KEY", 15)
caller.sendall(b"\r")
while True:                            # the rest, until the door hangs up
    if not select.select([caller], [], [], 30)[0]:
        sys.exit("door did not end")
    chunk = caller.recv(65536)
    if not chunk:
        break
    received += chunk
proc.wait(timeout=30)

# The caller's screen after the last clear; the bell rings, it is not drawn.
screen = received[received.rfind(b"\x1b[2J") + 4:].replace(b"\x07", b"")
open(out, "wb").write(screen)
PY

ansilove -q -c 80 -o docs/images/ratio-screen.png "$work/caller.ans"
echo "docs/images/ratio-screen.png"
