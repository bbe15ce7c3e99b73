#!/usr/bin/env bash
# Lists the includes from one source folder into another and fails on one
# that goes upward. The floors and what each may use come from the
# target_link_libraries(floor_X PUBLIC floor_Y ...) lines of CMakeLists.txt,
# so this checks the same order the build links by.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A below  # floor -> floors it links to directly
mapfile -t floors < <(sed -nE 's/^postrix_floor\(([a-z_]+)\)$/\1/p' CMakeLists.txt)
for f in "${floors[@]}"; do below[$f]=""; done
while read -r floor deps; do
  below[$floor]=$deps
done < <(sed -nE 's/^target_link_libraries\(floor_([a-z_]+) +PUBLIC +(.*)\)$/\1 \2/p' CMakeLists.txt |
         sed -E 's/\$\{[^}]*\}//g; s/floor_//g')
[ ${#floors[@]} -gt 0 ] || { echo "check-floors: no floors found in CMakeLists.txt" >&2; exit 2; }

# Everything a floor may include: itself and all it links to, transitively.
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
    echo "NOT A FLOOR: $dir/ holds sources but has no floor_$dir library" >&2
    status=1
  fi
done

declare -A count
for floor in "${floors[@]}"; do
  ok=$(allowed "$floor")
  while IFS=: read -r file _ target; do
    to=${target%%/*}
    [ "$to" = "$floor" ] && continue
    key="$floor -> $to"
    count[$key]=$(( ${count[$key]:-0} + 1 ))
    case $ok in
      *" $to "*) ;;
      *)
        echo "UPWARD: $file includes $target" >&2
        status=1
        ;;
    esac
  done < <(grep -HnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+/[^"]+"' "$floor"/*.cpp "$floor"/*.h 2>/dev/null |
           sed -E 's/^([^:]+):[0-9]+:.*"([^"]+)"$/\1::\2/')
done

echo "floors, in build order: ${floors[*]}"
for key in "${!count[@]}"; do echo "$key: ${count[$key]}"; done | sort
exit $status
