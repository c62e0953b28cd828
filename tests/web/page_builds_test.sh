#!/bin/bash
# Builds the web page and the gallery's sheets' player with Emscripten into
# a folder of the build, so that a change to the layers it compiles
# (format, text, views, gallery, web) that Emscripten's C++ library cannot
# build fails here, before it reaches CI.
# Skipped (77) where Emscripten is not installed.
#
#   bash tests/web/page_builds_test.sh SOURCE-DIR BUILD-DIR
set -euo pipefail
source_dir=$1 build_dir=$2
if ! command -v emcmake >/dev/null; then
  echo "page_builds_test: emcmake not found: install emscripten (.ci/install-deps web)" >&2
  exit 77
fi
# Emscripten finds its acorn through Debian's Node.js modules.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >"$build_dir.log" 2>&1 ||
  { cat "$build_dir.log" >&2; exit 1; }
cmake --build "$build_dir" -j 4 >>"$build_dir.log" 2>&1 || { cat "$build_dir.log" >&2; exit 1; }
test -s "$build_dir/stichel.html" && test -s "$build_dir/sheet-player.js"
