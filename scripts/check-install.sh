#!/usr/bin/env bash
# check-install.sh BUILD_DIR: installs the build into a temporary prefix and
# checks what a sysop gets: the door, its manual page (clean under groff and,
# where installed, mandoc), the guide, an example configuration for every
# drop-file format and every board, the title files, the board wrappers run
# with a stand-in door; then builds the Debian
# package and checks its contents, that its dependencies name the package
# of every shared library the door needs, and lintian's verdict on it (no
# error, no warning; overrides only in packaging/lintian-overrides, each with
# its reason). Exit 77 (skipped) without dpkg-deb.
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

doc="share/doc/postrix"
man="share/man/man1/postrix.1.gz"
formats=(pcboard.sys users.sys door.sys callinfo.bbs chain.txt dorinfo1.def sfdoors.dat userinfo.dat gtuser.bbs tribbs.sys)
boards=(synchronet mystic enigma wwiv envy talisman magicka)
expected=(bin/postrix "$man" "$doc/README.md" "$doc/sysop-guide.md" "$doc/images/ratio-screen.png"
  "$doc/examples/README.md" "$doc/examples/title.scr" "$doc/examples/title.bbs"
  "$doc/examples/boards/postrix-node.sh" "$doc/examples/boards/wwiv-postrix.sh" "$doc/copyright" "$doc/changelog.gz"
  share/lintian/overrides/postrix)
for f in "${formats[@]}"; do expected+=("$doc/examples/formats/$f.cfg"); done
for b in "${boards[@]}"; do expected+=("$doc/examples/boards/$b.cfg"); done

for f in "${expected[@]}"; do
  [ -f "$prefix/$f" ] || fail "cmake --install put no $f in place"
done
[ -x "$prefix/bin/postrix" ] || fail "bin/postrix is not executable"
[ -x "$prefix/$doc/examples/boards/postrix-node.sh" ] || fail "the node wrapper is not executable"

# Each example's first line names the drop file of its format or board.
for f in "${formats[@]}"; do
  cfg="$prefix/$doc/examples/formats/$f.cfg"
  [ -f "$cfg" ] || continue
  first=$(head -n1 "$cfg" | tr -d '\r' | tr '[:upper:]' '[:lower:]')
  [[ "$first" == *"${f/dorinfo1.def/dorinfo}"* ]] || fail "$cfg: line 1 '$first' does not name $f"
done

# The installed board wrappers, run as a board runs them, with a stand-in
# door that records how it was started.
boards_dir="$prefix/$doc/examples/boards"
if [ -x "$boards_dir/postrix-node.sh" ] && [ -x "$boards_dir/wwiv-postrix.sh" ]; then
  site="$work/site"
  mkdir -p "$site/wwiv/e/3/temp"
  cp "$boards_dir/postrix-node.sh" "$boards_dir/wwiv-postrix.sh" "$site/"
  printf '#!/bin/sh\necho "$(pwd) $PCBNODE $*"\n' >"$work/door"
  chmod +x "$work/door"
  printf 'COM1\r\n38400\r\n' >"$site/wwiv/e/3/temp/door.sys"
  got=$(POSTRIX="$work/door" WWIV_DIR="$site/wwiv" "$site/wwiv-postrix.sh" 3)
  [ "$got" = "$site/node3 3 $site/postrix.cfg FD" ] || fail "wwiv-postrix.sh 3 started: $got"
  [ "$(head -n1 "$site/wwiv/e/3/temp/door.sys")" = $'COM1:\r' ] || fail "wwiv-postrix.sh left line 1 without its colon"
  if POSTRIX="$work/door" "$site/postrix-node.sh" '1;x' >/dev/null 2>&1; then
    fail "postrix-node.sh took '1;x' for a node"
  fi
fi

if [ -f "$prefix/$man" ]; then
  page="$work/postrix.1"
  gzip -dc "$prefix/$man" >"$page"
  { out=$(groff -man -ww -z "$page" 2>&1) && [ -z "$out" ]; } || fail "groff -man -ww -z: $out"
  if command -v mandoc >/dev/null; then
    { out=$(mandoc -Tlint "$page" 2>&1) && [ -z "$out" ]; } || fail "mandoc -Tlint: $out"
  else
    echo "check-install.sh: no mandoc here, its lint is left out"
  fi
  for section in SYNOPSIS OPTIONS "CONFIGURATION FILE" "DROP FILES" FILES ENVIRONMENT "SYSOP KEYS" ERRORS \
    "EXIT STATUS" EXAMPLES; do
    grep -q "^\.SH \"\?$section\"\?$" "$page" || fail "the manual page has no $section section"
  done
  statuses=$(sed -n '/^\.SH "\?EXIT STATUS/,/^\.SH/p' "$page" | grep '^\.B [0-9]*$' | sort)
  [ "$(uniq -d <<<"$statuses")" = "" ] || fail "the manual page lists an exit status twice: $(uniq -d <<<"$statuses")"
fi

if ! command -v dpkg-deb >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
  echo "check-install.sh: no dpkg-deb or dpkg-shlibdeps here, the Debian package is not checked"
  ((failures == 0)) || exit 1
  exit 77
fi

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; exit 1; }
deb=$(ls "$work"/package/*.deb)
listing=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in "${expected[@]}"; do
  grep -qx "\./usr/$f" <<<"$listing" || fail "the package holds no /usr/$f"
done
[ "$(dpkg-deb -f "$deb" Package)" = postrix ] || fail "package name"

# Every shared library the packaged door loads comes from a package it
# depends on; a door linked statically depends on nothing.
depends=$(dpkg-deb -f "$deb" Depends)
dpkg-deb -x "$deb" "$work/root"
needed=$(readelf -d "$work/root/usr/bin/postrix" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if [ -z "$needed" ]; then
  [ -z "$depends" ] || fail "a static door with dependencies: $depends"
fi
depends_names=" $(sed 's/ *([^)]*)//g; s/,/ /g' <<<"$depends") "
for lib in $needed; do
  path=$(ldd "$work/root/usr/bin/postrix" | awk -v lib="$lib" '$1 == lib && $2 == "=>" {print $3}')
  owner=""
  for p in "$path" "${path#/usr}" "/usr$path"; do
    owner=$(dpkg -S "$p" 2>/dev/null | head -n1 | cut -d: -f1) && [ -n "$owner" ] && break
  done
  [ -n "$owner" ] || { fail "no installed package holds $lib ($path)"; continue; }
  [[ "$depends_names" == *" $owner "* ]] || fail "$lib comes from $owner, which Depends ($depends) does not name"
done

# What a sysop may install: the licence, a binary without its symbols, a
# maintainer with no made-up address, and lintian's verdict.
grep -q '^Copyright: 2027 The Postrix developers$' "$work/root/usr/$doc/copyright" &&
  grep -q '^License: Expat$' "$work/root/usr/$doc/copyright" ||
  fail "the package's copyright file does not give the MIT (Expat) licence of The Postrix developers"
cmp -s <(sed -n '/^Permission/,$p' "$src/LICENSE") \
  <(sed -n '/^ Permission/,/^[^ ]/p' "$work/root/usr/$doc/copyright" | sed 's/^ //; s/^\.$//') ||
  fail "the copyright file's licence text is not LICENSE's"
if readelf -S "$work/root/usr/bin/postrix" | grep -q -E '\.symtab|\.debug_'; then
  fail "the packaged door is not stripped"
fi
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[ "$maintainer" = "The Postrix developers" ] || fail "Maintainer: $maintainer"
if command -v lintian >/dev/null; then
  verdict=$(lintian --fail-on none --show-overrides "$deb" 2>&1 | grep -v '^running with root privileges')
  printf 'lintian on %s:\n%s\n' "$(basename "$deb")" "${verdict:-  (nothing)}"
  if grep -q -E '^[EW]: ' <<<"$verdict"; then fail "lintian has errors or warnings on the package"; fi
else
  echo "check-install.sh: no lintian here (scripts/install-deps.sh --tests installs it), its check is left out"
fi

if ((failures)); then exit 1; fi
echo "check-install.sh: installed files, manual page and package all as expected (Depends: ${depends:-none})"
