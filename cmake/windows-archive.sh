#!/bin/bash
# Puts the Windows programs, the thumbnail handler, the manuals as HTML
# (from the manual pages, with mandoc), the web page and the text on
# installing and removing into NAME.zip in the build folder, under a
# folder NAME.
#
#   cmake/windows-archive.sh BUILD NAME WEB_PAGE SOURCE_DIR
set -euo pipefail
build=$1 name=$2 page=$3 source_dir=$4
if [ ! -f "$page" ]; then
  echo "windows archive: no web page at $page: build it first (make web)" >&2
  exit 1
fi
command -v mandoc >/dev/null || { echo "windows archive: mandoc is not installed (bash .ci/install-deps windows)" >&2; exit 1; }
command -v zip >/dev/null || { echo "windows archive: zip is not installed (bash .ci/install-deps windows)" >&2; exit 1; }
staging=$build/archive
rm -rf "$staging" "$build/$name.zip"
mkdir -p "$staging/$name/manuals"
for tool in Stichel stichel-svg stichel-png stichel-info stichel-json stichel-pack stichel-gallery; do
  cp "$build/$tool.exe" "$staging/$name/"
  mandoc -Thtml "$build/man/$tool.1" >"$staging/$name/manuals/$tool.html"
done
cp "$build/stichel-thumbnail.dll" "$staging/$name/"
cp "$page" "$staging/$name/stichel.html"
# Text files with Windows' line ends, for any editor there.
sed 's/$/\r/' "$build/INSTALL.txt" >"$staging/$name/INSTALL.txt"
sed 's/$/\r/' "$source_dir/LICENSE" >"$staging/$name/LICENSE.txt"
(cd "$staging" && zip -q -r -X "$build/$name.zip" "$name")
echo "windows archive: $build/$name.zip"
