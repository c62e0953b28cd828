#include "sections.h"

namespace stichel {

void list_color_map(design_file& file, listing_output& out, std::uint16_t color_count) {
  out.put_decimal(color_count);
  out.put(" colors (red green blue):");
  out.end_line();
  for (std::uint32_t index = 0; index < color_count; ++index) {
    const color_map_entry entry =
        decode_color_map_entry(file.read_record<color_map_entry_size>("read color map entry"));
    out.put("color ");
    out.put_decimal(index, 2);
    out.put(": ");
    out.put_decimal(entry.red, 3);
    out.put_char(' ');
    out.put_decimal(entry.green, 3);
    out.put_char(' ');
    out.put_decimal(entry.blue, 3);
    out.end_line();
  }
}

}  // namespace stichel
