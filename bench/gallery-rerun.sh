#!/bin/bash
# A gallery kept current: COUNT large designs (make_designs large) made
# into a gallery in an empty folder, then, with ADDED designs added,
# CHANGED rewritten and REMOVED removed, the run again over that gallery;
# each round times both, the fresh run first, so that the load of the
# machine weighs on both alike. Prints the median of ROUNDS rounds of each
# and their ratio, with the target of 0.15, and checks that each rerun left
# byte for byte what a fresh run over the same designs writes.
#
#   bench/gallery-rerun.sh BUILD [COUNT [ADDED CHANGED REMOVED]]
#                                   (default 2000, 20 10 5)
#
# BUILD holds stichel-gallery and make_designs (build-bench). The gallery
# runs with its default workers. RERUN_ROUNDS sets the rounds (default 5).
# Status 1 when the median ratio misses the target or a rerun differs.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: bench/gallery-rerun.sh BUILD [COUNT [ADDED CHANGED REMOVED]]" >&2; exit 1; }
build=$(cd "$1" && pwd)
count=${2:-2000}
added=${3:-20}
changed=${4:-10}
removed=${5:-5}
rounds=${RERUN_ROUNDS:-5}
gallery_tool=$build/stichel-gallery

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/pristine" "$work/extra"
"$build/make_designs" large "$count" "$work/pristine"
# Other designs, by another seed: the ones added and the new content of
# those changed.
"$build/make_designs" large "$((added + changed))" "$work/extra" 7
echo "$count large designs, $(du -sh "$work/pristine" | cut -f1); $added added, $changed changed," \
  "$removed removed; $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"

seconds() {  # COMMAND...
  local start end
  start=$(date +%s.%N)
  "$@" 2>>"$work/errors"
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

status=0
mapfile -t names < <(ls "$work/pristine")
mapfile -t extras < <(ls "$work/extra")
for round in $(seq "$rounds"); do
  rm -rf "$work/designs" "$work/gallery" "$work/fresh"
  cp -a "$work/pristine" "$work/designs"
  fresh=$(seconds "$gallery_tool" -o "$work/gallery" "$work/designs")
  # Added among the others, changed and removed across the collection.
  for i in $(seq 0 $((added - 1))); do
    cp "$work/extra/${extras[$i]}" "$work/designs/added-$i-${names[$((i * count / added))]}"
  done
  for i in $(seq 0 $((changed - 1))); do
    cat "$work/extra/${extras[$((added + i))]}" >"$work/designs/${names[$((i * count / changed + 1))]}"
  done
  for i in $(seq 0 $((removed - 1))); do
    rm "$work/designs/${names[$((i * count / removed + 2))]}"
  done
  rerun=$(seconds "$gallery_tool" -o "$work/gallery" "$work/designs")
  echo "round $round: fresh $fresh s, rerun $rerun s" >&2
  echo "$fresh $rerun" >>"$work/times"
  # Untimed: the gallery that a fresh run makes of the changed designs.
  "$gallery_tool" -o "$work/fresh" "$work/designs" 2>>"$work/errors"
  if ! diff -r "$work/gallery" "$work/fresh" >/dev/null; then
    echo "round $round: the rerun's gallery differs from a fresh run's" >&2
    status=1
  fi
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -s "$work/errors" ]; then
  echo "stichel-gallery wrote messages:" >&2
  head -3 "$work/errors" >&2
  status=1
fi
awk '
  { fresh[NR] = $1; rerun[NR] = $2 }
  function median(v, m,   i, j, tmp) {
    for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (v[j] < v[i]) { tmp = v[i]; v[i] = v[j]; v[j] = tmp }
    return v[int((m + 1) / 2)]
  }
  END {
    f = median(fresh, NR); r = median(rerun, NR)
    missed = r / f > 0.15
    printf "fresh run %.2f s, rerun %.2f s: %.3f of the fresh run (target 0.15)%s\n", f, r, r / f, (missed ? "  MISSED" : "")
    exit missed
  }' "$work/times" || status=1
exit $status
