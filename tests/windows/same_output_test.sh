#!/bin/bash
# Each Windows program, run under Wine, writes what the Linux build's
# writes, byte for byte: standard output (no CR added), standard error
# and exit status, and the files that -o names, on the examples, the
# fuzzer's seeds (damaged and foreign files), generated designs, a missing
# file and a folder; a folder and a design with accents in their names; -o
# over a file that is there; a gallery, made anew and over one that is
# there, and designs packed from their JSON Lines; and nothing else left
# in the folder of the run.
#
#   tests/windows/same_output_test.sh SOURCE_DIR LINUX_BUILD WINDOWS_BUILD
set -euo pipefail
source_dir=$(cd "$1" && pwd)
linux=$(cd "$2" && pwd)
windows=$(cd "$3" && pwd)
. "$source_dir/tests/windows/wine_run.sh" "$windows"
tools="Stichel stichel-svg stichel-png stichel-info stichel-json stichel-pack stichel-gallery"
for tool in $tools; do
  [ -x "$linux/$tool" ] || { echo "$linux/$tool: no such program: build the Linux tools first" >&2; exit 1; }
  [ -f "$windows/$tool.exe" ] || { echo "$windows/$tool.exe: no such program" >&2; exit 1; }
done

work=$windows/wine-tests/same-output
rm -rf "$work"
mkdir -p "$work/designs" "$work/run"
cp "$source_dir"/examples/*.pcd "$work/designs/"
for seed in "$source_dir"/fuzz/corpus/*; do cp "$seed" "$work/designs/seed-$(basename "$seed")"; done
"${CXX:-c++}" -std=c++20 -O2 -pthread "$source_dir/bench/make_designs.cpp" -o "$work/make_designs"
mkdir "$work/varied" "$work/realistic"
"$work/make_designs" varied 40 "$work/varied" 7
"$work/make_designs" realistic 6 "$work/realistic" 7
for design in "$work"/varied/*.pcd; do mv "$design" "$work/designs/varied-$(basename "$design")"; done
for design in "$work"/realistic/*.pcd; do mv "$design" "$work/designs/realistic-$(basename "$design")"; done
mkdir -p "$work/designs/Dessins brodés"
cp "$source_dir/examples/rose.pcd" "$work/designs/Dessins brodés/Noël.pcd"
cd "$work/run"

failures=0 runs=0 wine_runs_again=0
# Runs TOOL with ARGUMENTS in both builds, from the same folder, and
# compares what they write; an argument OUT=FILE names a file that the
# tool writes, compared too (and taken away before each run), and
# IN=FILE a file given as standard input. The folder of the run starts as
# a copy of ../before.linux or ../before.windows for that side where there
# is one, else of ../before where there is that.
same() {
  local tool=$1 input=/dev/null outputs=() arguments=() argument side
  shift
  for argument; do
    case $argument in
      OUT=*) outputs+=("${argument#OUT=}") ;;
      IN=*) input=${argument#IN=} ;;
      *) arguments+=("$argument") ;;
    esac
  done
  for side in linux windows; do
    local before=../before
    [ ! -e "../before.$side" ] || before=../before.$side
    find . -mindepth 1 -delete
    [ ! -e "$before" ] || cp -r "$before/." .
    local status=0
    if [ $side = linux ]; then
      "$linux/$tool" "${arguments[@]}" <"$input" >"../$side.out" 2>"../$side.err" || status=$?
    else
      wine_program "$windows/$tool.exe" "${arguments[@]}" <"$input" >"../$side.out" 2>"../$side.err" ||
        status=$?
      # A failure that writes nothing at all is none of the programs', which
      # say why they fail: Wine, loaded, once in a few thousand runs, ends
      # one so before it runs, or loses its server, and says so. It is said,
      # and run again, once.
      if [ "$status" -ne 0 ] && { { [ ! -s "../$side.out" ] && [ ! -s "../$side.err" ] &&
        [ ! -s ../linux.err ]; } || grep -q '^wine client error:' "../$side.err"; }; then
        echo "under Wine, $tool ${arguments[*]} ended with status $status and wrote" \
          "\"$(head -c 100 "../$side.err" | tr -cd '[:print:]' || true)\": run again" >&2
        wine_runs_again=$((wine_runs_again + 1))
        find . -mindepth 1 -delete
        [ ! -e "$before" ] || cp -r "$before/." .
        status=0
        wine_program "$windows/$tool.exe" "${arguments[@]}" <"$input" >"../$side.out" \
          2>"../$side.err" || status=$?
      fi
    fi
    echo "$status" >"../$side.status"
    for argument in "${outputs[@]}"; do
      rm -rf "../$side.$argument"
      [ ! -e "$argument" ] || mv "$argument" "../$side.$argument"
      # A gallery's list of pictures records each design's modification
      # time, which Windows' C library gives in whole seconds: compared
      # without the fractions.
      if [ -f "../$side.$argument/.stichel-pictures" ]; then
        sed -i -E 's/ ([0-9]+)\.[0-9]{9} / \1 /g' "../$side.$argument/.stichel-pictures"
      fi
    done
    # What else the run left in its folder, such as a temporary file of -o
    # that a failure did not take away.
    find . -mindepth 1 | sort >"../$side.left"
  done
  runs=$((runs + 1))
  local what
  for what in out err status left "${outputs[@]}"; do
    if [ -e "../linux.$what" ] || [ -e "../windows.$what" ]; then
      if ! diff -r "../linux.$what" "../windows.$what" >/dev/null 2>&1; then
        failures=$((failures + 1))
        echo "differs ($what): $tool ${arguments[*]}" >&2
        if [ "$failures" -le 5 ]; then
          diff -r "../linux.$what" "../windows.$what" 2>&1 | head -n 6 >&2 || true
          echo "  status on Linux $(cat ../linux.status), under Wine $(cat ../windows.status);" \
            "sizes $(wc -c <../linux.out) and $(wc -c <../windows.out); under Wine's" \
            "standard error: $(head -c 300 ../windows.err)" >&2
        fi
        return
      fi
    fi
  done
}

for design in ../designs/*.pcd ../designs/seed-* ../missing.pcd ../designs; do
  same Stichel "$design"
  same stichel-svg "$design"
  same stichel-json "$design"
  same stichel-png -s 48 "$design"
done
for design in ../designs/*.pcd; do
  same stichel-png -s 100 --transparent --y-down "$design"
done
# The summary of a whole folder, walked in order, with a folder and a
# design named with accents; the same as JSON, on several workers.
same stichel-info ../designs
same stichel-info --json -j 3 ../designs ../missing.pcd
printf '%s\n' ../designs/rose.pcd "../designs/Dessins brodés/Noël.pcd" ../missing.pcd >../list.txt
same stichel-info --files-from - IN=../list.txt
printf '%s\0' ../designs/garden.pcd ../designs/seed-kinds >../list0.txt
same stichel-info --json --files-from ../list0.txt -0
same Stichel "../designs/Dessins brodés/Noël.pcd"
same stichel-png -s 64 -o "Noël.png" OUT=Noël.png "../designs/Dessins brodés/Noël.pcd"
# -o over a file that is there, replaced whole; into a folder that is not.
mkdir ../before
echo "an older picture" >../before/old.png
same stichel-png -s 32 -o old.png OUT=old.png ../designs/rose.pcd
rm -r ../before
same stichel-png -o no-folder/rose.png ../designs/rose.pcd
same stichel-png -s 9 ../designs/rose.pcd
same stichel-info --bogus
# Designs packed from their JSON Lines, to standard output and with -o.
for design in ../designs/rose.pcd ../designs/garden.pcd ../designs/varied-000003.pcd \
  ../designs/seed-kinds; do
  "$linux/stichel-json" "$design" >../lines.jsonl || true
  same stichel-pack IN=../lines.jsonl
  same stichel-pack -o packed.pcd OUT=packed.pcd ../lines.jsonl
done
# -o's file made, then a failure: nothing of it stays.
same stichel-pack -o packed.pcd OUT=packed.pcd ../designs/rose.pcd
same stichel-png -o foreign.png OUT=foreign.png ../designs/seed-not-a-design
same stichel-gallery -o gallery OUT=gallery -j 2 ../designs
# Made again over the gallery there, which it replaces whole.
mkdir ../before
"$linux/stichel-gallery" -o ../before/gallery ../designs >/dev/null 2>&1 || true
same stichel-gallery -o gallery OUT=gallery ../designs
rm -r ../before
# And over the gallery that each build made itself, whose pictures it
# takes over, and once with --rebuild: nothing left beside it.
mkdir ../before.linux ../before.windows
(cd ../before.linux && "$linux/stichel-gallery" -o gallery -j 2 ../designs >/dev/null 2>&1) || true
(cd ../before.windows &&
  wine_program "$windows/stichel-gallery.exe" -o gallery -j 2 ../designs >/dev/null 2>&1) || true
for side in linux windows; do
  if [ ! -f "../before.$side/gallery/.stichel-gallery" ]; then
    failures=$((failures + 1))
    echo "the first gallery ($side) was not made: the run over it is not tried" >&2
  fi
done
same stichel-gallery -o gallery OUT=gallery -j 2 ../designs
same stichel-gallery --rebuild -o gallery OUT=gallery -j 2 ../designs
rm -r ../before.linux ../before.windows
# No picture written to a terminal: under one of its own (script), Wine
# gives the program a console.
if command -v script >/dev/null; then
  for side in linux windows; do
    program=$linux/stichel-png
    [ $side = linux ] || program="wine $windows/stichel-png.exe"
    status=0
    script -qec "$program ../designs/rose.pcd" /dev/null </dev/null >"../$side.terminal" 2>&1 ||
      status=$?
    runs=$((runs + 1))
    if [ "$status" -ne 1 ] || ! grep -q 'will not write a picture to a terminal' "../$side.terminal"; then
      failures=$((failures + 1))
      echo "stichel-png on a terminal ($side): status $status, wrote $(head -c 200 "../$side.terminal" | tr -cd '[:print:]')" >&2
    fi
  done
else
  echo "script is not installed: the refusal to write a picture to a terminal is not tried"
fi
echo "$runs runs under Wine: $((runs - failures)) the same as on Linux, $failures not" \
  "($wine_runs_again run again after Wine ended them before they ran)"
[ "$failures" -eq 0 ]
