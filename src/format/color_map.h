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
  file.read_records<color_map_entry_size>(
      "read color map entry", [&] { return index < color_count; },
      [&](std::span<const std::uint8_t, color_map_entry_size> bytes) {
        view.color(index++, decode_color_map_entry(bytes));
      });
}

}  // namespace stichel
