/*
 * Names a design's script and streams its single assignment.
 */
#include "gallery/design_script.h"

#include "text/base64_text.h"

namespace stichel::gallery {

// why_kept must recognise this suffix, or the next run refuses the gallery.
std::string design_script_name(std::uint32_t number) {
  return std::to_string(number) + "-design.js";
}

// Base64 holds no quote or backslash, so nothing is escaped.
void write_design_script(listing_output& out, std::span<const std::uint8_t> bytes) {
  out.put_text("var stichelDesign = \"");
  put_base64(out, bytes);
  out.put_text("\";\n");
}

}  // namespace stichel::gallery
