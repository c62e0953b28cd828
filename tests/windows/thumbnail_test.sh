#!/bin/bash
# The thumbnail handler under Wine, asked as Explorer asks (thumbnail_host):
# registered machine-wide, as an administrator (Wine's COM reads only the
# machine's registrations), over another program's association of .pcd,
# which it keeps; its thumbnails against stichel-png -s N --transparent
# on the same designs; a foreign file and one too long refused; the
# fuzzer's seeds taken without a crash; the costliest designs within a
# second at 256 pixels, also through streams that read a few bytes at a
# time, fail or have no end; after regsvr32 /u, the registry as it was and
# nothing that answers. Then another program's thumbnail handler kept, by
# a registration for the machine or for the user, and the registration
# for the user alone (regsvr32 /n /i:user) made and removed.
#
#   tests/windows/thumbnail_test.sh SOURCE_DIR LINUX_BUILD WINDOWS_BUILD
set -euo pipefail
source_dir=$(cd "$1" && pwd)
linux=$(cd "$2" && pwd)
windows=$(cd "$3" && pwd)
. "$source_dir/tests/windows/wine_run.sh" "$windows"
[ -x "$linux/stichel-png" ] || { echo "$linux/stichel-png: no such program: build the Linux tools first" >&2; exit 1; }

work=$windows/wine-tests/thumbnail
rm -rf "$work"
mkdir -p "$work"
cd "$work"
handler=$windows/stichel-thumbnail.dll
host=$windows/thumbnail_host.exe
ours='{b0a6216e-deea-4cb1-9d4c-458d4f0e7a77}'
thumbnails='{e357fccd-a995-4576-b01f-234630154e96}'
classes='HKLM\Software\Classes'
approved='Software\Microsoft\Windows\CurrentVersion\Shell Extensions\Approved'
failures=0
fail() {
  echo "thumbnail test: $*" >&2
  failures=$((failures + 1))
}
host() {
  wine_program "$host" "$@" || fail "thumbnail_host $*"
}
# The registry under KEY, as text (none where it is not there).
exported() {
  wine reg export "$1" "$2.reg" >/dev/null 2>&1 || : >"$2.reg"
}
value_of() { # KEY: its default value, or nothing
  wine reg query "$1" /ve 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p'
}

# Nothing of an earlier run in the prefix.
wine regsvr32 /s /u "$handler" || true
wine regsvr32 /s /u /n /i:user "$handler" || true
wine reg delete "$classes\\.pcd" /f >/dev/null 2>&1 || true

# Another program's association of .pcd (Photo CD images), to be kept,
# under a key that another case of the extension names.
wine reg add "$classes\\.PCD" /ve /d PhotoCD.Image /f >/dev/null
wine reg add "$classes\\.PCD\\OpenWithProgids" /v PhotoCD.Image /d '' /f >/dev/null
exported "$classes\\.pcd" extension-before
exported "$classes\\CLSID\\$ours" class-before
exported "HKLM\\$approved" approved-before

wine regsvr32 /s "$handler" || fail "regsvr32 failed"
[ "$(value_of "$classes\\.pcd\\ShellEx\\$thumbnails")" = "$ours" ] ||
  fail "not registered as .pcd's thumbnail handler"
[ "$(value_of "$classes\\.pcd")" = PhotoCD.Image ] || fail ".pcd's own file type was changed"

# Its pictures, as stichel-png paints them, at the sizes Explorer asks.
g++ -std=c++20 -O2 -pthread "$source_dir/bench/make_designs.cpp" -o make_designs
mkdir realistic
./make_designs realistic 3 realistic 11
for design in "$source_dir"/examples/*.pcd realistic/*.pcd; do
  for size in 256 96 32; do
    "$linux/stichel-png" -s "$size" --transparent -o expected.png "$design"
    host compare "$design" "$size" expected.png
  done
done
# A damaged design is shown as far as it was read, as stichel-png draws it.
"$linux/stichel-png" -s 128 --transparent -o expected.png "$source_dir/fuzz/corpus/cut-stitch" || true
host compare "$source_dir/fuzz/corpus/cut-stitch" 128 expected.png
# No design, an empty file, and one too long to be a design (9 MiB).
host refuse "$source_dir/fuzz/corpus/not-a-design"
: >empty.pcd
host refuse empty.pcd
head -c 9437184 /dev/zero >too-long.pcd
host refuse too-long.pcd
# Whatever the fuzzer's seeds hold, a thumbnail or a refusal.
host any "$source_dir"/fuzz/corpus/*
# The costliest designs: 65,535 long stitches crossing the picture, and
# as many dots each of a color change.
awk 'BEGIN {
  srand(7); print "{\"type\":\"header\",\"version\":1,\"mode\":1}"
  print "{\"type\":\"color\",\"index\":0,\"rgb\":\"#c81428\"}"
  for (i = 0; i < 65535; i++)
    printf "{\"type\":\"stitch\",\"x\":%d,\"y\":%d,\"kind\":%d}\n", int(rand() * 65535), int(rand() * 65535), i % 2 * 2
  print "{\"type\":\"end\"}" }' >crossing.jsonl
awk 'BEGIN {
  srand(8); print "{\"type\":\"header\",\"version\":1,\"mode\":1}"
  print "{\"type\":\"color\",\"index\":0,\"rgb\":\"#c81428\"}"
  for (i = 0; i < 65535; i++)
    printf "{\"type\":\"color_change\",\"color\":0}\n{\"type\":\"stitch\",\"x\":%d,\"y\":%d,\"kind\":0}\n", int(rand() * 65535), int(rand() * 65535)
  print "{\"type\":\"end\"}" }' >dots.jsonl
for costly in crossing dots; do
  "$linux/stichel-pack" -o "$costly.pcd" "$costly.jsonl"
  host time "$costly.pcd" 256 1000
done
# Streams other than a file's: read three bytes at a time, the same
# picture; failing halfway, or without end, refused; each within a second.
"$linux/stichel-png" -s 256 --transparent -o expected.png crossing.pcd
host streams crossing.pcd 256 expected.png 1000

wine regsvr32 /s /u "$handler" || fail "regsvr32 /u failed"
exported "$classes\\.pcd" extension-after
exported "$classes\\CLSID\\$ours" class-after
cmp -s extension-before.reg extension-after.reg ||
  fail "after regsvr32 /u, .pcd is not as it was: $(diff extension-before.reg extension-after.reg | tr -d '\r' | head -5)"
cmp -s class-before.reg class-after.reg || fail "after regsvr32 /u, the handler's class is still there"
exported "HKLM\\$approved" approved-after
cmp -s approved-before.reg approved-after.reg ||
  fail "after regsvr32 /u, the approved handlers are not as they were"
host absent

# Another program's thumbnail handler stays the handler, before and after.
other='{0d0c0b0a-0908-0706-0504-030201000000}'
wine reg add "$classes\\.pcd\\ShellEx\\$thumbnails" /ve /d "$other" /f >/dev/null
wine regsvr32 /s "$handler" || fail "regsvr32 over another handler failed"
[ "$(value_of "$classes\\.pcd\\ShellEx\\$thumbnails")" = "$other" ] ||
  fail "another program's thumbnail handler was replaced"
wine regsvr32 /s /u "$handler" || fail "regsvr32 /u over another handler failed"
[ "$(value_of "$classes\\.pcd\\ShellEx\\$thumbnails")" = "$other" ] ||
  fail "another program's thumbnail handler was removed"
# Nor does a registration for the user hide the machine's handler, as the
# user's classes, which come first for the user, would.
user='HKCU\Software\Classes'
exported "$user" user-before
exported "HKCU\\$approved" user-approved-before
wine regsvr32 /s /n /i:user "$handler" || fail "regsvr32 /n /i:user over another handler failed"
wine reg query "$user\\.pcd\\ShellEx" >/dev/null 2>&1 &&
  fail "registered for the user over the machine's thumbnail handler of another program"
wine regsvr32 /s /u /n /i:user "$handler" || fail "regsvr32 /u /n /i:user over another handler failed"
wine reg delete "$classes\\.pcd" /f >/dev/null

# For the user alone, and removed again: only the user's keys, each time.
wine regsvr32 /s /n /i:user "$handler" || fail "regsvr32 /n /i:user failed"
[ "$(value_of "$user\\.pcd\\ShellEx\\$thumbnails")" = "$ours" ] ||
  fail "not registered for the user"
wine reg query "$classes\\CLSID\\$ours" >/dev/null 2>&1 && fail "registered for the machine too"
wine regsvr32 /s /u /n /i:user "$handler" || fail "regsvr32 /u /n /i:user failed"
exported "$user" user-after
cmp -s user-before.reg user-after.reg ||
  fail "after regsvr32 /u /n /i:user, the user's classes are not as they were: $(diff user-before.reg user-after.reg | tr -d '\r' | head -5)"
exported "HKCU\\$approved" user-approved-after
cmp -s user-approved-before.reg user-approved-after.reg ||
  fail "after regsvr32 /u /n /i:user, the user's approved handlers are not as they were"

[ "$failures" -eq 0 ] && echo "thumbnail handler: as Explorer asks it, and its registration undone exactly"
[ "$failures" -eq 0 ]
