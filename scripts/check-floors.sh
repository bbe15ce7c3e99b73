#!/usr/bin/env bash
# Fails on anything that reaches from one floor into a floor above it.
#   check-floors.sh [SOURCE_ROOT [BUILD_DIR]]
# The floors and what each uses come from the postrix_floor(X USES Y ...)
# lines of CMakeLists.txt, the order the build links and includes by.
# Includes are read in both forms ("x/y.h" and <x/y.h>, relative ones too).
# With a build directory, every floor's archive is read as well: a symbol a
# floor needs that only a floor above defines is an upward call, with or
# without an include.
# Data is fenced too: the drop image (dropfiles/drop_image.h) and a format's
# own modules are named by no floor but dropfiles/, and the door context
# holds no item of one format (a field named after a format, or named only
# by one format's reader and writer).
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

# The drop image (dropfiles/drop_image.h) is the drop-file floor's own: a
# format's items are read and written there, and no other floor names the
# image, its types or its items (tests/ and fuzz/ test the floor and may).
image=dropfiles/drop_image.h
if [ -n "${below[dropfiles]+x}" ] && [ -f "$image" ]; then
  private=$(sed -nE 's/^(struct|enum class) ([A-Za-z_][A-Za-z0-9_]*).*$/\2/p
                     s/^[A-Za-z_][A-Za-z0-9_:<>]*& ([A-Za-z_][A-Za-z0-9_]*)\(\);$/\1/p' "$image" | sort -u)
  [ -n "$private" ] || { echo "check-floors: no names found in $image" >&2; exit 2; }
  pattern="drop_image\.h|\\b($(paste -sd'|' <<<"$private"))\\b"
  for floor in "${floors[@]}" bench; do
    [ "$floor" = dropfiles ] && continue
    while IFS=: read -r file line text; do
      code=${text%%//*}  # a comment may point a reader at the image
      case $text in *'#'*include*) code=$text ;; esac
      name=$(grep -oE "$pattern" <<<"$code" | head -n 1) || continue
      echo "FORMAT DATA: $file:$line names $name, the drop-file floor's own ($image)" >&2
      status=1
    done < <(grep -nE "$pattern" "$floor"/*.cpp "$floor"/*.h 2>/dev/null || true)
  done

  context=core/door_context.h
  fields=$(sed -n '/^struct DoorContext {/,/^};/p' "$context" |
           sed -nE 's/^    [^/(=]*[ &*]([A-Za-z_][A-Za-z0-9_]*)( = [^;]*|\{\})?;.*$/\1/p' | sort -u)
  [ -n "$fields" ] || { echo "check-floors: no fields found in $context" >&2; exit 2; }

  # A door-context field named after a format is that format's: the letters
  # of its name before the dot, with the extension when they are fewer than
  # six (DORINFOx.DEF: dorinfo..., DOOR.SYS: doorsys..., in any case).
  prefixes=$(sed -nE 's/^ *\{k[A-Za-z0-9]+, "([^"]+)".*$/\1/p' core/drop_file_formats.h |
             while IFS=. read -r base ext; do
               base=${base%x}
               [ ${#base} -lt 6 ] && base+=$ext
               echo "${base,,}"
             done)
  [ -n "$prefixes" ] || { echo "check-floors: no formats found in core/drop_file_formats.h" >&2; exit 2; }

  # A format's own modules (the dropfiles/ files named after a format, such
  # as door_sys_reader.h or pcboard_records.h) are the drop-file floor's as
  # well: the floors above ask formats.h and drop_file_items.h instead.
  for floor in "${floors[@]}" bench; do
    [ "$floor" = dropfiles ] && continue
    while IFS=: read -r file line module; do
      flat=$(basename "$module" .h)
      flat=${flat//_/}
      for prefix in $prefixes; do
        case $flat in
          "$prefix"*) echo "FORMAT MODULE: $file:$line includes $module, one format's own" >&2
                      status=1 ;;
        esac
      done
    done < <(grep -noE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]*dropfiles/[A-Za-z0-9_]+\.h' \
               "$floor"/*.cpp "$floor"/*.h 2>/dev/null | sed -E 's/:[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]*(dropfiles\/)/:\1/' || true)
  done
  for field in $fields; do
    for prefix in $prefixes; do
      case ${field,,} in
        "$prefix"*) echo "FORMAT FIELD: door.$field in $context is named after a format: it is that format's, for $image" >&2
                    status=1 ;;
      esac
    done
  done

  # A door-context field that only one format's reader and writer name is
  # that format's: it belongs in the drop image, not in core/door_context.h.
  dirs=()
  for floor in "${floors[@]}" bench fuzz; do [ -d "$floor" ] && dirs+=("$floor"); done
  # file<TAB>field for every use of a field (the context is reached as door
  # alone) in every source but the context's own.
  words=$(grep -roE --include='*.cpp' --include='*.h' '\bdoor\.[A-Za-z_][A-Za-z0-9_]*' "${dirs[@]}" |
          grep -vE "^core/door_context\.(h|cpp):" | sed 's/:door\./\t/' | sort -u)
  while read -r field owner; do
    echo "FORMAT FIELD: door.$field in $context is named only by dropfiles/${owner}_*: it is that format's, for $image" >&2
    status=1
  done < <(awk -F'\t' -v fields="$fields" '
      BEGIN { n = split(fields, f, "\n"); for (i = 1; i <= n; i++) isField[f[i]] = 1 }
      isField[$2] {
        owner = "other"
        if ($1 ~ /^dropfiles\/[a-z0-9_]+_(reader|writer)\.(cpp|h)$/) {
          owner = $1; sub(/^dropfiles\//, "", owner); sub(/_(reader|writer)\.(cpp|h)$/, "", owner)
        }
        if (!($2 in owners)) owners[$2] = owner
        else if (owners[$2] != owner) owners[$2] = "other"
      }
      END { for (w in owners) if (owners[w] != "other") print w, owners[w] }' <<<"$words" | sort)
fi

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
