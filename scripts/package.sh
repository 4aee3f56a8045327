#!/usr/bin/env bash
# Builds the Debian package of Velestra and prints the folder it is in. Install it with
#   sudo apt install ./build-package/velestra_*.deb
# Only the four programs and their documents are built (Release), in a folder of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
dir=build-package
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELESTRA_WERROR=ON \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target velestra velestra-image velestra-read ms1201-sim guide compressed_docs >&2
(cd "$dir" && cpack -G DEB >&2)
ls "$dir"/velestra_*.deb >&2
cd "$dir" && pwd
