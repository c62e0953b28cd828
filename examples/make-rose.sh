#!/bin/sh
# Writes the sample design rose.pcd to standard output, byte by byte.
# Usage: sh examples/make-rose.sh > examples/rose.pcd
set -e

bytes() { printf "$@"; }

# design_header: signature 50 ('2'), mode 1 (MAXI), color_count 3 (le16)
bytes '\062\001\003\000'
# color map, each entry blue, green, red, spare
bytes '\000\000\377\000'     # color 0: red 255, green 0, blue 0
bytes '\000\200\000\000'     # color 1: red 0, green 128, blue 0
bytes '\300\140\377\000'     # color 2: red 255, green 96, blue 192
# stitch_count 6 (le16): the records of kinds 0 and 2
bytes '\006\000'
# stitch records: x_fraction, x_whole (le16), x_top,
#                 y_fraction, y_whole (le16), y_top, kind
bytes '\000\000\000\000\000\000\000\000\003'   # color change to color 0
bytes '\200\012\000\000\100\024\000\000\002'   # 10.5 20.25, kind 2
bytes '\000\014\000\000\200\026\000\000\000'   # 12 22.5
bytes '\300\016\000\000\000\025\000\000\000'   # 14.75 21
bytes '\001\000\000\000\000\000\000\000\003'   # color change to color 1
bytes '\200\017\000\000\000\022\000\000\000'   # 15.5 18
bytes '\014\007\000\000\000\054\001\000\253'   # kind 171: no meaning, dumped
bytes '\100\020\000\000\300\021\000\000\000'   # 16.25 17.75
bytes '\002\000\000\000\000\000\000\377\003'   # color change to color 2, y_top 255
bytes '\040\144\000\001\125\310\000\000\000'   # 100.125 200.332, x_top 1
# bmp_name: ROSE.BMP and NULs, 13 bytes
bytes 'ROSE.BMP\000\000\000\000\000'
# remark: the rest of the file
bytes 'A rose in three colors.\nSample design of the Stichel sources.'
