#!/usr/bin/env bash
# Makes sure the tools are here. Without arguments: what building and running
# the door needs (cmake, make, a C++ compiler, the ncurses and SQLite files). With
# --tests: also what the test suite needs (GoogleTest, clang with its fuzzer
# runtime, groff and mandoc for the manual page, dpkg-dev and lintian for the package).
# Each tool is checked by using it, so tools installed some other way count;
# the package manager runs only for what is missing, and only if it is apt.
set -euo pipefail

tests=0
case "${1:-}" in
  "") ;;
  --tests) tests=1 ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT

missing=()    # Debian package names
described=()  # the same, for a machine without apt
optional=()   # tests that skip themselves without these
optional_described=()

have() { command -v "$1" >/dev/null 2>&1; }

cxx=""
for c in "${CXX:-}" c++ g++ clang++; do
  if [ -n "$c" ] && have "$c"; then cxx=$c; break; fi
done

# Whether a small program using the header and the libraries builds.
links() {
  local header=$1 body=$2
  shift 2
  [ -n "$cxx" ] || return 1
  printf '#include <%s>\n%s\n' "$header" "$body" >"$probe/t.cpp"
  "$cxx" -std=c++20 "$probe/t.cpp" -o "$probe/t" "$@" >/dev/null 2>&1
}

if ! have cmake; then missing+=(cmake); described+=("cmake 3.20 or newer"); fi
if ! have make; then missing+=(make); described+=("make"); fi
if [ -z "$cxx" ]; then missing+=(g++); described+=("a C++20 compiler (g++ 10 or newer, or clang++ 14 or newer)"); fi
terminfo_use=$'#include <term.h>\nint main() { return setupterm(nullptr, 1, nullptr) == 0 ? 0 : 1; }'
if ! links curses.h "$terminfo_use" -ltinfo && ! links curses.h "$terminfo_use" -lncurses; then
  missing+=(libncurses-dev); described+=("the ncurses development files (curses.h, libncurses, libtinfo)")
fi
sqlite_use='int main() { return sqlite3_libversion_number() > 0 ? 0 : 1; }'
if ! links sqlite3.h "$sqlite_use" -lsqlite3; then
  missing+=(libsqlite3-dev); described+=("the SQLite development files (sqlite3.h, libsqlite3), for the boards' user bases")
fi
toml_use='int main() { return toml::parse("a = 1")["a"].value_or(0) == 1 ? 0 : 1; }'
if ! links toml++/toml.h "$toml_use" -DTOML_HEADER_ONLY=1; then
  missing+=(libtomlplusplus-dev); described+=("the toml++ headers, for reading Envy's list of message bases")
fi

if ((tests)); then
  if ! links gtest/gtest.h 'TEST(A, B) {}' -lgtest -lgtest_main -pthread; then
    missing+=(libgtest-dev); described+=("GoogleTest (headers and libraries)")
  fi
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/f.cpp"
  if ! have clang++; then
    missing+=(clang libclang-rt-dev); described+=("clang++ with its libFuzzer runtime")
  elif ! clang++ -fsanitize=fuzzer "$probe/f.cpp" -o "$probe/f" >/dev/null 2>&1; then
    missing+=(libclang-rt-dev); described+=("the libFuzzer runtime of clang")
  fi
  if ! have groff; then missing+=(groff-base); described+=("groff (checks the manual page)"); fi
  if ! have mandoc; then optional+=(mandoc); optional_described+=("mandoc (a second check of the manual page)"); fi
  if ! have dpkg-deb || ! have dpkg-shlibdeps; then
    optional+=(dpkg-dev); optional_described+=("dpkg-deb and dpkg-shlibdeps (the Debian package test)")
  fi
  if ! have lintian; then optional+=(lintian); optional_described+=("lintian (Debian's check of the built package)"); fi
fi

((${#missing[@]} + ${#optional[@]})) || exit 0

if ! have apt-get; then
  if ((${#missing[@]})); then
    echo "install-deps.sh: this machine has no apt-get. Install these with its own package manager:" >&2
    for d in "${described[@]}"; do echo "  - $d" >&2; done
  fi
  if ((${#optional[@]})); then
    echo "install-deps.sh: without these, the tests that use them are skipped:" >&2
    for d in "${optional_described[@]}"; do echo "  - $d" >&2; done
  fi
  ((${#missing[@]} == 0))
  exit
fi

echo "Installing: ${missing[*]} ${optional[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" "${optional[@]}"
