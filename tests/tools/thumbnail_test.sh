#!/bin/bash
# Thumbnails of designs as a desktop makes them, from what `cmake --install`
# puts under a prefix:
#
#   bash tests/tools/thumbnail_test.sh mime-type|tumbler BUILD-DIR
#
# mime-type  the installed MIME type, after update-mime-database on the
#            prefix: a design is application/x-pcd-embroidery, by its name
#            and its header or by its header alone; a Photo CD image, also
#            *.pcd, and any *.pcd without a design's header stay
#            image/x-photo-cd (gio reads the databases as file managers do)
# tumbler    the thumbnail service of Thunar, tumblerd, on its own session
#            bus: its Queue call for a design's URI makes the thumbnail, a
#            PNG named by the MD5 of the URI, with stichel-png
# limit      the entry's command, run as a thumbnail service runs it, gives
#            stichel-png a limit of processor time that neither the file
#            nor its name changes, and within it a thumbnail of the design
#            that costs the most to draw
#
# Exits 77, which CTest counts as skipped, with the reason, where a program
# that the test needs is missing.
set -euo pipefail
mode=$1
build=$(cd "$2" && pwd)
source=$(cd "$(dirname "$0")/../.." && pwd)

skip() {
  echo "skipped: $*"
  exit 77
}
fail() {
  echo "thumbnail_test: $*" >&2
  exit 1
}
for program in cmake update-mime-database gio; do
  command -v "$program" >/dev/null || skip "$program is not installed (bash .ci/install-deps test)"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log" >&2
  fail "cmake --install failed"
}
[ -f "$prefix/share/thumbnailers/stichel.thumbnailer" ] || fail "no thumbnailer installed"
update-mime-database "$prefix/share/mime"

# The desktop's view: the prefix before the system's data, and no user's.
export XDG_DATA_DIRS=$prefix/share:/usr/local/share:/usr/share
export XDG_DATA_HOME=$work/data-home XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config
export PATH=$prefix/bin:$PATH
mkdir -p "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME"

designs=$work/designs
mkdir -p "$designs"
cp "$source/examples/rose.pcd" "$designs/rose.pcd"
cp "$source/examples/rose.pcd" "$designs/rose-without-suffix"
# A Photo CD image: its header names it at offset 2048.
{ head -c 2048 /dev/zero; printf 'PCD_IPI'; head -c 4096 /dev/zero; } >"$designs/photo.pcd"
# Files named *.pcd without either header, which stay what the system
# takes them for (a Photo CD image, by its name alone): text, and a file
# whose first byte is the signature but whose mode is none of the four.
printf 'not a design\n' >"$designs/text.pcd"
{ printf '2\007'; tail -c +3 "$source/examples/rose.pcd"; } >"$designs/mode-7.pcd"
# Without the suffix, only the header tells.
cp "$designs/text.pcd" "$designs/text-without-suffix"
cp "$designs/photo.pcd" "$designs/photo-without-suffix"

type_of() {
  gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'
}

case $mode in
mime-type)
  for expected in rose.pcd:application/x-pcd-embroidery \
    rose-without-suffix:application/x-pcd-embroidery photo.pcd:image/x-photo-cd \
    text.pcd:image/x-photo-cd mode-7.pcd:image/x-photo-cd text-without-suffix:text/plain \
    photo-without-suffix:image/x-photo-cd; do
    name=${expected%%:*} type=${expected#*:}
    seen=$(type_of "$designs/$name")
    [ "$seen" = "$type" ] || fail "$name is $seen, not $type"
  done
  echo "the design's type and Photo CD's, told apart"
  ;;
limit)
  command -v python3 >/dev/null || skip "python3 is not installed (bash .ci/install-deps test)"
  # The entry's command, each word an argument, %s, %o and %i given as a
  # thumbnail service gives them: one argument each, whatever they hold.
  read -ra words <<<"$(sed -n 's/^Exec=//p' "$prefix/share/thumbnailers/stichel.thumbnailer")"
  run_entry() {  # SIZE OUTPUT INPUT
    local argv=() word
    for word in "${words[@]}"; do
      case $word in
      %s) argv+=("$1") ;;
      %o) argv+=("$2") ;;
      %i) argv+=("$3") ;;
      *) argv+=("$word") ;;
      esac
    done
    "${argv[@]}"
  }
  # A stand-in for the tool says what it was given, and its limit.
  mkdir -p "$work/stand-in"
  # shellcheck disable=SC2016
  printf '#!/bin/bash
{ ulimit -t; printf "%%s\n" "$@"; } >"$STAND_IN_LOG"
' \
    >"$work/stand-in/stichel-png"
  chmod +x "$work/stand-in/stichel-png"
  hostile="$designs/--cpu=unlimited -s 4096 \$(ulimit -t unlimited) %i.pcd"
  cp "$source/examples/rose.pcd" "$hostile"
  PATH=$work/stand-in:$PATH STAND_IN_LOG=$work/stand-in.log run_entry 256 "$work/out.png" "$hostile" ||
    fail "the entry's command failed"
  mapfile -t seen <"$work/stand-in.log"
  case ${seen[0]} in
  '' | *[!0-9]*) fail "stichel-png runs without a limit of processor time (ulimit -t: ${seen[0]})" ;;
  esac
  [ "${seen[0]}" -le 60 ] || fail "stichel-png may run for ${seen[0]} s of processor time"
  if [ "${seen[-2]}" != "--" ] || [ "${seen[-1]}" != "$hostile" ]; then
    fail "the file's name reached stichel-png as ${seen[*]:1}"
  fi
  # Two long diagonals traced over and over by 65,535 strange records, a
  # thread nearly half the frame wide, at the size of the largest
  # thumbnails, within the limit.
  python3 - "$designs/diagonals.pcd" <<'PY'
import math, struct, sys
side = int(30000 * math.sqrt(2))
corners = [(0, 0), (65535, 65535), (65535, 65535 - side), (side, 0)]
design = bytearray(struct.pack("<BBH", 50, 1, 1) + bytes([40, 20, 200, 0]))
design += struct.pack("<H", 65535)
for i in range(65535):
    x, y = corners[i % 4]
    design += struct.pack("<BHBBHBB", 0, x, 1, 0, y, 0, 0)
design += bytes(13)
open(sys.argv[1], "wb").write(design)
PY
  start=$SECONDS
  run_entry 1024 "$work/diagonals.png" "$designs/diagonals.pcd" ||
    fail "no thumbnail of the costliest design within the limit"
  header=$(od -An -tx1 -N8 "$work/diagonals.png" | tr -d ' \n')
  [ "$header" = 89504e470d0a1a0a ] || fail "the thumbnail of the costliest design is no PNG"
  echo "stichel-png runs within ${seen[0]} s of processor time, whatever the file's name; the costliest design took $((SECONDS - start)) s"
  ;;
tumbler)
  tumblerd=
  for candidate in /usr/lib/*/tumbler-1/tumblerd /usr/lib/tumbler-1/tumblerd; do
    [ -x "$candidate" ] && tumblerd=$candidate
  done
  [ -n "$tumblerd" ] || skip "tumblerd is not installed (bash .ci/install-deps test)"
  for program in dbus-run-session gdbus md5sum; do
    command -v "$program" >/dev/null || skip "$program is not installed (bash .ci/install-deps test)"
  done
  uri=file://$designs/rose.pcd
  type=$(type_of "$designs/rose.pcd")
  thumbnail=$XDG_CACHE_HOME/thumbnails/normal/$(printf '%s' "$uri" | md5sum | cut -d' ' -f1).png
  export TUMBLERD=$tumblerd URI=$uri TYPE=$type THUMBNAIL=$thumbnail LOG=$work/tumblerd.log
  # With G_MESSAGES_DEBUG each job is logged, and a thumbnail gdk-pixbuf
  # cannot read shows as "Unrecognized image file format".
  # shellcheck disable=SC2016
  timeout 60 dbus-run-session -- bash -c '
    G_MESSAGES_DEBUG=all "$TUMBLERD" >"$LOG" 2>&1 &
    service=$!
    gdbus wait --session --timeout 20 org.freedesktop.thumbnails.Thumbnailer1
    gdbus call --session --dest org.freedesktop.thumbnails.Thumbnailer1 \
      --object-path /org/freedesktop/thumbnails/Thumbnailer1 \
      --method org.freedesktop.thumbnails.Thumbnailer1.Queue \
      "[\"$URI\"]" "[\"$TYPE\"]" normal default 0 >/dev/null
    for _ in $(seq 200); do
      [ -s "$THUMBNAIL" ] && break
      sleep 0.1
    done
    kill "$service"
  ' 2>"$work/session.log" || true
  if [ ! -s "$thumbnail" ]; then
    cat "$work/session.log" "$work/tumblerd.log" >&2
    fail "no thumbnail $thumbnail for $uri ($type)"
  fi
  # A PNG whose longer side is the 128 pixels of a normal thumbnail.
  header=$(od -An -tx1 -N24 "$thumbnail" | tr -d ' \n')
  [ "${header:0:16}" = 89504e470d0a1a0a ] || fail "the thumbnail is no PNG"
  width=$((16#${header:32:8})) height=$((16#${header:40:8}))
  [ "$width" -le 128 ] && [ "$height" -le 128 ] && { [ "$width" -eq 128 ] || [ "$height" -eq 128 ]; } ||
    fail "the thumbnail is $width x $height pixels"
  grep -q "stichel-png" "$work/tumblerd.log" || fail "tumblerd did not run stichel-png"
  echo "tumblerd made $thumbnail, $width x $height, with stichel-png"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
