#!/usr/bin/env bash
# Makes the README picture of the ratio screen as a caller sees it: runs the
# door on a copy of the example board with a caller on a socket (the way a
# Linux board hands over a native door), answers the terminal probe, presses
# a key at the title's prompt, keeps every byte the caller received and
# renders the final screen with ansilove.
#
# Then the picture of an attached viewer: the door runs again, this time on
# the caller's pseudo-terminal (as boards start doors under forkpty), and
# `postrix --attach` on a second 80 x 25 pseudo-terminal draws its screen;
# what the viewer drew is rendered the same way.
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

cp examples/board/DOOR.SYS "$work/DOOR.SYS"
sed -i '1s/^COM0:/COM1:/' "$work/DOOR.SYS"
mkdir -m 700 "$work/run"
python3 - "$POSTRIX" "$work" "$work/viewer.ans" <<'PY'
import fcntl, os, pty, select, struct, subprocess, sys, termios, time

door, board, out = sys.argv[1:4]
env = {"PATH": "/usr/bin:/bin", "TERM": "xterm", "LANG": "C.UTF-8", "XDG_RUNTIME_DIR": board + "/run"}

def on_pty(argv, rows, cols):
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    def child():
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
    proc = subprocess.Popen(argv, cwd=board, stdin=slave, stdout=slave, stderr=subprocess.DEVNULL,
                            preexec_fn=child, env=env)
    os.close(slave)
    return proc, master

got = {}
def read_until(fd, needle, seconds):
    deadline = time.monotonic() + seconds
    while needle not in got.setdefault(fd, b""):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            sys.exit("did not see %r" % needle)
        got[fd] += os.read(fd, 65536)

# The caller's pty is the door's controlling terminal: it has no console.
call, caller = on_pty([door, "postrix.cfg", "FD"], 24, 80)
read_until(caller, b"\x1b[6n", 15)
os.write(caller, b"\x1b[1;1R")
read_until(caller, b"PRESS [ANY] KEY", 15)
view, viewer = on_pty([door, "--attach", "1"], 25, 80)
read_until(viewer, "HOME=Help".encode(), 15)
time.sleep(0.5)
while select.select([viewer], [], [], 0.2)[0]:
    got[viewer] += os.read(viewer, 65536)
drawn = got[viewer]
os.write(viewer, b"\x1d")             # Ctrl-] detaches
view.wait(timeout=15)
os.write(caller, b"\r")
try:
    while select.select([caller], [], [], 30)[0]:
        os.read(caller, 65536)
except OSError:
    pass                               # the door has ended: its pty reads EIO
call.wait(timeout=30)

# What the viewer drew, for an ANSI renderer: terminfo's extras out, the
# PC glyphs back to code page 437.
text = drawn.decode("utf-8")
for seq in ("\x1b(B", "\x1b[?12l", "\x1b[?25l", "\x1b[?25h"):
    text = text.replace(seq, "")
open(out, "wb").write(text.encode("cp437", errors="replace"))
PY
ansilove -q -c 80 -o docs/images/viewer.png "$work/viewer.ans"
echo "docs/images/viewer.png"
