#!/bin/sh
# The board's door command for Postrix:  postrix-node.sh NODE [ANYTHING...]
#
# Keep this script beside postrix.cfg (one of the board examples, copied and
# edited). It runs the door for node NODE with the caller on standard input
# and output, in the directory node<NODE> beside it (userinfo.dat and
# JAMBEX.ERR live in the door's current directory, so nodes must not share
# one), with PCBNODE set so that "%PCBNODE%" on the configuration's line 1
# names this node's drop file. Arguments after NODE (Magicka passes a socket
# number) are not used.
#
# The door is $POSTRIX when that is set, else the first "postrix" found
# beside this script, on PATH, in the bin/ of the prefix this script was
# installed under, or in the directories of POSTRIX_BIN_DIRS (by default
# /usr/local/bin, where cmake --install puts it, and /usr/bin, the Debian
# package's). A node directory this script makes gets the title files.
#
# It writes nothing on standard output or error: a board may pass both to
# the caller. Its notes go to JAMBEX.ERR in the node directory (beside this
# script when there is no node), in the door's own form.
#
# To check the set-up during a call (for a board that writes the drop file
# only for one), create check-next-call beside this script: the next call
# writes the report of "postrix --check" to check-report.txt in its node
# directory, before the door runs, and removes check-next-call.
set -e
here=$(cd "$(dirname "$0")" 2>/dev/null && pwd)
notes=$here

note() {
  printf 'Jambex: postrix-node.sh: %s ON %s\r\n' "$*" "$(date '+%m-%d-%Y AT %H:%M:%S' 2>/dev/null)" \
    >>"$notes/JAMBEX.ERR" 2>/dev/null || true
}

node=${1:-}
case $node in
  ''|*[!0-9]*) note "the node must be a number, not '$node' (usage: postrix-node.sh NODE)"; exit 2 ;;
esac

find_door() {
  if [ -n "${POSTRIX:-}" ]; then
    [ -x "$POSTRIX" ] && { echo "$POSTRIX"; return 0; }
    note "POSTRIX is set to '$POSTRIX', which is no program"
    return 1
  fi
  if [ -x "$here/postrix" ]; then echo "$here/postrix"; return 0; fi
  if command -v postrix >/dev/null 2>&1; then command -v postrix; return 0; fi
  # Run where it was installed: PREFIX/share/doc/postrix/examples/boards.
  case $here in
    */share/doc/postrix/examples/boards)
      prefix=${here%/share/doc/postrix/examples/boards}
      if [ -x "$prefix/bin/postrix" ]; then echo "$prefix/bin/postrix"; return 0; fi ;;
  esac
  bindirs=${POSTRIX_BIN_DIRS-/usr/local/bin /usr/bin}
  for bindir in $bindirs; do
    if [ -x "$bindir/postrix" ]; then echo "$bindir/postrix"; return 0; fi
  done
  note "cannot find the door: no postrix beside this script ($here), on PATH" \
    "($PATH), in ${bindirs:-no other directory (POSTRIX_BIN_DIRS is empty)}; set POSTRIX to the door's path"
  return 1
}

# The node directory first: the notes go there.
if [ ! -d "$here/node$node" ]; then
  new_node=yes
  if ! mkdir -p "$here/node$node" 2>/dev/null; then
    note "cannot make the node directory $here/node$node"
    exit 73
  fi
fi
notes=$here/node$node
door=$(find_door) || exit 127

# The title files for a new node directory: beside this script, in the
# examples (installed, or the source tree's example board), or in the
# documentation of the prefix the door is installed under. Where there are
# none there is nothing to do: a board whose drop file names its own
# directory for them (Synchronet's data directory) needs none here.
copy_titles() {
  doorprefix=$(cd "$(dirname "$door")/.." 2>/dev/null && pwd) || doorprefix=/nonexistent
  for from in "$here" "$here/.." "$here/../board" "$doorprefix/share/doc/postrix/examples"; do
    if [ -f "$from/title.scr" ] || [ -f "$from/title.bbs" ]; then
      for title in title.scr title.bbs; do
        if [ -f "$from/$title" ] && ! cp "$from/$title" "$1/" 2>/dev/null; then
          note "cannot copy $from/$title into $1"
        fi
      done
      return 0
    fi
  done
}

[ -n "${new_node:-}" ] && copy_titles "$here/node$node"
cd "$here/node$node" 2>/dev/null || { note "cannot enter the node directory $here/node$node"; exit 73; }
PCBNODE=$node
export PCBNODE
if [ -f "$here/check-next-call" ]; then
  rm -f "$here/check-next-call" 2>/dev/null || true
  "$door" --check "$here/postrix.cfg" FD >check-report.txt 2>&1 </dev/null || true
fi
# A board run as a user of its own: let the sysop accounts of a group that
# this user belongs to watch its calls (postrix --list --user THIS_USER).
#POSTRIX_WATCH_GROUP=bbs-sysops; export POSTRIX_WATCH_GROUP
exec "$door" "$here/postrix.cfg" FD
