#!/usr/bin/env bash
# scripts/windows-qt.sh [--cached]: Qt for 64-bit Windows, cross-built with MinGW-w64 from Debian's
# own qt6-base source at the version of the host's Qt, and prints the folder it is installed in.
# Only what the program uses is built (Core, Gui, Widgets, Network, the windows platform plugin, the
# windowsvista style), release, no tests, no examples; the host's Qt supplies moc, rcc and uic.
#
# It is built once and kept under ~/.cache/velestra/, keyed by the host Qt's version and this
# script's own hash: a changed recipe builds anew, and nothing else does. With --cached it only
# prints the folder when it is there, and says why it is not otherwise (exit 1).
#
# scripts/windows.sh installs the packages this needs before it calls it.
set -euo pipefail
script=$(readlink -f "$0")

qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
if [ -z "$qt_version" ]; then
  echo "windows-qt: the host has no qt6-base-dev, whose version the cross Qt must match" >&2
  exit 1
fi
recipe=$(sha256sum "$script" | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/velestra
prefix=$cache/qt-$qt_version-mingw64-$recipe
work=$prefix.work

if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
if [ "${1:-}" = "--cached" ]; then
  echo "windows-qt: no cross-built Qt $qt_version for this recipe in $cache (scripts/windows.sh builds it: minutes with 8 jobs, nearly an hour on 2 cores)" >&2
  exit 1
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# apt-get source needs deb-src entries; made from the machine's own Debian entries (those of its
# release's suites), so they name whatever mirror the machine already uses.
add_deb_src() {
  local codename list=/etc/apt/sources.list.d/velestra-deb-src file one_line=() deb822=()
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && [ "${file#"$list"}" = "$file" ] || continue
    case $file in *.sources) deb822+=("$file") ;; *) one_line+=("$file") ;; esac
  done
  awk -v release="$codename" '
    BEGIN { RS = "" }
    {
      n = split($0, lines, "\n"); types = 0; ours = 0; out = ""
      for (i = 1; i <= n; i++) {
        if (lines[i] ~ /^#/) continue
        if (lines[i] ~ /^Types:/) { types = lines[i] ~ /[ \t]deb([ \t]|$)/; lines[i] = "Types: deb-src" }
        if (lines[i] ~ /^Suites:/) {
          m = split(lines[i], suites, /[ \t]+/)
          for (j = 2; j <= m; j++) if (suites[j] == release || index(suites[j], release "-") == 1) ours = 1
        }
        out = out lines[i] "\n"
      }
      if (types && ours) printf "%s\n", out
    }' "${deb822[@]}" /dev/null | $sudo tee "$list.sources" >/dev/null
  awk -v release="$codename" '
      $1 == "deb" {
        line = $0; sub(/\[[^]]*\]/, "", line); split(line, fields, /[ \t]+/); suite = fields[3]
        if (suite == release || index(suite, release "-") == 1) { sub(/^deb/, "deb-src"); print }
      }' "${one_line[@]}" /dev/null | $sudo tee "$list.list" >/dev/null
  [ -s "$list.list" ] || $sudo rm -f "$list.list"
  [ -s "$list.sources" ] || $sudo rm -f "$list.sources"
  $sudo apt-get update -q >&2
}

mkdir -p "$work"
cd "$work"
source_dir=$(find . -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
if [ -z "$source_dir" ]; then
  apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package:' || add_deb_src
  apt-get source -q "qt6-base=$qt_version" >&2
  source_dir=$(find . -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
fi
source_dir=$(readlink -f "$source_dir")

# The configure step needs CMAKE_SYSTEM_NAME to look for its test programs with ".exe"; the
# installed qt-cmake loads this file again for every program built with this Qt.
mkdir -p "$prefix"
cat >"$prefix/mingw64-toolchain.cmake" <<'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

# Debian's source leaves out the tablet library (its licence forbids changes), so tablet events go.
mkdir -p build
cd build
if [ ! -f CMakeCache.txt ]; then
  "$source_dir/configure" -xplatform win32-g++ -qt-host-path /usr -prefix "$prefix" \
    -release -nomake tests -nomake examples \
    -no-opengl -no-dbus -no-icu -no-openssl -no-feature-sql -no-feature-printsupport \
    -no-feature-testlib -no-feature-concurrent -no-feature-xml -no-feature-tabletevent \
    -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw64-toolchain.cmake" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >&2
fi
# The machine is shared: eight jobs at most.
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
cmake --build . --parallel "$jobs" >&2
cmake --install . >&2
touch "$prefix/.complete"
cd "$cache"
rm -rf "$work"
echo "$prefix"
