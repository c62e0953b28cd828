#include <algorithm>

#include "sections.h"

namespace stichel {

void show_strange_record(listing_output& out, const stitch_record& record) {
  // Irregular records can make up most of a file, so the line, which always
  // has the same length, is formatted in one piece.
  static constexpr std::string_view heading = "Strange stitch record:";
  constexpr std::size_t line_length = heading.size() + 3 * 6 + 2 * 6 + 1;
  char* const line = out.reserve(line_length + max_decimal_length);  // room for scratch
  char* next = std::copy(heading.begin(), heading.end(), line);
  // y_fraction is left out: the dump shows the raw parts of x, but only the
  // whole and top parts of y.
  *next++ = ' ';
  next = format_hex_byte(next, record.x_fraction);
  *next++ = ' ';
  next = format_decimal(next, record.x_whole, 5);
  *next++ = ' ';
  next = format_hex_byte(next, record.x_top);
  *next++ = ' ';
  next = format_decimal(next, record.y_whole, 5);
  *next++ = ' ';
  next = format_hex_byte(next, record.y_top);
  *next++ = ' ';
  next = format_hex_byte(next, record.kind);
  out.commit(next);
  out.end_line();
}

void list_stitches(design_file& file, listing_output& out) {
  const std::uint16_t stitch_count =
      decode_stitch_count(file.read_record<stitch_count_size>("read stitch count"));
  out.put_decimal(stitch_count);
  out.put(" stitches");
  out.end_line();
  // The list has no length of its own: it ends with the coordinate record
  // that brings the count to stitch_count, and whatever follows that record
  // belongs to the BMP name.
  for (std::uint16_t coordinates = 0; coordinates < stitch_count;) {
    const stitch_record record =
        decode_stitch_record(file.read_record<stitch_record_size>("read stitch"));
    switch (classify(record)) {
      case record_class::coordinate:
        out.put_coordinate(x_in_256ths(record));
        out.put_char(' ');
        out.put_coordinate(y_in_256ths(record));
        out.put_char(' ');
        out.put_decimal(record.kind);
        out.end_line();
        ++coordinates;
        break;
      case record_class::color_change:
        out.put("color ");
        out.put_decimal(color_number(record));
        out.end_line();
        break;
      case record_class::other_kind:
        break;
    }
    if (is_strange_record(record)) show_strange_record(out, record);
  }
}

}  // namespace stichel
