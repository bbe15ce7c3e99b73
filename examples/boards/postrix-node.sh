#!/bin/sh
# The board's door command for Postrix:  postrix-node.sh NODE
#
# Keep this script beside postrix.cfg (one of the board examples, copied and
# edited). It runs the door for node NODE with the caller on standard input
# and output, in the directory node<NODE> beside it (userinfo.dat and
# JAMBEX.ERR live in the door's current directory, so nodes must not share
# one), with PCBNODE set so that "%PCBNODE%" on the configuration's line 1
# names this node's drop file.
set -e
here=$(cd "$(dirname "$0")" && pwd)
door=${POSTRIX:-/usr/bin/postrix}   # /usr/local/bin/postrix when installed from source
node=${1:?usage: postrix-node.sh NODE}
case $node in
  *[!0-9]*) echo "postrix-node.sh: the node must be a number, not '$node'" >&2; exit 2 ;;
esac
mkdir -p "$here/node$node"
cd "$here/node$node"
PCBNODE=$node
export PCBNODE
# A board run as a user of its own: let the sysop accounts of a group that
# this user belongs to watch its calls (postrix --list --user THIS_USER).
#POSTRIX_WATCH_GROUP=bbs-sysops; export POSTRIX_WATCH_GROUP
exec "$door" "$here/postrix.cfg" FD
