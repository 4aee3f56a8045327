#!/usr/bin/env bash
# scripts/test-windows.sh [--screenshot]: tests the Windows packages (scripts/windows.sh builds
# them) under Wine, in a Wine prefix of its own, in an X server of its own (Xvfb):
#   - velestra-image.exe says and writes the same as the Linux build on the image tool's fixtures;
#   - velestra.exe, velestra-image.exe and velestra-read.exe --help and --version say what the
#     Linux build says;
#   - the window starts, shows the simulated board's console on a COM port that Wine maps to the
#     board's pseudo-terminal, draws (build-windows/screenshot-windows.png; with --screenshot also
#     docs/screenshot-windows.png), and closes cleanly on Alt+F4;
#   - the Win32 port on that COM port, the port list, the window on the port and its "Справка",
#     which hands the guide beside the program to Wine's browser (tests/windows/windows_port_check.cpp);
#     a console answer over tcp:// to the board served on TCP;
#   - velestra-read.exe reads all chips of configuration "1" and the setpoints over that COM port:
#     status 0, its read report, and the image byte for byte the one the Linux build reads from a
#     board of the same chips, each chip the board's ROM; a board that never answers gives status
#     4, a COM port that is not there status 3;
#   - the zip's programs and the guide; the installer installs silently into a folder, its
#     velestra-image.exe runs, its Start-menu folder has the program and the guide, and the silent
#     uninstall leaves the folder empty.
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

# A simulated board on a pseudo-terminal: start_board COMn|- [ms1201-sim options...]. Wine maps
# COMn to it ("-": no COM port); prints nothing, sets board_pid and board_tty.
start_board() {
  local com=$1 link=$work/board$RANDOM
  shift
  "$sim" --link "$link" "$@" >"$link.out" 2>&1 &
  board_pid=$!
  children+=("$board_pid")
  for _ in $(seq 50); do [ -L "$link" ] && break; sleep 0.1; done
  [ -L "$link" ] || { echo "test-windows: the simulated board did not start: $(cat "$link.out")" >&2; exit 1; }
  board_tty=$(readlink "$link")
  [ "$com" = - ] || ln -sfn "$board_tty" "$WINEPREFIX/dosdevices/${com,,}"
}
stop_board() { # stop_board [PID]: the last board started, or the one given
  local pid=${1:-$board_pid}
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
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
  for program in velestra velestra-image velestra-read; do
    check "$program.exe $option as on Linux" \
      cmp -s <(wine "$bundle/$program.exe" $option) <("build/$program" $option)
  done
done

# The window on the board's console.
start_board COM5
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

# The Win32 port, the port list and the window on a board just started, with a network
# serial server beside it. HTML pages go to Wine's browser, as a browser installed on Windows
# takes them (this prefix, made without Wine's HTML engine, has no program for them); the
# browser is a script that notes what it was given to open.
start_board COM5
"$sim" --tcp 0 >"$work/tcp.txt" 2>&1 &
tcp_board=$!
children+=("$tcp_board")
for _ in $(seq 50); do grep -q '^tcp://' "$work/tcp.txt" && break; sleep 0.1; done
network_port=$(grep -m1 '^tcp://' "$work/tcp.txt")
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"%s"\n' "$work/browser.txt" >"$work/browser"
chmod +x "$work/browser"
wine reg add 'HKCR\.html' /ve /d htmlfile /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$work/browser" /f >/dev/null 2>&1
mkdir -p "$work/checks"
cp -r "$bundle/." "$work/checks/"
cp "$out/cmake/windows_port_check.exe" "$work/checks/"
if wine "$work/checks/windows_port_check.exe" COM5 "$network_port" >"$work/port.txt" 2>&1; then
  result ok "the Win32 port and the window: $(tail -n1 "$work/port.txt")"
else
  grep -v '^ok' "$work/port.txt" || true
  result FAIL "the Win32 port and the window: $(tail -n1 "$work/port.txt")"
fi
grep -E "^(modem lines|arriving bytes|the system's ports)" "$work/port.txt" | sed 's/^/  /'
stop_board
stop_board "$tcp_board"
# The browser is started, not waited for.
for _ in $(seq 50); do [ -s "$work/browser.txt" ] && break; sleep 0.1; done
check "\"Справка\" opens the guide beside the program: $(head -n1 "$work/browser.txt" 2>/dev/null)" \
  grep -qE "^(file://)?$work/checks/guide\.ru\.html\$" "$work/browser.txt"

# velestra-read.exe over COM5 on a board of random chips and setpoints; meanwhile the Linux
# build reads a board of the same chips on its pseudo-terminal, for the image to compare with.
mkdir -p "$work/roms" "$work/windows-read" "$work/linux-read" "$work/extracted"
for chip in $(seq -w 0 15); do head -c 8192 /dev/urandom >"$work/roms/chip$chip.bin"; done
words=(1 177777 52525 125252 100000 77777 123 4567 0 10 20 30 40 50 60 173036)
setpoints=$(IFS=,; echo "${words[*]}")
start_board COM5 --rom-dir "$work/roms" --setpoints "$setpoints"
windows_board=$board_pid
start_board - --rom-dir "$work/roms" --setpoints "$setpoints"
build/velestra-read --port "$board_tty" --config 1 --all --setpoints -o "$work/linux-read/konfig1.bin" \
  2>"$work/linux-read.txt" &
linux_read=$!
children+=("$linux_read")
status=0
wine "$bundle/velestra-read.exe" --port COM5 --config 1 --all --setpoints \
  -o "$(windows_path "$work/windows-read/konfig1.bin")" 2>"$work/windows-read.txt" || status=$?
linux_status=0
wait "$linux_read" || linux_status=$?
stop_board
stop_board "$windows_board"
check "velestra-read.exe reads configuration \"1\" and the setpoints over COM5 with status 0 (it ended with $status)" \
  [ "$status" -eq 0 ]
grep -E '^(Прочитано|Записаны)' "$work/windows-read.txt" | sed 's/^/  /'
[ "$status" -eq 0 ] || sed 's/^/  /' "$work/windows-read.txt"
report=$work/windows-read/konfig1.bin.txt
# The chips the report calls verified, by number.
verified=$(awk '$1 ~ /^[0-9]+$/ && $NF == "проверена" { print $1 }' "$report" 2>/dev/null || true)
held=false
[ -f "$report" ] && grep -qx 'Порт: COM5' "$report" && [ "$(echo "$verified" | grep -c .)" -eq 6 ] \
  && [ "$(grep -c '^Блок уставок .*: проверен$' "$report")" -eq 2 ] && held=true
check "its read report: COM5, six chips and both setpoint halves verified" $held
held=false
[ "$linux_status" -eq 0 ] && cmp -s "$work/windows-read/konfig1.bin" "$work/linux-read/konfig1.bin" && held=true
check "the image byte for byte the Linux build's of the same board (it ended with $linux_status)" $held
build/velestra-image extract "$work/windows-read/konfig1.bin" "$work/extracted" >/dev/null 2>&1 || true
same=0
for chip in $verified; do
  name=$(printf 'chip%02d.bin' "$chip")
  cmp -s "$work/extracted/$name" "$work/roms/$name" && same=$((same + 1))
done
check "... each verified chip the board's ROM ($same)" [ "$same" -eq 6 ]
for word in "${words[@]}"; do
  value=$((8#$word))
  printf "\\x$(printf %02x $((value & 255)))\\x$(printf %02x $((value >> 8)))"
done >"$work/setpoints.bin"
check "... and its setpoints the board's" cmp -s "$work/extracted/setpoints.bin" "$work/setpoints.bin"

# A board that never answers: its simulator stopped, the pseudo-terminal still there.
start_board COM6
sleep 1
kill -STOP "$board_pid"
status=0
wine "$bundle/velestra-read.exe" --port COM6 --config 1 --chip 0 -o "$(windows_path "$work/silent.bin")" \
  2>"$work/silent.txt" || status=$?
kill -CONT "$board_pid"
stop_board
held=false
[ "$status" -eq 4 ] && grep -qx 'Нет данных от МС1201.' "$work/silent.txt" && [ ! -e "$work/silent.bin" ] && held=true
check "a board that never answers: status 4 (it ended with $status), \"Нет данных от МС1201.\", no file" $held
status=0
wine "$bundle/velestra-read.exe" --port COM250 --config 1 --all -o "$(windows_path "$work/missing.bin")" \
  2>"$work/missing.txt" || status=$?
held=false
[ "$status" -eq 3 ] && grep -q '^Нет устройства COM250' "$work/missing.txt" && [ ! -e "$work/missing.bin" ] && held=true
check "a COM port that is not there: status 3 (it ended with $status): $(head -n1 "$work/missing.txt")" $held

# The zip, unpacked anywhere.
unzip -q "$out/velestra-$version-windows-x64.zip" -d "$work/unzipped"
check "velestra-image.exe from the zip runs" \
  cmp -s <(wine "$work/unzipped/Velestra/velestra-image.exe" --version) <(build/velestra-image --version)
missing=$(cd "$work/unzipped/Velestra" && for file in velestra.exe velestra-read.exe guide.ru.html LICENSE.txt; do
  [ -f "$file" ] || echo "$file"
done)
check "the zip has velestra-read.exe, the guide and the licence beside velestra.exe${missing:+ (missing: $missing)}" \
  [ -z "$missing" ]

# The installer, silent, for the current user, into a folder of the test's.
target=$work/installed
mkdir -p "$target"
wine "$out/velestra-$version-setup.exe" /S /CurrentUser "/D=$(windows_path "$target/Velestra")"
check "the installer puts velestra.exe in place" [ -f "$target/Velestra/velestra.exe" ]
check "the installed velestra-image.exe runs" \
  cmp -s <(wine "$target/Velestra/velestra-image.exe" --version) <(build/velestra-image --version)
check "... and the guide beside it" cmp -s "$target/Velestra/guide.ru.html" "$bundle/guide.ru.html"
start_menu=$(find "$WINEPREFIX/drive_c/users" -path '*Start Menu/Programs/Велестра' | head -n1)
held=false
[ -n "$start_menu" ] && [ -f "$start_menu/Велестра.lnk" ] && [ -f "$start_menu/Руководство оператора.lnk" ] && held=true
check "the Start-menu folder \"Велестра\": $([ -n "$start_menu" ] && ls "$start_menu" | paste -sd, | sed 's/,/, /g')" $held
wine "$target/Velestra/uninstall.exe" /S
# The uninstaller runs from a copy of itself, which may still be ending.
for _ in $(seq 50); do [ -z "$(ls -A "$target")" ] && break; sleep 0.2; done
check "the silent uninstall leaves the folder empty" [ -z "$(ls -A "$target")" ]
held=false
[ -n "$start_menu" ] && [ ! -e "$start_menu" ] && held=true
check "... and takes the Start-menu folder away" $held

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
