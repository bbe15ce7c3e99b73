#!/bin/sh
# WWIV's chain command for Postrix:  wwiv-postrix.sh %N
#
# WWIV writes "COM1" on line 1 of door.sys, without the colon the door
# reads a remote call from; this adds it, then runs postrix-node.sh beside
# this script. WWIV never reads door.sys back, so nothing else depends on
# the line.
set -e
here=$(cd "$(dirname "$0")" && pwd)
wwiv=${WWIV_DIR:-/wwiv}   # the BBS root
node=${1:?usage: wwiv-postrix.sh NODE}
case $node in
  *[!0-9]*) echo "wwiv-postrix.sh: the node must be a number, not '$node'" >&2; exit 2 ;;
esac
drop="$wwiv/e/$node/temp/door.sys"
if [ -f "$drop" ]; then
  sed -i '1s/^\(COM[1-4]\)\(\r\{0,1\}\)$/\1:\2/' "$drop"
fi
exec "$here/postrix-node.sh" "$node"
