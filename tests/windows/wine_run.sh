# Sourced by the tests under Wine: `wine_program PROGRAM ARGUMENTS...` runs
# a Windows program of the build, headless, in the build's own Wine prefix
# (never the user's); where Wine is not installed, the test is skipped
# with a message (status 77, which CTest counts as skipped).
#
#   . tests/windows/wine_run.sh WINDOWS_BUILD
if ! command -v wine >/dev/null || ! command -v wineserver >/dev/null; then
  echo "skipped: Wine is not installed (Debian's wine and wine64; bash .ci/install-deps windows)"
  exit 77
fi
# The prefix, made by wine_prefix.sh setup before the tests; no message of
# Wine's own, and no .NET or HTML engine asked for when it was made.
export WINEPREFIX=$1/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "no Wine prefix in $WINEPREFIX: the test wine_prefix.setup makes it" >&2
  exit 1
fi
wine_program() {
  wine "$@"
}
