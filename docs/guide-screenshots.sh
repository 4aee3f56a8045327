#!/usr/bin/env bash
# Takes the pictures of the operator's guide (docs/guide/*.png) from the real window in a real X
# server (Xvfb), talking to the simulated board, ms1201-sim, on a pseudo-terminal, as an
# operator would: the clicks and keys are xdotool's.
#   window.png     configuration "1" after a few commands typed into the board's console;
#   cell-menu.png  the menu of a chip's cell;
#   progress.png   the status bar while it reads;
#   read-all.png   after "Считать матобеспечение", verified: every chip green;
#   setpoints.png  the setpoint block read;
#   restore.png    "Записать в плату…" of the saved image onto a board whose block was lost.
# The README shows window.png and read-all.png. The chip viewer's picture is
# docs/screenshot-viewer.sh's. Needs xvfb, xauth, xdotool and
# imagemagick, and the programs built in build/. Reading all six chips takes about a minute at
# the line's real pace.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${GUIDE_SCREENSHOTS_X:-}" ]; then
  exec env GUIDE_SCREENSHOTS_X=1 xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
out=docs/guide
work=$(mktemp -d)
pids=()
stop_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap stop_all EXIT

# The board as it was when its image was saved, and the same board after its battery died.
setpoints=12,3400,177,0,52,1750,0,0,144,31,0,0,0,0,0,0
# Sets board to the path of its pseudo-terminal, as the port list shows it.
start_board() {
  build/ms1201-sim --setpoints "$1" >"$work/board" &
  pids+=($!)
  for _ in $(seq 50); do
    board=$(head -n 1 "$work/board")
    [ -n "$board" ] && return
    sleep 0.1
  done
  echo "the simulated board did not start" >&2
  exit 1
}

# Starts the window on the board and sets X, Y, WIDTH, HEIGHT to where it is on the screen.
start_window() {
  XDG_CONFIG_HOME="$work/config" build/velestra --port "$board" &
  pids+=($!)
  window=$(xdotool search --sync --name '^Велестра v')
  sleep 2
  eval "$(xdotool getwindowgeometry --shell "$window")"
}

# Clicks at x, y of the window.
click() {
  xdotool mousemove $((X + $1)) $((Y + $2)) click 1
  sleep 0.5
}

# The screen's part WIDTHxHEIGHT+LEFT+TOP, as a picture of its own.
shoot() {
  xdotool mousemove 0 0
  sleep 0.3
  import -window root -crop "$2" +repage "$out/$1"
}

# Waits, for at most $3 s, until the window's part WIDTHxHEIGHT+x+y shows green text, as a
# verified chip's cell does.
wait_for_green() {
  for _ in $(seq $(($3 * 2))); do
    pixels=$(import -window root -crop "$1+$((X + ${2%,*}))+$((Y + ${2#*,}))" -depth 8 txt:-)
    [[ $pixels == *'#008000'* ]] && return
    sleep 0.5
  done
  echo "the read did not end in time" >&2
  exit 1
}

mkdir -p "$out" "$work/config"
start_board "$setpoints"
start_window
here="${WIDTH}x${HEIGHT}+${X}+${Y}"

# The console: the backslash key is its carriage return, Enter its line feed.
click 150 150
xdotool type --delay 200 '\'
xdotool type --delay 200 'R1/'
sleep 0.5
xdotool key Return
sleep 0.5
xdotool type --delay 200 '\177560/'
sleep 0.5
xdotool type --delay 200 '\'
sleep 1
shoot window.png "$here"

# The menu of the chip in bank 2 page 0.
click 360 262
sleep 0.5
shoot cell-menu.png "400x120+$((X + 320))+$((Y + 235))"
xdotool key Escape
sleep 0.5

# "Считать матобеспечение", verified; the last chip is in bank 6 page 2.
click 449 112
sleep 15
shoot progress.png "${WIDTH}x19+${X}+$((Y + HEIGHT - 19))"
wait_for_green 50x30 450,440 240
sleep 2
shoot read-all.png "$here"

# The setpoint block, both halves.
click 529 54
click 489 85
sleep 6
click 489 114
sleep 6
shoot setpoints.png "$here"

# The floppy: the full image, saved.
click 325 20
xdotool search --sync --name '^Сохранить как' >/dev/null
sleep 1
xdotool type --delay 20 "$work/konfig1.bin"
xdotool key Return
for _ in $(seq 50); do [ -s "$work/konfig1.bin" ] && break; sleep 0.1; done
kill "${pids[1]}" "${pids[0]}"
wait "${pids[1]}" "${pids[0]}" 2>/dev/null || true
pids=()

# The board again, its setpoint block lost: the saved block back onto it.
start_board 0
start_window
click 529 54
click 586 180
xdotool search --sync --name '^Записать в плату' >/dev/null
sleep 1
xdotool type --delay 20 "$work/konfig1.bin"
xdotool key Return
dialog=$(xdotool search --sync --name '^Запись блока уставок')
sleep 1
eval "$(xdotool getwindowgeometry --shell "$dialog")"
shoot restore.png "${WIDTH}x${HEIGHT}+${X}+${Y}"
