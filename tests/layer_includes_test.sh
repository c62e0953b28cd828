#!/bin/bash
# Every include of the project's own headers names the layer it comes
# from, as "LAYER/file.h": then the build's fence (each layer's library
# sees only its own headers and those of the layers below it) stops an
# include of a higher layer. A path relative to the including file, such
# as "../gallery/gallery_pages.h", or a bare "file.h", is found beside the
# source whatever the fence says, so it is refused here.
#
#   tests/layer_includes_test.sh SOURCE_DIR    checks src/ and tests/
#   tests/layer_includes_test.sh --self-check  checks that wrong includes fail
set -euo pipefail

# The includes of the files under ROOT/src and ROOT/tests that do not name
# a layer (a folder of ROOT/src, or tests/support for the tests' helpers),
# as FILE:LINE: INCLUDE; none, and status 0, when every include does.
wrong_includes() {
  local root=$1 layers found=0
  layers=$(cd "$root/src" && find . -mindepth 1 -maxdepth 1 -type d -printf '%f|')support
  while IFS= read -r hit; do
    local line=${hit#*:*:} header
    header=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' <<<"$line")
    [ -n "$header" ] || continue
    if ! grep -Eq "^($layers)/[^/]+(/[^/]+)*$" <<<"$header" || grep -q '\(^\|/\)\.\.\?/' <<<"$header"; then
      echo "${hit%%:*}:$(cut -d: -f2 <<<"$hit"): #include \"$header\" does not name its layer"
      found=1
    fi
  done < <(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' \
             "$root/src" "$root/tests" || true)
  return $found
}

if [ "${1-}" = --self-check ]; then
  fixture=$(mktemp -d)
  trap 'rm -rf "$fixture"' EXIT
  mkdir -p "$fixture/src/format" "$fixture/src/views" "$fixture/tests/support"
  # The include, and whether it names its layer.
  cases='
format/records.h            ok
views/sub/part.h            ok
support/tool_run.h          ok
../views/listing_view.h     wrong
records.h                   wrong
/abs/format/records.h       wrong
format/../views/x.h         wrong
elsewhere/records.h         wrong
'
  status=0
  while read -r header expected; do
    [ -n "$header" ] || continue
    printf '#include "%s"\n' "$header" >"$fixture/src/format/case.cpp"
    if wrong_includes "$fixture" >/dev/null; then got=ok; else got=wrong; fi
    if [ "$got" != "$expected" ]; then
      echo "layer_includes_test: #include \"$header\" was taken as $got, not $expected" >&2
      status=1
    fi
  done <<<"$cases"
  exit $status
fi

[ $# -eq 1 ] || { echo "usage: layer_includes_test.sh SOURCE_DIR | --self-check" >&2; exit 1; }
wrong_includes "$1" >&2
