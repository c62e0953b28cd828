#include "listing_view.h"

#include "walk.h"

namespace stichel {

std::string_view mode_line(std::uint8_t mode) {
  switch (mode) {
    case 0:
      return "mode: 9mm";
    case 1:
      return "mode: MAXI";
    case 2:
      return "mode: small frame";
    case 3:
      return "mode: large frame";
    default:
      return {};
  }
}

void show_strange_record(listing_output& out, const stitch_record& record) {
  // y_fraction is left out: the dump shows the raw parts of x, but only the
  // whole and top parts of y.
  listing_line(out)
      .text("Strange stitch record: ")
      .hex_byte(record.x_fraction)
      .space()
      .decimal(record.x_whole, 5)
      .space()
      .hex_byte(record.x_top)
      .space()
      .decimal(record.y_whole, 5)
      .space()
      .hex_byte(record.y_top)
      .space()
      .hex_byte(record.kind)
      .end();
}

void list_design(design_file& file, listing_output& out) {
  listing_view view(out);
  walk_design(file, view);
}

}  // namespace stichel
