// The smallest box that holds a design's stitches, for the views that frame
// or report them.
#pragma once

#include <algorithm>
#include <cstdint>

namespace stichel {

struct stitch_extent {
  // In 1/256 units; empty while min_x > max_x.
  std::uint32_t min_x = UINT32_MAX, min_y = UINT32_MAX, max_x = 0, max_y = 0;

  void add(std::uint32_t x, std::uint32_t y) {
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
};

}  // namespace stichel
