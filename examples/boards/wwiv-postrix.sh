#!/bin/sh
# WWIV's chain command for Postrix:  wwiv-postrix.sh %N
#
# WWIV writes "COM1" on line 1 of door.sys, without the colon the door
# reads a remote call from; this adds it, then runs postrix-node.sh beside
# this script. WWIV never reads door.sys back, so nothing else depends on
# the line.
#
# Like postrix-node.sh it writes nothing on standard output or error (WWIV
# may pass them to the caller): its notes go to JAMBEX.ERR beside it.
set -e
here=$(cd "$(dirname "$0")" 2>/dev/null && pwd)
wwiv=${WWIV_DIR:-/wwiv}   # the BBS root

note() {
  printf 'Jambex: wwiv-postrix.sh: %s ON %s\r\n' "$*" "$(date '+%m-%d-%Y AT %H:%M:%S' 2>/dev/null)" \
    >>"$here/JAMBEX.ERR" 2>/dev/null || true
}

node=${1:-}
case $node in
  ''|*[!0-9]*) note "the node must be a number, not '$node' (usage: wwiv-postrix.sh NODE)"; exit 2 ;;
esac
drop="$wwiv/e/$node/temp/door.sys"
if [ -f "$drop" ] && ! sed -i '1s/^\(COM[1-4]\)\(\r\{0,1\}\)$/\1:\2/' "$drop" 2>/dev/null; then
  note "cannot add the colon to line 1 of $drop"
fi
exec "$here/postrix-node.sh" "$node"
