// The lines that stichel-pack reads: each a JSON object, read into its
// fields with every value checked for type and range. Which fields a line
// may have, and in what order lines come, is the assembler's concern
// (design_assembler.h).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace stichel::pack {

enum class line_type { header, color, stitch, color_change, other, bmp_name, remark, end };

enum class field : unsigned {
  type,
  version,
  mode,
  index,
  rgb,
  spare,
  x,
  y,
  kind,
  color,
  x_top,
  y_top,
  bytes,
  name,
  text,
};

inline constexpr std::array<std::string_view, 15> field_names = {
    "type", "version", "mode",  "index", "rgb",   "spare", "x",   "y",
    "kind", "color",   "x_top", "y_top", "bytes", "name",  "text"};

constexpr std::string_view type_name(line_type type) {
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

// A line that cannot be packed: the first error ends the run.
struct line_error {
  std::uint64_t line;  // 0 for the line being read
  std::string message;
};

// One line's fields. Text and bytes are held in the line's own buffers,
// reused from line to line.
struct line_fields {
  line_type type = line_type::end;
  std::uint32_t present = 0;  // a bit for each field given

  std::uint64_t version = 1;
  std::uint64_t index = 0;
  std::uint8_t mode = 0, spare = 0, kind = 0, color = 0, x_top = 0, y_top = 0;
  std::uint32_t x = 0, y = 0;         // in units of 1/256
  std::array<std::uint8_t, 3> rgb{};  // red, green, blue
  std::vector<std::uint8_t> bytes;
  std::string text;  // "name" or "text"

  bool has(field f) const { return (present >> static_cast<unsigned>(f) & 1) != 0; }
};

// The largest coordinate, in units of 1/256: 65535.99609375.
inline constexpr std::uint32_t largest_coordinate = 65535u * 256 + 255;

// A coordinate given as any number, taken to the nearest 1/256 with halves
// to the even neighbour; false when that lies outside 0 to 65535.99609375.
// `token` is the number as written: one too long for the JSON library to
// read exactly is read again, and where `value`, the nearest double, lies
// on a half, the token's own value decides which way it goes.
inline bool coordinate_in_256ths(double value, std::uint32_t& in_256ths) {
  // Scaling by a power of two is exact, and nearbyint rounds halves to
  // even in the default rounding mode.
  const double scaled = std::nearbyint(value * 256);
  if (!(scaled >= 0 && scaled <= largest_coordinate)) return false;
  in_256ths = static_cast<std::uint32_t>(scaled);
  return true;
}

// Numbers of more characters than this are read again with strtod, which
// rounds them correctly: simdjson 3.0 reads some of them wrongly,
// 0.12345678901234567890123 as 4.8e-05. stichel-json writes at most 14
// characters, so this costs nothing on a dump's lines.
inline constexpr std::size_t longest_read_by_simdjson = 19;

// What coordinate_in_256ths does for a long number or one on a half.
bool coordinate_from_token(double value, std::string_view token, std::uint32_t& in_256ths);

[[gnu::always_inline]] inline bool coordinate_in_256ths(double value, std::string_view token,
                                                       std::uint32_t& in_256ths) {
  // Inline, as it is taken for every coordinate of every line; the rest,
  // which copies the token, out of line. A number lies on a half where it
  // is 0.5 from its nearest integer.
  const double scaled = value * 256;
  const double rounded = std::nearbyint(scaled);
  if (token.size() <= longest_read_by_simdjson && std::fabs(scaled - rounded) != 0.5) {
    if (!(rounded >= 0 && rounded <= largest_coordinate)) return false;
    in_256ths = static_cast<std::uint32_t>(rounded);
    return true;
  }
  return coordinate_from_token(value, token, in_256ths);
}

// Decodes hexadecimal digits of either case into bytes; false when the
// text holds anything else or an odd number of digits.
bool decode_hex(std::string_view digits, std::vector<std::uint8_t>& bytes);
// The same into exactly as many bytes as `bytes` holds.
inline bool decode_hex(std::string_view digits, std::span<std::uint8_t> bytes);

// Each character's value as a hexadecimal digit, or 16 for one that is not.
inline constexpr auto hex_values = [] {
  std::array<std::uint8_t, 256> values{};
  for (unsigned c = 0; c < 256; ++c) {
    values[c] = c >= '0' && c <= '9'   ? static_cast<std::uint8_t>(c - '0')
                : c >= 'a' && c <= 'f' ? static_cast<std::uint8_t>(c - 'a' + 10)
                : c >= 'A' && c <= 'F' ? static_cast<std::uint8_t>(c - 'A' + 10)
                                       : 16;
  }
  return values;
}();

[[gnu::always_inline]] inline bool decode_hex(std::string_view digits,
                                              std::span<std::uint8_t> bytes) {
  if (digits.size() != 2 * bytes.size()) return false;
  unsigned invalid = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned high = hex_values[static_cast<unsigned char>(digits[2 * i])];
    const unsigned low = hex_values[static_cast<unsigned char>(digits[2 * i + 1])];
    invalid |= high | low;
    bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  // A digit's value has no bit 16.
  return (invalid & 16) == 0;
}

}  // namespace stichel::pack
