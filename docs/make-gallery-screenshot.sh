#!/bin/bash
# Makes BUILD_DIR/gallery.png, a new picture of a gallery for the README:
# the sample design examples/garden.pcd and those of
# examples/make_sample_designs.cpp in a gallery, as the headless browser
# shows it. The README's own, docs/gallery.png, is tracked and left alone:
# a browser's fonts and version change the bytes of its picture, so copy
# the new one over it only when the gallery's look has changed.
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
# The sandbox is off, as in the tests: the page is a local file made here,
# and the sandbox cannot start as root, nor where no user namespace can be
# made (a container, a chroot).
"$browser" --no-sandbox --headless --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$work/profile" --hide-scrollbars --window-size=1000,470 \
  --virtual-time-budget=10000 \
  --screenshot="$work/gallery.png" "file://$work/gallery/index.html" >/dev/null 2>&1
mv "$work/gallery.png" "$build/gallery.png"
echo "$build/gallery.png: $(stat -c %s "$build/gallery.png") bytes (the README's is docs/gallery.png)"
