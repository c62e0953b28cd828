// Two views fed by one walk: every call the walk makes goes to the first
// view and then to the second, so a tool that shows a design two ways reads
// it once.
#pragma once

#include <cstdint>
#include <string_view>

#include "format/walk.h"

namespace stichel {

template <design_view First, design_view Second>
class both_views {
 public:
  both_views(First& first, Second& second) : first_(first), second_(second) {}

  void header(const design_header& header) {
    first_.header(header);
    second_.header(header);
  }
  void color_map(std::uint16_t color_count) {
    first_.color_map(color_count);
    second_.color_map(color_count);
  }
  void color(std::uint32_t index, const color_map_entry& entry) {
    first_.color(index, entry);
    second_.color(index, entry);
  }
  void stitch_list(std::uint16_t stitch_count) {
    first_.stitch_list(stitch_count);
    second_.stitch_list(stitch_count);
  }
  void stitch(const stitch_record& record) {
    first_.stitch(record);
    second_.stitch(record);
  }
  void color_change(const stitch_record& record) {
    first_.color_change(record);
    second_.color_change(record);
  }
  void other_record(const stitch_record& record) {
    first_.other_record(record);
    second_.other_record(record);
  }
  void strange_record(const stitch_record& record) {
    first_.strange_record(record);
    second_.strange_record(record);
  }
  void bmp_name(std::string_view name) {
    first_.bmp_name(name);
    second_.bmp_name(name);
  }
  void remark_start() {
    first_.remark_start();
    second_.remark_start();
  }
  // Each view gets the text until it wants no more; the walk stops reading
  // the text once neither does.
  bool remark_text(std::string_view text) {
    if (first_wants_text_) first_wants_text_ = first_.remark_text(text);
    if (second_wants_text_) second_wants_text_ = second_.remark_text(text);
    return first_wants_text_ || second_wants_text_;
  }
  void remark_end() {
    first_.remark_end();
    second_.remark_end();
  }
  void end(std::uint64_t remark_bytes) {
    first_.end(remark_bytes);
    second_.end(remark_bytes);
  }

 private:
  First& first_;
  Second& second_;
  bool first_wants_text_ = true, second_wants_text_ = true;
};

}  // namespace stichel
