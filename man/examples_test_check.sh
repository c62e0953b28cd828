#!/bin/bash
# Checks that man/examples_test.sh fails each kind of broken example it is
# there to catch, with a message that says why:
#
#   bash man/examples_test_check.sh TOOLS-FOLDER
set -euo pipefail

tools=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each case: the EXAMPLES body of a page (roff), then what the failure says.
cases=(
  # An example in bold, the old form, whose double quotes roff takes.
  $'.RS\n.B for f in *.pcd; do Stichel "$f" | sed "s|^|$f: |"; done\n.RE'
  'not in an .EX/.EE block'
  # An EXAMPLES section with prose only.
  $'Run the tools.'
  'EXAMPLES has no .EX/.EE block'
  # What roff made of the quoted loop: a shell syntax error.
  $'.RS\n.EX\nfor f in *.pcd; do Stichel $f | sed s|^|$f: |; done\n.EE\n.RE'
  'exit status 2'
  # Options taken from a file named -old.pcd.
  $'.RS\n.EX\nstichel\\-info \\-\\-json *.pcd\n.EE\n.RE'
  'exit status 1'
  # A warning on standard error.
  $'.RS\n.EX\nfind designs \\-name \\(aq*.pcd\\(aq \\-print0 | parallel \\-0 \\-X \\-\\-sshlogin host1,: \\-\\-transferfile {} stichel\\-info {}\n.EE\n.RE'
  'wrote to standard error'
  # Quotes in a word of a macro line, which roff drops from the page.
  $'Failures read\n.BR {"path": 1} .\n.RS\n.EX\nStichel rose.pcd\n.EE\n.RE'
  'a double quote that roff takes'
  # A tag too wide for 80 columns, which roff cannot break.
  $'.TP\n.B {"type":"color_change","color":0,"x_top":0,"y_top":0,"bytes":"0300000000000000ff"}\nA line.\n.RS\n.EX\nStichel rose.pcd\n.EE\n.RE'
  "can't break line"
  # A filter that selects nothing.
  $'.RS\n.EX\nstichel\\-info \\-\\-json \\-\\- *.pcd | jq \\-r \\(aqselect(.mode_name == "large frame") | .path\\(aq\n.EE\n.RE'
  'wrote nothing and changed no file'
)

failed=0
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  page=$work/case.1.in
  printf '.TH CASE 1\n.SH EXAMPLES\n%s\n.SH SEE ALSO\n' "${cases[i]}" >"$page"
  status=0
  bash "$here/examples_test.sh" "$page" "$tools" >/dev/null 2>"$work/stderr" || status=$?
  if [ "$status" -ne 1 ] || ! grep -qF -- "${cases[i + 1]}" "$work/stderr"; then
    failed=1
    echo "case $((i / 2 + 1)): expected status 1 and \"${cases[i + 1]}\", got status $status:" >&2
    sed 's/^/  /' "$work/stderr" >&2
  fi
done
exit "$failed"
