// The colors of a painted image as at most 256 entries, for a PNG of one
// byte a pixel: a picture of a few threads on a fabric is mostly a few
// colors, and its blends at the threads' edges, so a third of the bytes
// show it all but for edges a shade off.
//
// An image of 256 colors or fewer keeps them all, exactly. Otherwise the
// entries are the most frequent color of each region of colors (boxes of
// 3 bits a channel), the regions of most pixels first, then the most
// frequent colors left, so that the fabric and every thread, a small one
// too, keep their colors exactly; every other color is shown by the entry
// nearest to it. The same image always gives the same palette.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace stichel {

class color_palette {
 public:
  static constexpr std::size_t most_entries = 256;

  // Colors are 0xRRGGBBAA words. The image is counted row by row, so that
  // no copy of it is kept, then its entries are chosen.
  void count(std::span<const std::uint32_t> pixels);
  void choose();

  // The entries, most frequent first.
  const std::vector<std::uint32_t>& entries() const { return entries_; }
  // Whether any entry is not opaque.
  bool has_alpha() const { return has_alpha_; }

  // The entry that shows `color`.
  std::uint8_t index_of(std::uint32_t color);

 private:
  std::uint8_t find(std::uint32_t color);
  std::uint8_t nearest(std::uint32_t color) const;

  std::unordered_map<std::uint32_t, std::uint32_t> counts_;
  std::vector<std::uint32_t> entries_;
  bool has_alpha_ = false;
  std::unordered_map<std::uint32_t, std::uint8_t> exact_;
  // For a color not among them, by its five high bits of each channel, the
  // entry nearest to the first color seen of those bits: an image of a
  // million colors costs one search of the entries for each such cell at
  // most, and only the cells its colors fall in take memory.
  std::unordered_map<std::uint32_t, std::uint8_t> cells_;
  // The color asked for last and its entry, as pixels come in runs of one
  // color.
  bool asked_ = false;
  std::uint32_t last_color_ = 0;
  std::uint8_t last_index_ = 0;
};

}  // namespace stichel
