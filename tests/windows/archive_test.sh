#!/bin/bash
# The Windows archive holds what a Windows user installs from, each under
# the archive's folder: the programs, the thumbnail handler, a manual of
# each program as an HTML page, the web page, and the texts on installing
# and of the license, with Windows' line ends.
#
#   tests/windows/archive_test.sh ARCHIVE NAME
set -euo pipefail
archive=$1 name=$2
command -v unzip >/dev/null || { echo "skipped: unzip is not installed"; exit 77; }
failures=0
fail() {
  echo "archive: $*" >&2
  failures=$((failures + 1))
}
listed=$(unzip -Z1 "$archive" | grep -v '/$' | sort)
expected=$(
  for tool in Stichel stichel-svg stichel-png stichel-info stichel-json stichel-pack stichel-gallery; do
    echo "$name/$tool.exe"
    echo "$name/manuals/$tool.html"
  done
  printf '%s\n' "$name/stichel-thumbnail.dll" "$name/stichel.html" "$name/INSTALL.txt" \
    "$name/LICENSE.txt"
)
expected=$(sort <<<"$expected")
[ "$listed" = "$expected" ] || fail "holds other files than expected: $(diff <(echo "$expected") <(echo "$listed") | head -5)"
# Each read whole, so that no reader stops the unzip before its end.
manual=$(unzip -p "$archive" "$name/manuals/stichel-png.html")
grep -q '<h1 class="Sh" id="WINDOWS">' <<<"$manual" ||
  fail "the manual of stichel-png has no section WINDOWS as HTML"
install=$(unzip -p "$archive" "$name/INSTALL.txt")
grep -q $'regsvr32 /u /n /i:user .*\r$' <<<"$install" ||
  fail "INSTALL.txt does not say how to remove the handler, with Windows' line ends"
[ "$(unzip -p "$archive" "$name/stichel-thumbnail.dll" | od -An -c | head -n 1 | tr -d ' ' | cut -c1-2)" = MZ ] ||
  fail "the thumbnail handler is no Windows DLL"
[ "$failures" -eq 0 ] && echo "archive: $(wc -l <<<"$listed") files, as expected"
[ "$failures" -eq 0 ]
