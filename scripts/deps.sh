#!/usr/bin/env bash
# Installs what building, running and testing Velestra needs on Debian 12.
# Quiet and quick when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build ccache pkg-config clang-format
  qt6-base-dev qt6-serialport-dev qt6-qpa-plugins qt6-translations-l10n libgl-dev
  libbenchmark-dev
  srecord simh
  desktop-file-utils appstream man-db dpkg-dev lintian pandoc
  fonts-dejavu-core fonts-liberation
)

exec scripts/install-missing.sh "${packages[@]}"
