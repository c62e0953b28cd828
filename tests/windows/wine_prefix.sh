#!/bin/bash
# Makes the Wine prefix that the tests under Wine share, in the build
# folder (setup), or ends its Wine server (cleanup): a throwaway prefix,
# so that the tests never change the user's own, in which they register
# the thumbnail handler as an administrator would.
#
#   tests/windows/wine_prefix.sh setup|cleanup WINDOWS_BUILD
set -euo pipefail
if ! command -v wine >/dev/null || ! command -v wineserver >/dev/null; then
  echo "skipped: Wine is not installed (Debian's wine and wine64; bash .ci/install-deps windows)"
  exit 77
fi
export WINEPREFIX=$(cd "$2" && pwd)/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
case $1 in
  setup)
    [ ! -e "$WINEPREFIX" ] || { wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"; }
    start=$(date +%s%N)
    wineboot --init
    wineserver --wait
    echo "Wine prefix made in $(( ($(date +%s%N) - start) / 1000000 )) ms: $WINEPREFIX"
    ;;
  cleanup)
    [ ! -e "$WINEPREFIX" ] || wineserver -k 2>/dev/null || true
    ;;
  *)
    echo "usage: wine_prefix.sh setup|cleanup WINDOWS_BUILD" >&2
    exit 1
    ;;
esac
