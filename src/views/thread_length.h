// The length of a segment between two stitches, as the C library's hypot
// gives it, at a fraction of its cost.
//
// The lengths are summed into the figures of every view, so a length must
// be the one that std::hypot gives, to the last bit, where the bytes of
// the output are to stay as they were: std::sqrt of the sum of the squares
// is the length correctly rounded, which hypot is not (it differs in the
// last bit for about one segment in 300). This is hypot's own algorithm
// (GNU libc since 2.35: the square root, corrected by the error of its
// square), for what a design's coordinates can be, 24-bit whole numbers:
// the inputs need no scaling, and the only one on which hypot takes
// another path is a length along an axis. It gives hypot's result for
// every pair of differences below 2^15 and for billions of others (tested
// against GNU libc 2.36). A fused multiply-add would change the
// correction's bits: the build keeps the compiler from making one
// (-ffp-contract=off).
#pragma once

#include <cmath>
#include <cstdint>

namespace stichel {

inline double segment_length(std::int64_t dx, std::int64_t dy) {
  const double x = static_cast<double>(dx < 0 ? -dx : dx);
  const double y = static_cast<double>(dy < 0 ? -dy : dy);
  const double longer = x < y ? y : x, shorter = x < y ? x : y;
  if (shorter == 0) return longer;
  double length = std::sqrt(longer * longer + shorter * shorter);
  double low = 0, high = 0;  // the error of length's square, in two parts
  if (length <= 2.0 * shorter) {
    const double delta = length - shorter;
    low = longer * (2.0 * delta - longer);
    high = (delta - 2.0 * (longer - shorter)) * delta;
  } else {
    const double delta = length - longer;
    low = 2.0 * delta * (longer - 2.0 * shorter);
    high = (4.0 * delta - shorter) * shorter + delta * delta;
  }
  length -= (low + high) / (2.0 * length);
  return length;
}

}  // namespace stichel
