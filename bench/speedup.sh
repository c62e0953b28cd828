#!/bin/bash
# The speed-up of stichel-info and stichel-gallery on several workers: COUNT
# realistic designs (make_designs realistic), each tool run with -j 1 and
# with -j N for each N given, the runs of one round alternating so that the
# load of the machine weighs on all alike; the median of ROUNDS rounds, the
# speed-up against one worker with the target of 0.6 N, and the peak
# memory.
#
#   bench/speedup.sh BUILD [COUNT [N...]]      (default 20000, 2 4 8)
#
# BUILD holds the tools, make_designs and peak_memory (build-bench).
# SPEEDUP_ROUNDS sets the rounds (default 5), SPEEDUP_KIND the kind of
# designs (default realistic; large for designs of 2,000 to 40,000
# stitches). Status 1 when a median misses
# its target or a run wrote a message.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: bench/speedup.sh BUILD [COUNT [N...]]" >&2; exit 1; }
build=$(cd "$1" && pwd)
count=${2:-20000}
shift $(($# >= 2 ? 2 : 1))
workers=(1 "${@:-2 4 8}")
workers=(${workers[*]})
rounds=${SPEEDUP_ROUNDS:-5}
kind=${SPEEDUP_KIND:-realistic}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/designs"
"$build/make_designs" "$kind" "$count" "$work/designs"
echo "$count $kind designs, $(du -sh "$work/designs" | cut -f1); $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"

status=0
# One timed run: seconds, and the peak memory in KiB, into $work/times.
run() {  # TOOL N ARGUMENT...
  local tool=$1 n=$2
  shift 2
  rm -rf "$work/gallery"
  local start end kib
  start=$(date +%s.%N)
  kib=$("$build/peak_memory" "$build/$tool" -j "$n" "$@" 2>"$work/errors") || kib=failed
  end=$(date +%s.%N)
  if [ -s "$work/errors" ]; then
    echo "$tool -j $n wrote messages:" >&2
    head -3 "$work/errors" >&2
    status=1
  fi
  echo "$tool $n $(echo "$end - $start" | bc -l) $kib" >>"$work/times"
}

for _ in $(seq "$rounds"); do
  for n in "${workers[@]}"; do
    run stichel-info "$n" "$work/designs"
    run stichel-gallery "$n" -o "$work/gallery" "$work/designs"
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

awk -v rounds="$rounds" '
  { key = $1 " " $2; t[key, ++n[key]] = $3; kib[key] = $4; if (!($1 in seen)) { seen[$1] = 1; tools[++tool_count] = $1 }
    if (!($2 in seen_n)) { seen_n[$2] = 1; ns[++n_count] = $2 } }
  function median(key,   i, j, v, m, tmp) {
    m = n[key]; for (i = 1; i <= m; i++) v[i] = t[key, i]
    for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (v[j] < v[i]) { tmp = v[i]; v[i] = v[j]; v[j] = tmp }
    return v[int((m + 1) / 2)]
  }
  END {
    failed = 0
    for (k = 1; k <= tool_count; k++) {
      tool = tools[k]; one = median(tool " 1")
      for (i = 1; i <= n_count; i++) {
        w = ns[i]; time = median(tool " " w); speedup = one / time
        line = sprintf("%-16s -j %-2s %6.2f s  peak %6s KiB", tool, w, time, kib[tool " " w])
        if (w > 1) {
          target = 0.6 * w
          line = line sprintf("  speed-up %.2f (target %.1f)%s", speedup, target, speedup < target ? "  MISSED" : "")
          if (speedup < target) failed = 1
        }
        print line
      }
    }
    exit failed
  }' "$work/times" || status=1
exit $status
