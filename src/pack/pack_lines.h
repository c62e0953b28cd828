// The lines that stichel-pack reads: each a JSON object, read into its
// fields with every value checked for type and range. Which fields a line
// may have, and in what order lines come, is the assembler's concern
// (design_assembler.h).
#pragma once

#include <array>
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

std::string_view type_name(line_type type);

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
bool coordinate_in_256ths(double value, std::uint32_t& in_256ths);
bool coordinate_in_256ths(double value, std::string_view token, std::uint32_t& in_256ths);

// Decodes hexadecimal digits of either case into bytes; false when the
// text holds anything else or an odd number of digits.
bool decode_hex(std::string_view digits, std::vector<std::uint8_t>& bytes);
// The same into exactly as many bytes as `bytes` holds.
bool decode_hex(std::string_view digits, std::span<std::uint8_t> bytes);

}  // namespace stichel::pack
