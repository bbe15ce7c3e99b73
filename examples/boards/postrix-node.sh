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
set -e
here=$(cd "$(dirname "$0")" && pwd)
node=${1:?usage: postrix-node.sh NODE}
case $node in
  *[!0-9]*) echo "postrix-node.sh: the node must be a number, not '$node'" >&2; exit 2 ;;
esac

find_door() {
  if [ -n "${POSTRIX:-}" ]; then
    [ -x "$POSTRIX" ] && { echo "$POSTRIX"; return 0; }
    echo "postrix-node.sh: POSTRIX is set to '$POSTRIX', which is no program" >&2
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
  echo "postrix-node.sh: cannot find the door: no postrix beside this script ($here), on PATH" \
    "($PATH), in ${bindirs:-no other directory (POSTRIX_BIN_DIRS is empty)}; set POSTRIX to the door's path" >&2
  return 1
}
door=$(find_door) || exit 127

# The title files for a new node directory: beside this script, in the
# examples (installed, or the source tree's example board), or in the
# documentation of the prefix the door is installed under.
copy_titles() {
  doorprefix=$(cd "$(dirname "$door")/.." && pwd)
  for from in "$here" "$here/.." "$here/../board" "$doorprefix/share/doc/postrix/examples"; do
    if [ -f "$from/title.scr" ] || [ -f "$from/title.bbs" ]; then
      for title in title.scr title.bbs; do
        [ -f "$from/$title" ] && cp "$from/$title" "$1/"
      done
      return 0
    fi
  done
  echo "postrix-node.sh: no title.scr or title.bbs found to put into $1" >&2
}

if [ ! -d "$here/node$node" ]; then
  mkdir -p "$here/node$node"
  copy_titles "$here/node$node"
fi
cd "$here/node$node"
PCBNODE=$node
export PCBNODE
# A board run as a user of its own: let the sysop accounts of a group that
# this user belongs to watch its calls (postrix --list --user THIS_USER).
#POSTRIX_WATCH_GROUP=bbs-sysops; export POSTRIX_WATCH_GROUP
exec "$door" "$here/postrix.cfg" FD
