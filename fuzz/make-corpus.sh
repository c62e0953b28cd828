#!/bin/sh
# Writes the fuzzer's seed corpus: small designs with every kind of record,
# truncations and remarks.
# Usage: sh fuzz/make-corpus.sh fuzz/corpus
set -e
dir=${1:?usage: make-corpus.sh DIR}
mkdir -p "$dir"

header()  { printf '\062'"$1"; }           # signature 50, then mode and color_count
nul13()   { printf '\000\000\000\000\000\000\000\000\000\000\000\000\000'; }

# Empty designs, with and without a remark.
{ header '\001\000\000'; printf '\000\000'; nul13; } > "$dir/empty"
{ header '\002\000\000'; printf '\000\000'; nul13; printf 'a remark\nof two lines'; } > "$dir/remark"
{ header '\003\000\000'; printf '\000\000'; printf 'NAME.BMP\000\000\000\000\000'; printf 'x\000y'; } > "$dir/bmp-and-nul"
{ header '\004\000\000'; printf '\000\000'; printf 'THIRTEENCHARS'; } > "$dir/bmp-no-nul"

# Two colors; records of kind 0, 2, 3, 1 and 200, and top bytes set.
{
  header '\000\002\000'
  printf '\001\002\003\004\377\200\000\177'
  printf '\003\000'                                # stitch_count 3
  printf '\005\000\000\000\000\000\000\000\003'    # color change 5
  printf '\200\012\000\000\100\024\000\000\000'    # 10.5 20.25 kind 0
  printf '\001\000\000\000\000\000\000\000\001'    # kind 1
  printf '\377\377\377\001\377\377\377\002\002'    # kind 2, both top bytes set
  printf '\014\007\000\000\143\054\001\000\310'    # kind 200
  printf '\000\000\000\000\000\000\000\377\003'    # color change 0, y_top set
  printf '\040\350\003\000\300\020\047\000\000'    # 1000.125 10000.75
  printf 'ROSE.BMP\000\000\000\000\000'
  printf 'Hi'
} > "$dir/kinds"

# A record after the last stitch, which is read as the BMP name.
{ header '\001\000\000'; printf '\001\000'; printf '\000\001\000\000\000\002\000\000\000'
  printf 'P\000\000\000\000\000\000\000\003ABCD'; printf 'rest'; } > "$dir/record-as-bmp"

# Truncations inside each kind of record.
{ header '\001\000'; } > "$dir/cut-header"
{ header '\001\001\000'; printf '\001\002'; } > "$dir/cut-color"
{ header '\001\000\000'; printf '\002'; } > "$dir/cut-count"
{ header '\001\000\000'; printf '\002\000\200\012\000\000\100\024\000\000\000\001\002'; } > "$dir/cut-stitch"
{ header '\001\000\000'; printf '\000\000BMP'; } > "$dir/cut-bmp"

# Not a design file.
printf '\262\001\000\000\000\000' > "$dir/not-a-design"
