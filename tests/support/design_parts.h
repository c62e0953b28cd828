// Designs built from their colors and their parts, as the picture's tests
// draw them: stitches at exact places in design units, a part after each
// color change.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/test_design.h"
#include "views/picture_model.h"

namespace stichel::testing {

// A stitch at (x, y) in design units, of kind 2 where it says so.
struct placed_stitch {
  double x, y;
  std::uint8_t kind = 0;
};

struct design_part {
  std::uint8_t color;
  std::vector<placed_stitch> stitches;
};

inline test_design design_of(const std::vector<rgb_color>& colors,
                             const std::vector<design_part>& parts) {
  test_design design;
  design.header(1, static_cast<std::uint16_t>(colors.size()));
  for (const rgb_color& c : colors) design.color(c.red, c.green, c.blue);
  std::size_t count = 0;
  for (const design_part& part : parts) count += part.stitches.size();
  design.stitch_count(static_cast<std::uint16_t>(count));
  for (const design_part& part : parts) {
    design.color_change(part.color);
    for (const placed_stitch& s : part.stitches) {
      const auto x = static_cast<std::uint32_t>(std::llround(s.x * 256));
      const auto y = static_cast<std::uint32_t>(std::llround(s.y * 256));
      design.stitch(static_cast<std::uint16_t>(x >> 8), static_cast<std::uint8_t>(x & 255),
                    static_cast<std::uint16_t>(y >> 8), static_cast<std::uint8_t>(y & 255),
                    s.kind);
    }
  }
  design.bmp_name("");
  return design;
}

}  // namespace stichel::testing
