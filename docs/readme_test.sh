#!/bin/bash
# Runs the code blocks of the README as a reader would paste them at the
# root of the repository, once the tools are on PATH:
#
#   bash docs/readme_test.sh README.md TOOLS-FOLDER
#
# CTest runs it on README.md. The language named after a block's opening
# fence says what the test does with the block (also in
# docs/development.md):
#
#   ```sh       Run as written with bash -e -o pipefail, from the root of a
#               fresh copy of the sources. It passes when it exits with
#               status 0, writes nothing to standard error, writes
#               something or adds, changes or removes a file, and leaves
#               every file of the sources as it was (new files are fine).
#   ```console  A session: each line that begins with "$ " is a command, run
#               as above in one copy for the whole block, and the lines
#               after it, up to the next command, are exactly what it
#               writes, standard output and standard error together. The
#               files of the sources stay as they were.
#   ```sh setup Shown only: commands that build, install, need root or
#               set up the reader's shell. So is any other block, such as
#               ```text or a bare ```.
#
# The built tools come first on PATH, and HOME is an empty folder.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: readme_test.sh README.md TOOLS-FOLDER" >&2
  exit 1
fi
readme=$(realpath "$1")
tools=$(cd "$2" && pwd)
source_dir=$(dirname "$readme")
for program in jq gzip rsvg-convert; do
  if ! command -v "$program" >/dev/null; then
    echo "readme_test: $program is not installed (bash .ci/install-deps test)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The blocks, a file each, named by the line of their opening fence and the
# kind of block: NNNNN.sh or NNNNN.console.
mkdir "$work/blocks"
awk -v folder="$work/blocks" '
  /^```/ && !inside {
    inside = 1
    language = substr($0, 4)
    sub(/[ \t]+$/, "", language)
    if (language == "sh" || language == "console") {
      file = sprintf("%s/%05d.%s", folder, NR, language)
      printf "" > file
    }
    next
  }
  /^```/ {
    inside = 0
    if (file != "") close(file)
    file = ""
    next
  }
  file != "" { print >> file }
  END { if (inside) { printf "a block that is never closed\n"; exit 1 } }
' "$readme" >"$work/layout" || {
  echo "$readme: $(cat "$work/layout")" >&2
  exit 1
}

# The sources as a fresh clone holds them.
fixture=$work/fixture
mkdir "$fixture"
bash "$(dirname "$0")/../.ci/copy-sources" "$source_dir" "$fixture"

mkdir "$work/home"
run_command() { # command; in the current folder
  HOME=$work/home PATH="$tools:$PATH" timeout 60 bash -e -o pipefail -c "$1"
}

# What a run did to the sources: files removed or changed ("Only in" the
# run's copy is a new file, which is fine).
changed_sources() { # run-folder
  diff -rq "$fixture" "$1" | grep -v "^Only in $1" || true
}

failed=0
ran=0
# Says what went wrong with the block at line $1: $2, then the details
# that come on standard input. It runs at the end of a pipeline, in a
# subshell: the caller sets failed.
report() {
  echo "$readme:$1: $2:"
  sed 's/^/  /'
} >&2

for block in "$work"/blocks/*; do
  [ -e "$block" ] || break
  ran=$((ran + 1))
  name=$(basename "$block")
  line=$((10#${name%%.*}))
  run=$work/run
  rm -rf "$run"
  cp -a "$fixture" "$run"
  cd "$run"
  case $name in
    *.sh)
      status=0
      run_command "$(cat "$block")" >"$work/stdout" 2>"$work/stderr" || status=$?
      changes=$(changed_sources "$run")
      problem=""
      if [ "$status" -ne 0 ]; then
        problem="exit status $status"
      elif [ -s "$work/stderr" ]; then
        problem="wrote to standard error"
      elif [ -n "$changes" ]; then
        problem="changed the files of the sources"
      elif [ ! -s "$work/stdout" ] && diff -rq "$fixture" "$run" >/dev/null; then
        problem="wrote nothing and changed no file"
      fi
      if [ -n "$problem" ]; then
        failed=1
        { cat "$block"; sed 's/^/stderr: /' "$work/stderr"; echo "$changes" | sed '/^$/d'; } |
          report "$line" "$problem"
      fi
      ;;
    *.console)
      # The session as it would appear on the terminal, prompts included.
      : >"$work/session"
      while IFS= read -r text; do
        printf '%s\n' "$text" >>"$work/session"
        case $text in
          '$ '*) run_command "${text#'$ '}" >>"$work/session" 2>&1 || true ;;
        esac
      done < <(grep '^\$ ' "$block")
      if ! grep -q '^\$ ' "$block"; then
        failed=1
        report "$line" "a console block without a command" </dev/null
      elif ! diff -u "$block" "$work/session" >"$work/diff"; then
        failed=1
        sed '1,2d' "$work/diff" | report "$line" "the session differs (- shown, + written)"
      fi
      changes=$(changed_sources "$run")
      if [ -n "$changes" ]; then
        failed=1
        echo "$changes" | report "$line" "changed the files of the sources"
      fi
      ;;
  esac
  cd "$work"
done
if [ "$ran" -eq 0 ]; then
  echo "$readme: no block to run" >&2
  failed=1
fi
[ "$failed" -eq 0 ] && echo "$readme: $ran blocks ran"
exit "$failed"
