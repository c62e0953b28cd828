#!/bin/bash
# Compares what two builds of the tools write, byte for byte: standard
# output, standard error and exit status of every tool, and the files that
# stichel-pack -o and stichel-gallery write, on the examples, the fuzz
# corpora and a few thousand generated designs (make_designs varied), and
# on the usage errors and failures of each tool.
#
#   bench/compare-outputs.sh [-n COUNT] [-k] [-l LOOK] OLD_BUILD NEW_BUILD
#
#   -n COUNT  how many generated designs (default 3000)
#   -k        keep the work folder, with both builds' outputs, and say where
#   -l LOOK   the new build's pictures (stichel-svg, stichel-png and the
#             gallery's) drawn with --look LOOK, to compare a look with the
#             old build's default
#
# Prints how many runs of each tool differ and the first differences; the
# status is 0 when nothing differs, 1 otherwise. It compares two builds, so
# a difference made on purpose shows up like any other: read it.
set -euo pipefail

count=3000
keep=0
look=
while getopts n:kl: option; do
  case $option in
    n) count=$OPTARG ;;
    k) keep=1 ;;
    l) look=$OPTARG ;;
    *) echo "usage: bench/compare-outputs.sh [-n COUNT] [-k] [-l LOOK] OLD_BUILD NEW_BUILD" >&2; exit 1 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -ne 2 ]; then
  echo "usage: bench/compare-outputs.sh [-n COUNT] [-k] [-l LOOK] OLD_BUILD NEW_BUILD" >&2
  exit 1
fi
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
cd "$(dirname "$0")/.."
root=$(pwd)
tools="Stichel stichel-svg stichel-info stichel-json stichel-pack stichel-gallery"
for build in "$old" "$new"; do
  for tool in $tools; do
    [ -x "$build/$tool" ] || { echo "compare-outputs: $build/$tool: no such program" >&2; exit 1; }
  done
done
# Tools that a build may not have yet: compared where both have them.
png=0
if [ -x "$old/stichel-png" ] && [ -x "$new/stichel-png" ]; then
  png=1
elif [ -x "$old/stichel-png" ] || [ -x "$new/stichel-png" ]; then
  echo "compare-outputs: stichel-png is in one build only: not compared"
fi

work=$(mktemp -d)
if [ $keep = 1 ]; then
  trap 'echo "compare-outputs: outputs kept in $work"' EXIT
else
  trap 'rm -rf "$work"' EXIT
fi
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 8 ] || jobs=8
# Messages name the tool as it was started and the files as they were
# given: both builds are started through the same link and given the same
# paths, in the same locale.
export LC_ALL=C
tools_dir=$work/tools

"${CXX:-c++}" -std=c++20 -O2 -pthread bench/make_designs.cpp -o "$work/make_designs"
mkdir "$work/designs"
"$work/make_designs" varied "$count" "$work/designs"
# Every input by a path relative to the work folder, the same in both runs.
mkdir "$work/inputs"
cp examples/*.pcd "$work/inputs/"
for file in fuzz/corpus/*; do cp "$file" "$work/inputs/corpus-$(basename "$file")"; done
ln -s ../designs "$work/inputs/designs"
( cd "$work" && printf '%s\n' inputs/*.pcd inputs/corpus-* inputs/designs/* ) >"$work/design-list"
printf '%s\n' "$root"/fuzz/pack-corpus/*.jsonl >"$work/dump-list"

# One design through every tool; each run leaves NAME.out, NAME.err and
# NAME.status in the folder of the design's results.
# The look's option comes in LOOK_OPTION, for the new build only.
cat >"$work/run-design.sh" <<'EOF'
set -u
tools=$1 results=$2 png=$3
shift 3
look=(${LOOK_OPTION:-})
run() {  # NAME COMMAND...: standard input is /dev/null unless redirected
  local name=$1
  shift
  "$@" >"$dir/$name.out" 2>"$dir/$name.err" </dev/null
  echo $? >"$dir/$name.status"
}
for design in "$@"; do
  dir=$results/${design//\//_}
  mkdir -p "$dir"
  run listing "$tools/Stichel" "$design"
  run picture "$tools/stichel-svg" "${look[@]}" "$design"
  run picture-options "$tools/stichel-svg" "${look[@]}" --y-down --plain --background '#204060' "$design"
  if [ "$png" = 1 ]; then
    run png "$tools/stichel-png" "${look[@]}" -s 48 "$design"
    run png-options "$tools/stichel-png" "${look[@]}" -s 40 --y-down --plain --transparent "$design"
  fi
  run summary "$tools/stichel-info" "$design"
  run summary-json "$tools/stichel-info" --json "$design"
  run dump "$tools/stichel-json" "$design"
  # The round trip: the dump packed to standard output, and with -o.
  "$tools/stichel-pack" <"$dir/dump.out" >"$dir/pack.out" 2>"$dir/pack.err"
  echo $? >"$dir/pack.status"
  packed=$dir/packed.pcd
  run pack-o "$tools/stichel-pack" -o "$packed" "$dir/dump.out"
  [ -e "$packed" ] || echo "no file" >"$packed"
done
EOF

# A packer's input that is not a dump of a design, from the packer's corpus.
cat >"$work/run-dump.sh" <<'EOF'
set -u
tools=$1 results=$2
shift 2
for dump in "$@"; do
  dir=$results/pack-corpus/$(basename "$dump")
  mkdir -p "$dir"
  "$tools/stichel-pack" <"$dump" >"$dir/pack.out" 2>"$dir/pack.err"
  echo $? >"$dir/pack.status"
  "$tools/stichel-pack" -o "$dir/packed.pcd" "$dump" >"$dir/pack-o.out" 2>"$dir/pack-o.err"
  echo $? >"$dir/pack-o.status"
  [ -e "$dir/packed.pcd" ] || echo "no file" >"$dir/packed.pcd"
done
EOF

# The runs that are not one design each: many designs in one run, the
# gallery, usage errors, files that cannot be read, output that is lost.
cat >"$work/run-whole.sh" <<'EOF'
set -u
tools=$1 results=$2 png=$3
look=(${LOOK_OPTION:-})
dir=$results/whole
mkdir -p "$dir"
run() {
  local name=$1
  shift
  "$@" >"$dir/$name.out" 2>"$dir/$name.err" </dev/null
  echo $? >"$dir/$name.status"
}
mapfile -t designs <design-list
run summary-all "$tools/stichel-info" -- "${designs[@]}"
run summary-all-json "$tools/stichel-info" --json -- "${designs[@]}"
run gallery "$tools/stichel-gallery" "${look[@]}" -o "$dir/gallery" -- "${designs[@]:0:400}"
run gallery-again "$tools/stichel-gallery" "${look[@]}" -o "$dir/gallery" -- "${designs[@]:400:50}"
mkdir -p missing-folder
every_tool="Stichel stichel-svg stichel-info stichel-json stichel-pack stichel-gallery"
[ "$png" = 0 ] || every_tool="$every_tool stichel-png"
for tool in $every_tool; do
  run "$tool-none" "$tools/$tool"
  run "$tool-help" "$tools/$tool" --help
  run "$tool-version" "$tools/$tool" --version
  run "$tool-unknown" "$tools/$tool" --no-such-option inputs/rose.pcd
  run "$tool-missing" "$tools/$tool" no-such-file.pcd
  run "$tool-folder" "$tools/$tool" missing-folder
  run "$tool-two" "$tools/$tool" inputs/rose.pcd inputs/garden.pcd
  run "$tool-dash" "$tools/$tool" -- inputs/rose.pcd
  "$tools/$tool" inputs/garden.pcd >/dev/full 2>"$dir/$tool-full.err"
  echo $? >"$dir/$tool-full.status"
done
run gallery-no-folder "$tools/stichel-gallery" inputs/rose.pcd
run gallery-into-file "$tools/stichel-gallery" -o inputs/rose.pcd inputs/garden.pcd
"$tools/stichel-pack" -o "$dir/from-nothing.pcd" </dev/null >"$dir/pack-empty.out" 2>"$dir/pack-empty.err"
echo $? >"$dir/pack-empty.status"
"$tools/stichel-json" inputs/rose.pcd | "$tools/stichel-pack" >/dev/full 2>"$dir/pack-full.err"
echo $? >"$dir/pack-full.status"
EOF

# Both builds write into the same folder, renamed after each run, so that
# the paths in their messages and pages are the same.
results=$work/results
for side in old new; do
  if [ $side = old ]; then build=$old; else build=$new; fi
  ln -sfn "$build" "$tools_dir"
  mkdir "$results"
  LOOK_OPTION=
  [ $side = old ] || [ -z "$look" ] || LOOK_OPTION="--look=$look"
  export LOOK_OPTION
  start=$SECONDS
  ( cd "$work" &&
    xargs -d '\n' -P "$jobs" -n 40 bash run-design.sh "$tools_dir" "$results" $png <design-list &&
    xargs -d '\n' -P "$jobs" -n 4 bash run-dump.sh "$tools_dir" "$results" <dump-list &&
    bash run-whole.sh "$tools_dir" "$results" $png )
  echo "$side build ($build): ran in $((SECONDS - start)) s"
  mv "$results" "$work/results-$side"
  rm -rf "$work/missing-folder"
done

status=0
( cd "$work" && diff -rq results-old results-new ) >"$work/differing" || status=1
runs=$(find "$work/results-old" -type f | wc -l)
differ=$(wc -l <"$work/differing")
echo "compared $runs outputs of $(wc -l <"$work/design-list") designs and $(wc -l <"$work/dump-list") dumps: $differ differ"
if [ $status -ne 0 ]; then
  grep '^Only in' "$work/differing" | head -10 || true
  sed -n 's|^Files results-old/\(.*\) and .* differ$|\1|p' "$work/differing" >"$work/differing-files"
  echo "differing outputs by kind:"
  sed 's|.*/||' "$work/differing-files" | sort | uniq -c | sort -rn | head -20
  echo "first differences:"
  head -5 "$work/differing-files" | while IFS= read -r file; do
    echo "--- $file"
    diff -a "$work/results-old/$file" "$work/results-new/$file" | head -10 || true
  done
fi
exit $status
