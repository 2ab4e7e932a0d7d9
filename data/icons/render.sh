#!/bin/sh
# Renders the program's icon into the PNG sizes the hicolor theme and the
# tray use (rsvg-convert, package librsvg2-bin). The PNGs are kept in the
# repository, so building needs no SVG renderer; run this after changing
# the SVG.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$here/hicolor/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "$here/org.kovra.Launcher.svg" \
    -o "$here/hicolor/${size}x${size}/apps/org.kovra.Launcher.png"
done
