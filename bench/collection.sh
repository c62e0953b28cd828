#!/bin/bash
# The collection workloads: COUNT realistic designs (make_designs
# realistic), summarised by stichel-info and made into a gallery by
# stichel-gallery, each with one worker and with the default, timed with
# their peak memory; the gallery's bytes by the kind of file, and those of
# opening a sheet of its first page; then the first page and its first
# sheet loaded in the headless browser (bench/gallery-load.js).
#
#   bench/collection.sh BUILD COUNT...
#
# BUILD holds the tools and the benchmark programs (build-bench). The
# designs and galleries are made in a temporary folder, removed at the end.
# The tools are given the folder of designs where they take folders, else
# the list of paths with --files-from, else the paths themselves. The
# browser is chromium-headless-shell, driven by puppeteer-core, which npm
# installs into tests/web once, as the web page's tests do; without either
# the load is skipped, and said so. COLLECTION_RUNS sets the number of timed runs (default 3),
# COLLECTION_KIND the kind of designs (default realistic; large for those
# of 2,000 to 40,000 stitches).
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: bench/collection.sh BUILD COUNT..." >&2; exit 1; }
build=$(cd "$1" && pwd)
shift
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${COLLECTION_RUNS:-3}
kind=${COLLECTION_KIND:-realistic}
# The limit on a program's arguments is a quarter of the stack's.
ulimit -s 262144 2>/dev/null || true
status=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The median of the wall times of RUNS runs of a command, in seconds, with
# the peak memory of the last one (through peak_memory, which throws its
# standard output away); the command's messages go to ERRORS. Before each
# run, untimed, the folder in $fresh (if set) is removed.
timed() {  # ERRORS COMMAND...
  local errors=$1
  shift
  local times=() kib
  for _ in $(seq "$runs"); do
    local start end
    [ -z "${fresh-}" ] || rm -rf "$fresh"
    start=$(date +%s.%N)
    kib=$("$build/peak_memory" "$@" 2>"$errors") || kib=failed
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v kib="$kib" \
    '{ t[NR] = $1 } END { printf "%.2f s, peak %s KiB", t[int((NR + 1) / 2)], kib }'
}

# How the tools take many designs: a folder, a list, or the paths.
mkdir "$work/probe"
"$build/make_designs" realistic 1 "$work/probe"
if "$build/stichel-info" "$work/probe" >/dev/null 2>&1; then
  taking=folder
elif "$build/stichel-info" --files-from <(echo "$work/probe/000000.pcd") >/dev/null 2>&1; then
  taking=list
else
  taking=paths
fi
workers_option=()
"$build/stichel-info" -j 1 "$work/probe/000000.pcd" >/dev/null 2>&1 && workers_option=(-j 1)

browser=$(command -v chromium-headless-shell || true)
# The web page's tests pin the version, in their package-lock.json.
node_modules=$root/tests/web/node_modules
if [ -n "$browser" ] && command -v npm >/dev/null && [ ! -d "$node_modules/puppeteer-core" ]; then
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error >/dev/null) ||
    echo "collection: npm could not install puppeteer-core" >&2
fi

for count in "$@"; do
  designs=$work/designs-$count
  mkdir "$designs"
  start=$(date +%s.%N)
  "$build/make_designs" "$kind" "$count" "$designs"
  end=$(date +%s.%N)
  printf '%s %s designs: made in %.2f s, %s\n' "$count" "$kind" "$(echo "$end - $start" | bc -l)" \
    "$(du -sh "$designs" | cut -f1)"
  case $taking in
    folder) inputs=("$designs") ;;
    list) find "$designs" -name '*.pcd' | sort >"$work/list"; inputs=(--files-from "$work/list") ;;
    # Names relative to the folder, and room for them: 100,000 paths
    # would pass the usual limit on the arguments of a program.
    paths) cd "$designs"; inputs=(*.pcd) ;;
  esac
  echo "  designs given as: $taking"
  errors=$work/errors
  for mode in one default; do
    if [ $mode = one ]; then
      [ ${#workers_option[@]} -gt 0 ] || continue
      workers=("${workers_option[@]}")
      label="1 worker"
    else
      workers=()
      label="default workers"
    fi
    echo "  stichel-info, $label: $(timed "$errors" "$build/stichel-info" "${workers[@]}" "${inputs[@]}")"
    [ ! -s "$errors" ] || { echo "  stichel-info wrote messages:"; head -3 "$errors"; status=1; }
    gallery=$work/gallery-$count
    # Each run makes a new gallery: the last one is removed untimed.
    result=$(fresh=$gallery timed "$errors" "$build/stichel-gallery" "${workers[@]}" \
      -o "$gallery" "${inputs[@]}")
    echo "  stichel-gallery, $label: $result"
    [ ! -s "$errors" ] || { echo "  stichel-gallery wrote messages:"; head -3 "$errors"; status=1; }
  done
  pages=$(find "$gallery" -maxdepth 1 -name '*.html' | wc -l)
  # The bytes of the files, not the blocks they take.
  bytes() { find "$@" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }'; }
  gallery_bytes=$(bytes "$gallery")
  designs_bytes=$(bytes "$designs")
  echo "  gallery: $pages pages, $(du -sh "$gallery" | cut -f1), $(echo "$gallery_bytes / $designs_bytes" |
    bc -l | xargs printf '%.2f') times the bytes of its designs"
  # The first page and all it can load with no search or sort: its script
  # (the search's records come only with one) and every picture of its
  # cards, as if each came into view.
  pictures=$(grep -o 'src="designs/[^"]*"' "$gallery/index.html" | sed 's/^src="//; s/"$//' |
    sed "s|^|$gallery/|")
  first_page_bytes=$( (stat -c %s "$gallery/index.html" "$gallery/search.js"; [ -z "$pictures" ] ||
    stat -c %s $pictures) | awk '{ s += $1 } END { print s }')
  echo "  first page with its script and every picture of its cards: $(echo "$first_page_bytes / 1000000" |
    bc -l | xargs printf '%.2f') MB"
  # Where the gallery's bytes go, by the kind of file.
  find "$gallery" -type f -printf '%P %s\n' | awk '
    $1 ~ /^designs\/.*-card\.png$/ { kind = "cards" }
    $1 ~ /^designs\/.*-design\.js$/ { kind = "design scripts" }
    $1 ~ /^designs\/[0-9]+\.png$/ { kind = "sheet pictures" }
    $1 ~ /^designs\/.*\.html$/ { kind = "sheets" }
    $1 ~ /^[^\/]*\.html$/ { kind = "index pages" }
    $1 == "search.js" || $1 == "search-data.js" || $1 == "player.js" { kind = $1 }
    { if (kind == "") kind = "other"; bytes[kind] += $2; kind = "" }
    END { n = split("cards,design scripts,sheet pictures,sheets,index pages,search.js,search-data.js,player.js,other", kinds, ",")
          line = "  gallery by kind:"; separator = " "
          for (i = 1; i <= n; i++) if (kinds[i] in bytes) {
            line = line separator sprintf("%s %.2f MB", kinds[i], bytes[kinds[i]] / 1e6); separator = ", " }
          print line }'
  # Opening a sheet of the first page: its HTML and every file it names
  # (its picture, and with the player its design script and player.js),
  # but search.js, which the index has loaded already.
  grep -o 'href="designs/[0-9]*\.html"' "$gallery/index.html" | sed 's/^href="designs\///; s/"$//' |
    sort -u | while read -r sheet; do
      (cd "$gallery/designs" && grep -o 'src="[^"]*"' "$sheet" | sed 's/^src="//; s/"$//' |
        grep -vx '\.\./search\.js' | xargs stat -c %s "$sheet" | awk '{ s += $1 } END { print s }')
    done | sort -n | awk '{ s[NR] = $1 } END { if (NR) printf "  opening one sheet of the first page, with all it names but search.js: median %.0f KB, at most %.0f KB (%d sheets)\n", s[int((NR + 1) / 2)] / 1000, s[NR] / 1000, NR }'
  if [ -z "$browser" ]; then
    echo "  first page: not loaded, chromium-headless-shell is not installed"
  elif [ ! -d "$node_modules/puppeteer-core" ]; then
    echo "  first page: not loaded, puppeteer-core is not installed"
  else
    echo "  first page: $(NODE_PATH=$node_modules node "$root/bench/gallery-load.js" "$browser" \
      "$gallery/index.html" "$runs")" || status=1
  fi
  cd "$root"
  rm -rf "$designs" "$gallery"
done
exit $status
