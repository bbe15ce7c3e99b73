#!/usr/bin/env bash
# Shows that the floor check fences: a scratch upward include in the angle
# form, a scratch upward call with no include at all, a scratch use of the
# drop image from app/, a scratch include of a format's own module from
# framework/ and a scratch format item in the door context each make
# check-floors.sh fail, on copies of the tree and of the built archives.
#   check-floor-fence.sh SOURCE_ROOT BUILD_DIR CXX
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: check-floor-fence.sh SOURCE_ROOT BUILD_DIR CXX" >&2
  exit 2
fi
src=$1 build=$2 cxx=$3
check=$src/scripts/check-floors.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$check" "$src" "$build" >/dev/null || { echo "the tree as it is fails the check" >&2; exit 1; }

# An include in the angle form from the lowest floor above the ground into the door.
mkdir -p "$work/tree"
(cd "$src" && git ls-files -z 2>/dev/null || find . -type f -print0) | (cd "$src" && xargs -0 cp --parents -t "$work/tree")
echo '#include <app/ratio_decision.h>' >"$work/tree/os/fence_scratch.cpp"
if out=$("$check" "$work/tree" 2>&1); then
  echo "an upward include in the angle form passed the check" >&2; exit 1
fi
grep -q 'UPWARD: os/fence_scratch.cpp includes app/ratio_decision.h' <<<"$out" ||
  { echo "the check failed, but not on the scratch include:" >&2; echo "$out" >&2; exit 1; }

# The user bases stand on the file layer alone: reaching into the drop-file
# floor (or anything above os) from userbase is off its floors, though
# dropfiles is not above it in the build order.
for target in dropfiles/record_fields.h terminal/error_report.h; do
  rm -f "$work/tree/os/fence_scratch.cpp"
  echo "#include \"$target\"" >"$work/tree/userbase/fence_scratch.cpp"
  if out=$("$check" "$work/tree" 2>&1); then
    echo "userbase including $target passed the check" >&2; exit 1
  fi
  grep -q "UPWARD: userbase/fence_scratch.cpp includes $target" <<<"$out" ||
    { echo "the check failed, but not on userbase's scratch include:" >&2; echo "$out" >&2; exit 1; }
done
rm -f "$work/tree/userbase/fence_scratch.cpp"

# The drop image is the drop-file floor's own: a floor above naming it, and a
# format's item put back in the door context (named after its format, or
# named only by that format's reader and writer), each fail the check.
echo 'void FenceScratch() { dropfile::TheDropImage().userInfo.levelName = "x"; }' >"$work/tree/app/fence_scratch.cpp"
if out=$("$check" "$work/tree" 2>&1); then
  echo "app naming the drop image passed the check" >&2; exit 1
fi
grep -q 'FORMAT DATA: app/fence_scratch.cpp:1 names TheDropImage' <<<"$out" ||
  { echo "the check failed, but not on app's scratch use of the drop image:" >&2; echo "$out" >&2; exit 1; }
rm -f "$work/tree/app/fence_scratch.cpp"
echo '#include "dropfiles/pcboard_records.h"' >"$work/tree/framework/fence_scratch.cpp"
if out=$("$check" "$work/tree" 2>&1); then
  echo "framework including a format's own module passed the check" >&2; exit 1
fi
grep -q 'FORMAT MODULE: framework/fence_scratch.cpp:1 includes dropfiles/pcboard_records.h' <<<"$out" ||
  { echo "the check failed, but not on framework's scratch include of a format's module:" >&2; echo "$out" >&2; exit 1; }
rm -f "$work/tree/framework/fence_scratch.cpp"
context=$work/tree/core/door_context.h
cp "$context" "$work/door_context.h"
sed -i 's/^    int16_t dropFileType = 0;$/&\n    std::string userInfoLevelName;/' "$context"
if out=$("$check" "$work/tree" 2>&1); then
  echo "a field named after a format in the door context passed the check" >&2; exit 1
fi
grep -q 'FORMAT FIELD: door.userInfoLevelName in core/door_context.h is named after a format' <<<"$out" ||
  { echo "the check failed, but not on the scratch field named after a format:" >&2; echo "$out" >&2; exit 1; }
cp "$work/door_context.h" "$context"
writer=$work/tree/dropfiles/door_sys_writer.cpp
cp "$writer" "$work/door_sys_writer.cpp"
sed -i 's/^    int16_t dropFileType = 0;$/&\n    std::string fenceScratchItem;/' "$context"
echo 'void FenceScratch() { door.fenceScratchItem = "x"; }' >>"$writer"
if out=$("$check" "$work/tree" 2>&1); then
  echo "a door-context field only one format names passed the check" >&2; exit 1
fi
grep -q 'FORMAT FIELD: door.fenceScratchItem in core/door_context.h is named only by dropfiles/door_sys_' <<<"$out" ||
  { echo "the check failed, but not on the scratch field of one format:" >&2; echo "$out" >&2; exit 1; }
cp "$work/door_context.h" "$context"
cp "$work/door_sys_writer.cpp" "$writer"

# A call into the door's floor with no include: declared by hand, as a
# careless fix would, and added to a copy of the lowest floor's archive.
mkdir -p "$work/build"
for a in $(find "$build" -name 'libfloor_*.a'); do cp "$a" "$work/build/"; done
sym=$(nm --defined-only -g "$work/build/libfloor_app.a" | awk '$2=="T" && !found {print $3; found=1}')
[ -n "$sym" ] || { echo "no function found in the door's floor" >&2; exit 1; }
cat >"$work/scratch.cpp" <<CPP
extern "C" void $sym();
void FenceScratch() { $sym(); }
CPP
"$cxx" -c "$work/scratch.cpp" -o "$work/fence_scratch.o"
ar r "$work/build/libfloor_os.a" "$work/fence_scratch.o" 2>/dev/null
if out=$("$check" "$src" "$work/build" 2>&1); then
  echo "an upward call with no include passed the check" >&2; exit 1
fi
grep -q "UPWARD CALL: floor os uses" <<<"$out" ||
  { echo "the check failed, but not on the scratch call:" >&2; echo "$out" >&2; exit 1; }
# The same for a call from userbase into the drop-file floor.
# Fresh copies: the os archive above holds the first scratch call.
for a in $(find "$build" -name 'libfloor_os.a' -o -name 'libfloor_userbase.a'); do cp "$a" "$work/build/"; done
dsym=$(nm --defined-only -g "$work/build/libfloor_dropfiles.a" | awk '$2=="T" && !found {print $3; found=1}')
[ -n "$dsym" ] || { echo "no function found in the drop-file floor" >&2; exit 1; }
cat >"$work/scratch2.cpp" <<CPP
extern "C" void $dsym();
void FenceScratchUserBase() { $dsym(); }
CPP
"$cxx" -c "$work/scratch2.cpp" -o "$work/fence_scratch2.o"
ar r "$work/build/libfloor_userbase.a" "$work/fence_scratch2.o" 2>/dev/null
if out=$("$check" "$src" "$work/build" 2>&1); then
  echo "a call from userbase into dropfiles passed the check" >&2; exit 1
fi
grep -q "UPWARD CALL: floor userbase uses" <<<"$out" ||
  { echo "the check failed, but not on userbase's scratch call:" >&2; echo "$out" >&2; exit 1; }
echo "fence holds: the upward include and the upward call both fail the check, and so do userbase's into dropfiles, a floor above naming the drop image or a format's module, and a format's item in the door context"
