#!/usr/bin/env bash
# Fails on anything that reaches from one floor into a floor above it.
#   check-floors.sh [SOURCE_ROOT [BUILD_DIR]]
# The floors and what each uses come from the postrix_floor(X USES Y ...)
# lines of CMakeLists.txt, the order the build links and includes by.
# Includes are read in both forms ("x/y.h" and <x/y.h>, relative ones too).
# With a build directory, every floor's archive is read as well: a symbol a
# floor needs that only a floor above defines is an upward call, with or
# without an include.
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
build=${2:-}
cd "$root"

declare -A below  # floor -> floors it uses directly
floors=()
while read -r floor deps; do
  floors+=("$floor")
  below[$floor]=$deps
done < <(sed -nE 's/^postrix_floor\(([a-z_]+)( +USES +([a-z_ ]+))?\)$/\1 \3/p' CMakeLists.txt)
[ ${#floors[@]} -gt 0 ] || { echo "check-floors: no floors found in CMakeLists.txt" >&2; exit 2; }

# Everything a floor may use: itself and all it uses, transitively.
allowed() {
  local todo=("$1") seen=" " f
  while [ ${#todo[@]} -gt 0 ]; do
    f=${todo[0]}
    todo=("${todo[@]:1}")
    case $seen in *" $f "*) continue ;; esac
    seen+="$f "
    for d in ${below[$f]}; do todo+=("$d"); done
  done
  echo "$seen"
}

status=0

# A source folder outside the floors would escape the check.
for dir in */; do
  dir=${dir%/}
  case $dir in build | tests | bench | fuzz | docs | examples | scripts) continue ;; esac
  [ -n "${below[$dir]+x}" ] && continue
  if compgen -G "$dir/*.cpp" >/dev/null || compgen -G "$dir/*.h" >/dev/null; then
    echo "NOT A FLOOR: $dir/ holds sources but has no postrix_floor line" >&2
    status=1
  fi
done

declare -A count
for floor in "${floors[@]}"; do
  ok=$(allowed "$floor")
  while IFS=$'\t' read -r file target; do
    # A relative include is resolved against the including file's folder.
    case $target in
      ../*|./*) target=$(realpath -m --relative-to="$root" "$root/$floor/$target") ;;
    esac
    case $target in */*) ;; *) continue ;; esac
    to=${target%%/*}
    [ "$to" = "$floor" ] && continue
    [ -n "${below[$to]+x}" ] || continue  # a system header
    key="$floor -> $to"
    count[$key]=$(( ${count[$key]:-0} + 1 ))
    case $ok in
      *" $to "*) ;;
      *)
        echo "UPWARD: $file includes $target" >&2
        status=1
        ;;
    esac
  done < <(grep -HE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]+[">]' "$floor"/*.cpp "$floor"/*.h 2>/dev/null |
           sed -E 's/^([^:]+):[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">].*$/\1\t\2/')
done

echo "floors, in build order: ${floors[*]}"
for key in "${!count[@]}"; do echo "$key: ${count[$key]}"; done | sort

if [ -n "$build" ]; then
  declare -A archive owner
  for floor in "${floors[@]}"; do
    a=$(find "$build" -name "libfloor_$floor.a" -print -quit)
    [ -n "$a" ] || { echo "check-floors: no libfloor_$floor.a under $build" >&2; exit 2; }
    archive[$floor]=$a
  done
  # Which floor defines each symbol (a symbol is defined once in the door).
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  for floor in "${floors[@]}"; do
    nm --defined-only -g "${archive[$floor]}" 2>/dev/null | awk 'NF>=3 && $2 !~ /[VWUvw]/ {print $3}' |
      sort -u | sed "s/\$/ $floor/" >>"$tmp/defined"
  done
  sort -u "$tmp/defined" -o "$tmp/defined"
  for floor in "${floors[@]}"; do
    ok=$(allowed "$floor")
    nm -u "${archive[$floor]}" 2>/dev/null | awk '$1=="U" {print $2}' | sort -u >"$tmp/needs"
    while read -r sym from; do
      case $ok in
        *" $from "*) ;;
        *)
          echo "UPWARD CALL: floor $floor uses $(echo "$sym" | c++filt) from floor $from" >&2
          status=1
          ;;
      esac
    done < <(join "$tmp/needs" "$tmp/defined")
  done
  echo "archives read: ${#floors[@]}"
fi
exit $status
