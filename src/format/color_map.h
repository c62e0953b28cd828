// The color map section of the walk (walk.h).
#pragma once

#include <cstdint>

#include "format/design_file.h"
#include "format/records.h"

namespace stichel {

// Hands the view the count, then each entry as it is read; no table of the
// colors is kept.
template <class View>
void list_color_map(design_file& file, View& view, std::uint16_t color_count) {
  view.color_map(color_count);
  for (std::uint32_t index = 0; index < color_count; ++index) {
    view.color(index, decode_color_map_entry(
                          file.read_record<color_map_entry_size>("read color map entry")));
  }
}

}  // namespace stichel
