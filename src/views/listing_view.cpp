#include "views/listing_view.h"

#include <cstring>

#include "format/walk.h"

namespace stichel {

void show_strange_record(listing_output& out, const stitch_record& record) {
  // y_fraction is left out: the dump shows the raw parts of x, but only the
  // whole and top parts of y. Every field has a fixed width, so the line is
  // its pattern, copied whole in three blocks, with the fields written into
  // their places from left to right (the blanks that follow five columns
  // fall on the next field): a file can hold millions of these lines.
  static constexpr char pattern[48] = "Strange stitch record: xx xxxxx xx xxxxx xx xx\n";
  static_assert(sizeof pattern <= listing_line::room);
  char* const line = out.reserve(sizeof pattern);
  std::memcpy(line, pattern, sizeof pattern);
  format_hex_byte(line + 23, record.x_fraction);
  format_five_columns(line + 26, record.x_whole);
  format_hex_byte(line + 32, record.x_top);
  format_five_columns(line + 35, record.y_whole);
  format_hex_byte(line + 41, record.y_top);
  format_hex_byte(line + 44, record.kind);
  out.finish_line(line + 46);
}

void list_design(design_file& file, listing_output& out) {
  listing_view view(out);
  walk_design(file, view);
}

}  // namespace stichel
