// The stitch list section of the walk (walk.h).
#pragma once

#include <cstdint>
#include <span>

#include "format/design_file.h"
#include "format/records.h"

namespace stichel {

template <class View>
void list_stitches(design_file& file, View& view) {
  const std::uint16_t stitch_count =
      decode_stitch_count(file.read_record<stitch_count_size>("read stitch count"));
  view.stitch_list(stitch_count);
  // The list has no length of its own: it ends with the coordinate record
  // that brings the count to stitch_count, and whatever follows that record
  // belongs to the BMP name.
  std::uint16_t coordinates = 0;
  file.read_records<stitch_record_size>(
      "read stitch", [&] { return coordinates < stitch_count; },
      [&](std::span<const std::uint8_t, stitch_record_size> bytes) {
        // A view that shows every byte of a record takes them before its call.
        if constexpr (requires { view.record_bytes(bytes); }) view.record_bytes(bytes);
        const stitch_record record = decode_stitch_record(bytes);
        switch (classify(record)) {
          case record_class::coordinate:
            view.stitch(record);
            ++coordinates;
            break;
          case record_class::color_change:
            view.color_change(record);
            break;
          case record_class::other_kind:
            view.other_record(record);
            break;
        }
        if (is_strange_record(record)) view.strange_record(record);
      });
}

}  // namespace stichel
