#include "pack/pack_lines.h"

#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace stichel::pack {
namespace {

// Each character's value as a hexadecimal digit, or 16 for one that is not.
constexpr auto hex_values = [] {
  struct table {
    std::uint8_t entries[256];
  } result{};
  for (unsigned c = 0; c < 256; ++c) {
    result.entries[c] = c >= '0' && c <= '9'   ? static_cast<std::uint8_t>(c - '0')
                        : c >= 'a' && c <= 'f' ? static_cast<std::uint8_t>(c - 'a' + 10)
                        : c >= 'A' && c <= 'F' ? static_cast<std::uint8_t>(c - 'A' + 10)
                                               : 16;
  }
  return result;
}();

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
  if (!(scaled >= 0 && scaled <= largest_coordinate)) return false;
  in_256ths = static_cast<std::uint32_t>(scaled);
  return true;
}

bool coordinate_in_256ths(double value, std::string_view token, std::uint32_t& in_256ths) {
  // Numbers of more digits than a double holds are read again with strtod,
  // which rounds them correctly: simdjson 3.0 reads some of them wrongly,
  // 0.12345678901234567890123 as 4.8e-05. stichel-json writes at most 14
  // characters, so this costs nothing on a dump's lines.
  constexpr std::size_t longest_read_by_simdjson = 19;
  std::string text;
  if (token.size() > longest_read_by_simdjson) {
    text.assign(token);
    value = std::strtod(text.c_str(), nullptr);
  }
  const double scaled = value * 256;
  if (scaled - std::floor(scaled) == 0.5) {
    // A number that lies on a half only as a double is just above or below
    // it: strtod, rounding up and then down, tells which, exactly.
    text.assign(token);
    const int rounding = std::fegetround();
    std::fesetround(FE_UPWARD);
    const double above = std::strtod(text.c_str(), nullptr);
    std::fesetround(FE_DOWNWARD);
    const double below = std::strtod(text.c_str(), nullptr);
    std::fesetround(rounding);
    if (above != below) value = above > value ? above : below;
  }
  return coordinate_in_256ths(value, in_256ths);
}

bool decode_hex(std::string_view digits, std::vector<std::uint8_t>& bytes) {
  if (digits.size() % 2 != 0) return false;
  bytes.resize(digits.size() / 2);
  return decode_hex(digits, std::span<std::uint8_t>(bytes));
}

bool decode_hex(std::string_view digits, std::span<std::uint8_t> bytes) {
  if (digits.size() != 2 * bytes.size()) return false;
  unsigned invalid = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned high = hex_values.entries[static_cast<unsigned char>(digits[2 * i])];
    const unsigned low = hex_values.entries[static_cast<unsigned char>(digits[2 * i + 1])];
    invalid |= high | low;
    bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  // A digit's value has no bit 16.
  return (invalid & 16) == 0;
}

}  // namespace stichel::pack
