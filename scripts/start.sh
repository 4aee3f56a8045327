#!/usr/bin/env bash
# Builds Velestra and starts it. With no board connected it talks to the
# simulated board, so everything can be tried at once.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build
exec build/velestra --sim "$@"
