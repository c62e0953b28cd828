/*
 * Lists a design as text. The signature is checked before any line is written, so a file of
 * another kind gives the failure message alone.
 */
#include "failure.h"
#include "line.h"
#include "sections.h"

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

void list_design(design_file& file, listing_output& out) {
  const design_header header =
      decode_design_header(file.read_record<design_header_size>("read header"));
  if (header.signature != design_signature) {
    fail(file.path() + " does not appear to be a design file.");
  }
  // A mode above 3 has no text: its line is left out without a message and the listing goes on.
  if (const std::string_view line = mode_line(header.mode); !line.empty()) {
    listing_line(out).text(line).end();
  }
  if (header.color_count != 0) list_color_map(file, out, header.color_count);
  list_stitches(file, out);
  show_trailer(file, out);
}

}  // namespace stichel
