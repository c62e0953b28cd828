#!/bin/bash
# The tools linked statically take zlib's static library even in a build
# folder whose cache names its shared library, as a folder configured when
# the tools were linked with it does: configured again, such a folder
# names the static library, where its link failed.
#
#   bash tests/static_zlib_test.sh SOURCES CXX
set -euo pipefail
sources=$1 compiler=$2
shared=$("$compiler" -print-file-name=libz.so)
if [ "$shared" = libz.so ]; then
  echo "static_zlib_test: the compiler finds no shared zlib to start from" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$sources" -B "$work" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=Release \
  -DSTICHEL_TESTS=OFF -DZLIB_LIBRARY_RELEASE="$shared" >"$work/configure.log" 2>&1 || {
  cat "$work/configure.log" >&2
  exit 1
}
library=$(sed -n 's/^ZLIB_LIBRARY_RELEASE:FILEPATH=//p' "$work/CMakeCache.txt")
case $library in
  *.a) ;;
  *)
    echo "static_zlib_test: a folder configured with $shared keeps it for the static tools: $library" >&2
    exit 1
    ;;
esac
