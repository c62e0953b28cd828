// The width of a design's thread, from the design itself: the file names no
// physical unit, but where stitches lie side by side to cover an area (a
// satin fill, rows of fill stitches) they lie about one thread width apart.
//
// For each stitch, the nearest other stitch that runs beside it (nearly
// parallel, within its length, not joined to it) gives a spacing; a stitch
// counts as lying in a dense area when that spacing is at most a third of
// its length. The width is the median of those spacings. A design with too
// few such stitches (running stitches only, a few jumps) has no width of
// its own.
//
// In a satin fill the needle goes from side to side, so each stitch lies
// between the two that are joined to it, and the nearest that is not is
// the next one in the same direction: the stitches' spacing, as it is set
// in the design.
//
// Memory is bounded (a grid of the stitches' middles, a few arrays as
// large as the stitch list, while it runs); time is bounded by looking at a
// sample of at most 1024 stitches, each against the 8 stitches around it
// in the file and at most 64 whose middles are near its own.
#pragma once

#include <bitset>
#include <cstdint>
#include <span>

#include "views/picture_model.h"

namespace stichel {

// The width in 1/256 units, or 0 when the design has no width of its own.
// `stitch_segment` tells, for each point after the first, whether the
// segment that ends at it is a stitch of thread (within a run, not a jump
// to a record of kind 2, not of length 0).
std::int64_t estimate_thread_width(std::span<const picture_point> points,
                                   const std::bitset<picture_model::most_stitches>& stitch_segment);

}  // namespace stichel
