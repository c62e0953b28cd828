/*
 * Converts field values read from a line, coordinates and hexadecimal text, returning false for
 * those that do not fit, and gives line types their names.
 */
#include "pack_lines.h"

#include <cmath>

namespace stichel::pack {
namespace {

// Either case is taken; -1 marks any other character, so test for it before shifting.
int hex_value(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

}  // namespace

std::string_view type_name(line_type type) {
  switch (type) {
    case line_type::header:
      return "header";
    case line_type::color:
      return "color";
    case line_type::stitch:
      return "stitch";
    case line_type::color_change:
      return "color_change";
    case line_type::other:
      return "other";
    case line_type::bmp_name:
      return "bmp_name";
    case line_type::remark:
      return "remark";
    case line_type::end:
      return "end";
  }
  return "";
}

bool coordinate_in_256ths(double value, std::uint32_t& in_256ths) {
  // Scaling by a power of two is exact, and nearbyint rounds halves to
  // even in the default rounding mode.
  const double scaled = std::nearbyint(value * 256);
  // Written so that NaN fails too, before a cast that would be undefined for it. The test follows
  // rounding: -0.001 scales to -0.256, rounds to -0.0 and passes as 0.
  if (!(scaled >= 0 && scaled <= largest_coordinate)) return false;
  in_256ths = static_cast<std::uint32_t>(scaled);
  return true;
}

bool decode_hex(std::string_view digits, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  if (digits.size() % 2 != 0) return false;
  bytes.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int high = hex_value(digits[i]), low = hex_value(digits[i + 1]);
    // Pairs already decoded stay in `bytes`: "1fzz" fails leaving 0x1f.
    if (high < 0 || low < 0) return false;
    // "a7" gives 10 << 4 | 7, or 167.
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return true;
}

}  // namespace stichel::pack
