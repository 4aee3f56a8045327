#!/usr/bin/env bash
# Renders the program's icon, dist/icons/ru.velestra.Velestra.svg, into the PNG sizes that are
# committed beside it (run after changing the SVG; needs rsvg-convert from librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../dist/icons"
for size in 16 24 32 48 64 128 256; do
  mkdir -p "${size}x${size}"
  rsvg-convert -w "$size" -h "$size" ru.velestra.Velestra.svg -o "${size}x${size}/ru.velestra.Velestra.png"
done
