// A view that takes everything the walk hands over and does nothing with
// it, for a view that wants only a few of the walk's calls to derive from
// and name those alone.
#pragma once

#include <cstdint>
#include <string_view>

#include "format/records.h"

namespace stichel {

struct ignoring_view {
  void header(const design_header&) {}
  void color_map(std::uint16_t) {}
  void color(std::uint32_t, const color_map_entry&) {}
  void stitch_list(std::uint16_t) {}
  void stitch(const stitch_record&) {}
  void color_change(const stitch_record&) {}
  void other_record(const stitch_record&) {}
  void strange_record(const stitch_record&) {}
  void bmp_name(std::string_view) {}
  void remark_start() {}
  // No more of the remark is read for this view.
  bool remark_text(std::string_view) { return false; }
  void remark_end() {}
  void end(std::uint64_t) {}
};

}  // namespace stichel
