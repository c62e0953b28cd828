#!/bin/bash
# Remakes docs/gallery.png, the README's picture of a gallery: the sample
# design examples/garden.pcd and those of examples/make_sample_designs.cpp
# in a gallery, as the headless browser shows it.
#   bash docs/make-gallery-screenshot.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
browser=$(command -v chromium-headless-shell) || {
  echo "make-gallery-screenshot: chromium-headless-shell is not installed" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/make_sample_designs" "$work"
cp examples/garden.pcd "$work"
(cd "$work" && "$build/stichel-gallery" -o gallery garden.pcd flower.pcd lettering.pcd border.pcd)
"$browser" --no-sandbox --disable-gpu --hide-scrollbars --window-size=1000,470 \
  --screenshot="$work/gallery.png" "file://$work/gallery/index.html" >/dev/null 2>&1
mv "$work/gallery.png" docs/gallery.png
echo "docs/gallery.png: $(stat -c %s docs/gallery.png) bytes"
