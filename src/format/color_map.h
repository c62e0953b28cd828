// The color map section of the walk (walk.h).
#pragma once

#include <cstdint>
#include <span>

#include "format/design_file.h"
#include "format/records.h"

namespace stichel {

// Hands the view the count, then each entry as it is read; no table of the
// colors is kept.
template <class View>
void list_color_map(design_file& file, View& view, std::uint16_t color_count) {
  view.color_map(color_count);
  std::uint32_t index = 0;
  while (index < color_count) {
    // As the stitch list (stitch_list.h): the entries the buffer holds, in
    // one run with the loop's own position.
    const std::span<const std::uint8_t> run =
        file.buffered_records<color_map_entry_size>("read color map entry");
    const std::uint8_t* next = run.data();
    const std::uint8_t* const run_end = next + run.size();
    for (; next != run_end && index < color_count; next += color_map_entry_size, ++index) {
      view.color(index, decode_color_map_entry(
                            std::span<const std::uint8_t, color_map_entry_size>(
                                next, color_map_entry_size)));
    }
    file.take(static_cast<std::size_t>(next - run.data()));
  }
}

}  // namespace stichel
