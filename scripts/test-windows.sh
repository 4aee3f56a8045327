#!/usr/bin/env bash
# scripts/test-windows.sh [--screenshot]: tests the Windows packages (scripts/windows.sh builds
# them) under Wine, in a Wine prefix of its own, in an X server of its own (Xvfb):
#   - velestra-image.exe says and writes the same as the Linux build on the image tool's fixtures;
#   - velestra.exe --help and --version say what the Linux build says;
#   - the window starts, shows the simulated board's console on a COM port that Wine maps to the
#     board's pseudo-terminal, draws (build-windows/screenshot-windows.png; with --screenshot also
#     docs/screenshot-windows.png), and closes cleanly on Alt+F4;
#   - the Win32 port on that COM port, and all chips of configuration "1" read verified through
#     the window, each the same as the board's ROM (tests/windows/windows_port_check.cpp); a
#     console answer over tcp:// to the board served on TCP;
#   - the zip's programs run; the installer installs silently into a folder, its velestra-image.exe
#     runs, its Start-menu entry is there, and the silent uninstall leaves the folder empty.
# Needs the Linux build in build/ (scripts/test.sh makes it) for the simulated board and the image
# tool's tests. Ends with "N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ -z "${VELESTRA_IN_XVFB:-}" ]; then
  scripts/install-missing.sh wine64 xvfb xauth xdotool imagemagick
  exec env VELESTRA_IN_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$0" "$@"
fi
screenshot_to_docs=false
[ "${1:-}" = "--screenshot" ] && screenshot_to_docs=true

out=$(scripts/windows.sh)
bundle=$out/Velestra
version=$(sed -n 's/^project(velestra VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
sim=$root/build/ms1201-sim
[ -x "$sim" ] || { echo "test-windows: no $sim: build the Linux tree first (scripts/build.sh build)" >&2; exit 1; }

work=$(mktemp -d)
children=()
cleanup() {
  local pid
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and Wine would ask for them.
export WINEDLLOVERRIDES="mscoree=;mshtml="
mkdir -p "$WINEPREFIX"
# Kept running: each program then starts in a fraction of a second. It lists its objects when a
# pseudo-terminal it held hangs up: those lines go to a file.
wineserver -p 2>"$work/wineserver.txt" || { echo "test-windows: wineserver: $(cat "$work/wineserver.txt")" >&2; exit 1; }
wineboot --init >"$work/wineboot.txt" 2>&1 || { echo "test-windows: wineboot: $(cat "$work/wineboot.txt")" >&2; exit 1; }

passed=0
failed=0
result() { # result OK|FAIL WHAT
  echo "$1: $2"
  if [ "$1" = ok ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}
check() { # check WHAT COMMAND...: ok when the command succeeds
  local what=$1
  shift
  if "$@"; then result ok "$what"; else result FAIL "$what"; fi
}
windows_path() { echo "Z:${1//\//\\}"; }

# A simulated board on a pseudo-terminal, as COM5; prints nothing, sets board_pid.
start_board() {
  local link=$work/board$RANDOM
  "$sim" --link "$link" "$@" >"$link.out" 2>&1 &
  board_pid=$!
  children+=("$board_pid")
  for _ in $(seq 50); do [ -L "$link" ] && break; sleep 0.1; done
  [ -L "$link" ] || { echo "test-windows: the simulated board did not start: $(cat "$link.out")" >&2; exit 1; }
  ln -sfn "$(readlink "$link")" "$WINEPREFIX/dosdevices/com5"
}
stop_board() {
  kill "$board_pid" 2>/dev/null || true
  wait "$board_pid" 2>/dev/null || true
}

# The image tool, case by case against the Linux build.
if VELESTRA_OTHER_IMAGE_TOOL="wine $bundle/velestra-image.exe" build/tests/tst_image_tool same_as_another_build \
  >"$work/image.txt" 2>&1; then
  result ok "velestra-image.exe: $(grep -c '^PASS.*same_as_another_build' "$work/image.txt") cases the same as on Linux"
else
  grep -E '^(FAIL|   Loc|   Actual|   Expected)' "$work/image.txt" | head -20
  result FAIL "velestra-image.exe says or writes other bytes than on Linux"
fi

for option in --help --version; do
  for program in velestra velestra-image; do
    check "$program.exe $option as on Linux" \
      cmp -s <(wine "$bundle/$program.exe" $option) <("build/$program" $option)
  done
done

# The window on the board's console.
start_board
wine "$bundle/velestra.exe" --port COM5 >"$work/window.txt" 2>&1 &
window_pid=$!
children+=("$window_pid")
window=$(timeout 60 xdotool search --sync --onlyvisible --name "^Велестра" | head -n1 || true)
check "the window shows" [ -n "$window" ]
if [ -n "$window" ]; then
  sleep 2
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  # The console's carriage return, then its register R1 opened: the board answers on the screen.
  xdotool type --delay 150 '\R1/'
  sleep 2
  import -window "$window" "$out/screenshot-windows.png"
  check "a screenshot of the window" [ -s "$out/screenshot-windows.png" ]
  $screenshot_to_docs && cp "$out/screenshot-windows.png" docs/screenshot-windows.png
  xdotool key --window "$window" alt+F4
fi
closed=false
for _ in $(seq 100); do kill -0 "$window_pid" 2>/dev/null || { closed=true; break; }; sleep 0.1; done
check "the window closes on Alt+F4" $closed
if $closed; then
  status=0
  wait "$window_pid" || status=$?
  check "... and the program ends with status 0 (it ended with $status)" [ "$status" -eq 0 ]
fi
stop_board

# The Win32 port and a read of all chips through the window, on a board of random chips.
mkdir -p "$work/roms" "$work/read" "$work/checks"
for chip in $(seq -w 0 15); do head -c 8192 /dev/urandom >"$work/roms/chip$chip.bin"; done
start_board --rom-dir "$work/roms"
"$sim" --tcp 0 --rom-dir "$work/roms" >"$work/tcp.txt" 2>&1 &
children+=("$!")
for _ in $(seq 50); do grep -q '^tcp://' "$work/tcp.txt" && break; sleep 0.1; done
network_port=$(grep -m1 '^tcp://' "$work/tcp.txt")
cp -r "$bundle/." "$work/checks/"
cp "$out/cmake/windows_port_check.exe" "$work/checks/"
if wine "$work/checks/windows_port_check.exe" COM5 "$(windows_path "$work/read")" "$network_port" \
  >"$work/port.txt" 2>&1; then
  result ok "the Win32 port and a read through the window: $(tail -n1 "$work/port.txt")"
else
  grep -v '^ok' "$work/port.txt" || true
  result FAIL "the Win32 port and a read through the window: $(tail -n1 "$work/port.txt")"
fi
grep -E "^(modem lines|arriving bytes|the system's ports|ok: the read ended)" "$work/port.txt" | sed 's/^/  /'
stop_board
same=0
for file in "$work/read"/chip*.bin; do
  [ -f "$file" ] && cmp -s "$file" "$work/roms/$(basename "$file")" && same=$((same + 1))
done
check "six chips read through COM5, each the same as the board's ROM ($same)" [ "$same" -eq 6 ]

# The zip, unpacked anywhere.
unzip -q "$out/velestra-$version-windows-x64.zip" -d "$work/unzipped"
check "velestra-image.exe from the zip runs" \
  cmp -s <(wine "$work/unzipped/Velestra/velestra-image.exe" --version) <(build/velestra-image --version)

# The installer, silent, for the current user, into a folder of the test's.
target=$work/installed
mkdir -p "$target"
wine "$out/velestra-$version-setup.exe" /S /CurrentUser "/D=$(windows_path "$target/Velestra")"
check "the installer puts velestra.exe in place" [ -f "$target/Velestra/velestra.exe" ]
check "the installed velestra-image.exe runs" \
  cmp -s <(wine "$target/Velestra/velestra-image.exe" --version) <(build/velestra-image --version)
start_menu=$(find "$WINEPREFIX/drive_c/users" -path '*Start Menu/Programs/Велестра.lnk' | head -n1)
check "the Start-menu entry \"Велестра\"" [ -n "$start_menu" ]
wine "$target/Velestra/uninstall.exe" /S
# The uninstaller runs from a copy of itself, which may still be ending.
for _ in $(seq 50); do [ -z "$(ls -A "$target")" ] && break; sleep 0.2; done
check "the silent uninstall leaves the folder empty" [ -z "$(ls -A "$target")" ]
check "... and takes the Start-menu entry away" [ ! -e "$start_menu" ]

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
