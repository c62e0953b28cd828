#!/bin/bash
# Checks that docs/readme_test.sh fails each kind of broken README block it
# is there to catch, with a message that says why, and runs only the blocks
# it should:
#
#   bash docs/readme_test_check.sh TOOLS-FOLDER
set -euo pipefail

tools=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Sources of a README's own: a design in examples/, and its picture.
sources=$work/sources
mkdir -p "$sources/examples"
cp "$here/../examples/rose.pcd" "$sources/examples/"
"$tools/stichel-svg" "$sources/examples/rose.pcd" >"$sources/examples/rose.svg"
# A clone of them, in which an earlier run of the README's examples left
# the picture that the last case writes, and a folder of the tests' own:
# neither is tracked, so neither is in the fresh copy that the blocks run in.
git -C "$sources" init -q
git -C "$sources" add examples
cp "$sources/examples/rose.svg" "$sources/rose.svg"
mkdir -p "$sources/tests/web/node_modules"
echo 'not tracked' >"$sources/tests/web/node_modules/module.js"

fence='```'
# Each case: the README's text, then what the failure says (empty: passes).
cases=(
  # A design named as if the reader were in its folder.
  "$fence"$'sh\nStichel rose.pcd\n'"$fence"
  'exit status 1'
  # A tracked file written over.
  "$fence"$'sh\nstichel-svg --y-down examples/rose.pcd > examples/rose.svg\n'"$fence"
  'changed the files of the sources'
  # Sample output that the tool does not write.
  "$fence"$'console\n$ stichel-info examples/rose.pcd\nexamples/rose.pcd: MAXI, 3 colors\n'"$fence"
  'the session differs'
  # A command that does nothing.
  "$fence"$'sh\ntrue\n'"$fence"
  'wrote nothing and changed no file'
  # A block that is never closed.
  $'Text.\n'"$fence"$'sh\nStichel examples/rose.pcd\n'
  'a block that is never closed'
  # Set-up and text are not run; a session and a block that writes a new
  # file pass, and so does one that writes a file left untracked in the
  # clone. Only what git tracks is there.
  "$fence"$'sh setup\nexit 1\n'"$fence"$'\n'"$fence"$'text\nexit 1\n'"$fence"$'\n'"$fence"$'console\n$ stichel-info examples/rose.pcd | cut -d, -f1\nexamples/rose.pcd: MAXI\n'"$fence"$'\n'"$fence"$'sh\nstichel-svg examples/rose.pcd > rose.svg\n'"$fence"$'\n'"$fence"$'sh\ntest ! -e tests\nls examples\n'"$fence"
  ''
)

failed=0
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  printf '%s\n' "${cases[i]}" >"$sources/README.md"
  status=0
  bash "$here/readme_test.sh" "$sources/README.md" "$tools" >/dev/null 2>"$work/stderr" ||
    status=$?
  expected=${cases[i + 1]}
  if [ -z "$expected" ]; then
    [ "$status" -eq 0 ] && continue
  elif [ "$status" -eq 1 ] && grep -qF -- "$expected" "$work/stderr"; then
    continue
  fi
  failed=1
  echo "case $((i / 2 + 1)): expected ${expected:-success}, got status $status:" >&2
  sed 's/^/  /' "$work/stderr" >&2
done
exit "$failed"
