#!/bin/bash
# Runs every example of a manual page as a reader would copy it from the
# rendered page:
#
#   bash man/examples_test.sh PAGE.in TOOLS-FOLDER
#
# CTest runs it for every page in man/ (CMakeLists.txt globs man/*.in), so a
# new page is covered once it follows the convention of the pages there
# (also in man/README):
#
# - Every command shown as an example is in an .EX/.EE block, one block per
#   example; a block may span lines and hold several commands. In the
#   EXAMPLES section, an indented display (.RS/.RE) holds nothing else, and
#   the section has at least one block. Sample output is shown with .nf/.fi
#   and is not run.
# - Inside a block, write what must reach the reader's shell as roff
#   escapes: \- for -, \(aq for ', \(ha for ^, \(ti for ~, \e for \.
#
# The page must render at 80 columns without a warning from roff (a line it
# cannot break, for one). It is rendered with groff as man shows it on a
# UTF-8 terminal, and the text of each block, as rendered, is run with
# bash -e -o pipefail in a fresh copy of a folder that holds:
#
#   rose.pcd ...   every design of examples/
#   small.pcd      a design for the small frame
#   -old.pcd       a design whose name begins with a dash
#   designs/       a tree of designs: designs/rose.pcd, designs/flowers/...
#   designs.zip    an archive of rose.pcd and small.pcd
#   rose.pcd.gz    rose.pcd compressed with gzip
#
# The built tools come first on PATH, then stand-ins for ssh and rsync that
# run on this machine, so that an example that spreads work over machines
# (GNU parallel --sshlogin) runs here. An example passes when it exits with
# status 0, writes nothing to standard error, and writes something to
# standard output or adds, changes or removes a file in its folder.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: examples_test.sh PAGE.in TOOLS-FOLDER" >&2
  exit 1
fi
page=$1
tools=$(cd "$2" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
for program in groff jq parallel unzip; do
  if ! command -v "$program" >/dev/null; then
    echo "examples_test: $program is not installed (bash .ci/install-deps test)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The page's layout: every EXAMPLES display is made of .EX/.EE blocks.
layout_errors=$(awk '
  /^\.SH/ { examples = ($0 ~ /^\.SH "?EXAMPLES"?$/); if (examples) has_examples = 1; next }
  /^\.EX/ { in_block = 1; if (examples) blocks++; next }
  /^\.EE/ { in_block = 0; next }
  !examples || in_block { next }
  /^\.RS/ { display = 1; next }
  /^\.RE/ { display = 0; next }
  display && !/^\.PP/ { printf "line %d: not in an .EX/.EE block: %s\n", NR, $0 }
  END { if (has_examples && blocks == 0) print "EXAMPLES has no .EX/.EE block" }
' "$page")
# Anywhere on the page: a double quote inside a word of a macro line, which
# roff takes as a delimiter and drops (write \(dq for one that is shown).
quote_errors=$(awk '
  /^\.[A-Za-z]+ / {
    arguments = substr($0, index($0, " ")); quoted = 0; wrong = 0
    for (i = 1; i <= length(arguments); i++) {
      c = substr(arguments, i, 1)
      if (c != "\"") continue
      before = substr(arguments, i - 1, 1); after = substr(arguments, i + 1, 1)
      if (!quoted) { if (before != " ") wrong = 1; else quoted = 1 }
      else if (after == "\"") i++
      else if (after != " " && after != "") wrong = 1
      else quoted = 0
    }
    if (wrong) printf "line %d: a double quote that roff takes: %s\n", NR, $0
  }
' "$page")
# The page as man shows it in a terminal of 80 columns, whose line length
# is 78: a line roff cannot break or fill there, such as a tag wider than
# that, is a warning.
render_errors=$(groff -man -Tutf8 -rLL=78n "$page" 2>&1 >/dev/null | sed "s|^|rendered at 80 columns: |")
layout_errors=$(printf '%s\n%s\n%s' "$layout_errors" "$quote_errors" "$render_errors" | sed '/^$/d')
if [ -n "$layout_errors" ]; then
  echo "$page: the page is not in the form the test reads:" >&2
  echo "$layout_errors" | sed 's/^/  /' >&2
  exit 1
fi

# The blocks as the reader sees them: each is fenced by marker lines in the
# source, which groff renders with the block's own indent.
begin_mark='@@example@@' end_mark='@@end of example@@'
sed -e "/^\.EX/a\\
$begin_mark" -e "/^\.EE/i\\
$end_mark" "$page" >"$work/page.man"
groff -man -Tutf8 -P-cbou "$work/page.man" >"$work/page.txt"
mkdir "$work/examples"
awk -v begin="$begin_mark" -v end="$end_mark" -v folder="$work/examples" '
  index($0, begin) { count++; indent = index($0, begin) - 1; file = sprintf("%s/%03d", folder, count); printf "" > file; next }
  index($0, end) { close(file); file = ""; next }
  file != "" { print substr($0, indent + 1) >> file }
' "$work/page.txt"

# The folder the examples run in.
fixture=$work/fixture
mkdir -p "$fixture/designs/flowers"
cp "$source_dir"/examples/*.pcd "$fixture/"
cd "$fixture"
cp rose.pcd small.pcd
printf '\002' | dd of=small.pcd bs=1 seek=1 conv=notrunc status=none  # mode 2
cp rose.pcd ./-old.pcd
cp rose.pcd designs/rose.pcd
cp rose.pcd designs/flowers/rose.pcd
cp small.pcd designs/flowers/small.pcd
cmake -E tar cf designs.zip --format=zip rose.pcd small.pcd
gzip -c rose.pcd >rose.pcd.gz

stand_ins=$work/stand-ins
mkdir "$stand_ins"
# ssh [options] HOST [--] COMMAND...: runs COMMAND here.
cat >"$stand_ins/ssh" <<'EOF'
#!/bin/bash
while [ $# -gt 0 ]; do
  case $1 in
    -[bcDEeFIiJLlmOopQRSWw]) shift 2 ;;
    -*) shift ;;
    *) break ;;
  esac
done
shift
[ "${1-}" = -- ] && shift
exec bash -c "$*"
EOF
# rsync: the files are already where the commands run.
cat >"$stand_ins/rsync" <<'EOF'
#!/bin/bash
[ "${1-}" = --version ] && echo "rsync  version 3.2.7  protocol version 31"
exit 0
EOF
chmod +x "$stand_ins/ssh" "$stand_ins/rsync"
mkdir "$work/home"

failed=0
ran=0
for example in "$work"/examples/*; do
  [ -e "$example" ] || break
  ran=$((ran + 1))
  run=$work/run
  rm -rf "$run"
  cp -a "$fixture" "$run"
  cd "$run"
  find . -printf '%P %s %T@\n' | sort >"$work/before"
  status=0
  HOME=$work/home PATH="$tools:$stand_ins:$PATH" timeout 60 \
    bash -e -o pipefail "$example" >"$work/stdout" 2>"$work/stderr" || status=$?
  find . -printf '%P %s %T@\n' | sort >"$work/after"
  cd "$work"
  problem=""
  if [ "$status" -ne 0 ]; then
    problem="exit status $status"
  elif [ -s "$work/stderr" ]; then
    problem="wrote to standard error"
  elif [ ! -s "$work/stdout" ] && cmp -s "$work/before" "$work/after"; then
    problem="wrote nothing and changed no file"
  fi
  if [ -n "$problem" ]; then
    failed=1
    {
      echo "$page: example $ran: $problem:"
      sed 's/^/  /' "$example"
      sed 's/^/  stderr: /' "$work/stderr"
    } >&2
  fi
done
if [ "$ran" -eq 0 ] && grep -q '^\.SH "\{0,1\}EXAMPLES' "$page"; then
  echo "$page: no example found in the rendered page" >&2
  failed=1
fi
[ "$failed" -eq 0 ] && echo "$page: $ran examples ran"
exit "$failed"
