/*
 * Lists the color map section: a line with the count, then a line for each entry, written before
 * the next entry is read.
 */
#include "line.h"
#include "sections.h"

namespace stichel {

void list_color_map(design_file& file, listing_output& out, std::uint16_t color_count) {
  listing_line(out).decimal(color_count).text(" colors (red green blue):").end();
  for (std::uint32_t index = 0; index < color_count; ++index) {
    // The record is a view into the reader's buffer, so it is decoded at once.
    const color_map_entry entry =
        decode_color_map_entry(file.read_record<color_map_entry_size>("read color map entry"));
    listing_line(out)
        .text("color ")
        .decimal(index, 2)
        .text(": ")
        .decimal_byte(entry.red)
        .space()
        .decimal_byte(entry.green)
        .space()
        .decimal_byte(entry.blue)
        .end();
  }
}

}  // namespace stichel
