#include "views/listing_view.h"

#include "format/walk.h"

namespace stichel {

void show_strange_record(listing_output& out, const stitch_record& record) {
  // y_fraction is left out: the dump shows the raw parts of x, but only the
  // whole and top parts of y.
  sized_line(out)
      .text("Strange stitch record: ")
      .hex_byte(record.x_fraction)
      .space()
      .decimal16(record.x_whole)
      .space()
      .hex_byte(record.x_top)
      .space()
      .decimal16(record.y_whole)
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
