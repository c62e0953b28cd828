#include "line.h"
#include "sections.h"

namespace stichel {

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

void list_stitches(design_file& file, listing_output& out) {
  const std::uint16_t stitch_count =
      decode_stitch_count(file.read_record<stitch_count_size>("read stitch count"));
  listing_line(out).decimal(stitch_count).text(" stitches").end();
  // The list has no length of its own: it ends with the coordinate record
  // that brings the count to stitch_count, and whatever follows that record
  // belongs to the BMP name.
  for (std::uint16_t coordinates = 0; coordinates < stitch_count;) {
    const stitch_record record =
        decode_stitch_record(file.read_record<stitch_record_size>("read stitch"));
    switch (classify(record)) {
      case record_class::coordinate:
        listing_line(out)
            .coordinate(x_in_256ths(record))
            .space()
            .coordinate(y_in_256ths(record))
            .space()
            .decimal(record.kind)
            .end();
        ++coordinates;
        break;
      case record_class::color_change:
        listing_line(out).text("color ").decimal(color_number(record)).end();
        break;
      case record_class::other_kind:
        break;
    }
    if (is_strange_record(record)) show_strange_record(out, record);
  }
}

}  // namespace stichel
