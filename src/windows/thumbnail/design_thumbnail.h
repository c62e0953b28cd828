// A design's thumbnail: its picture painted by stichel-png's painter, in
// the default look, on a transparent background, as 32-bit BGRA pixels
// with alpha (not premultiplied), rows from the top, for the Windows
// thumbnail handler.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace stichel::windows {

struct thumbnail_pixels {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bgra;
};

// The largest file taken for a design, well above the largest design
// (65,535 stitches with their color map, names and remark): a stream that
// is longer is no design, and is not read to its end.
constexpr std::uint64_t most_design_bytes = 8u << 20;

// Paints the design of `bytes` with its longer side `size` pixels (16 to
// 4096): true once painted, as far as it could be read where it is
// damaged; false, and nothing painted, where it is no design, its header
// cannot be read, or memory runs out.
bool paint_thumbnail(std::span<const std::uint8_t> bytes, std::uint32_t size,
                     thumbnail_pixels& pixels);

}  // namespace stichel::windows
