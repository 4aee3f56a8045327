#!/usr/bin/env bash
# Builds Velestra and starts it. With no serial adapter plugged in it talks to
# the simulated board, so everything can be tried at once; with one, the
# adapter comes first in the port list, as on the operator's own PC.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build
board=(--sim)
compgen -G '/dev/ttyUSB*' >/dev/null || compgen -G '/dev/ttyACM*' >/dev/null && board=()
exec build/velestra "${board[@]}" "$@"
