// The records of a design file and their decoding.
//
// A design file is read strictly front to back:
//
//   design_header      4 bytes
//   color_map_entry    4 bytes each, color_count of them
//   stitch_count       2 bytes
//   stitch_record      9 bytes each, up to and including the record that
//                      brings the number of coordinate records to stitch_count
//   bmp_name          13 bytes, NUL-terminated text
//   remark             the rest of the file
//
// Multi-byte integers are little-endian and unsigned. Every field is decoded
// from the bytes one by one, so the host's byte order and padding never
// matter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace stichel {

inline constexpr std::size_t design_header_size = 4;
inline constexpr std::size_t color_map_entry_size = 4;
inline constexpr std::size_t stitch_count_size = 2;
inline constexpr std::size_t stitch_record_size = 9;
inline constexpr std::size_t bmp_name_size = 13;
inline constexpr std::size_t largest_record_size = bmp_name_size;

// Only this exact byte marks a design file (the digit character 2).
inline constexpr std::uint8_t design_signature = 50;

struct design_header {
  std::uint8_t signature;
  std::uint8_t mode;
  std::uint16_t color_count;
};

struct color_map_entry {
  std::uint8_t blue;
  std::uint8_t green;
  std::uint8_t red;
  std::uint8_t spare;  // never interpreted
};

struct stitch_record {
  std::uint8_t x_fraction;  // 1/256 units; the color number of a color change
  std::uint16_t x_whole;
  std::uint8_t x_top;  // 0 in a regular record
  std::uint8_t y_fraction;
  std::uint16_t y_whole;
  std::uint8_t y_top;  // 0 in a regular record
  std::uint8_t kind;
};

enum class record_class { coordinate, color_change, other_kind };

// The name of a header's mode, or empty for a mode without a name.
inline std::string_view mode_name(std::uint8_t mode) {
  switch (mode) {
    case 0:
      return "9mm";
    case 1:
      return "MAXI";
    case 2:
      return "small frame";
    case 3:
      return "large frame";
    default:
      return {};
  }
}

inline std::uint16_t read_le16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline design_header decode_design_header(std::span<const std::uint8_t, design_header_size> bytes) {
  return {.signature = bytes[0], .mode = bytes[1], .color_count = read_le16(&bytes[2])};
}

inline color_map_entry decode_color_map_entry(
    std::span<const std::uint8_t, color_map_entry_size> bytes) {
  return {.blue = bytes[0], .green = bytes[1], .red = bytes[2], .spare = bytes[3]};
}

inline std::uint16_t decode_stitch_count(std::span<const std::uint8_t, stitch_count_size> bytes) {
  return read_le16(bytes.data());
}

inline stitch_record decode_stitch_record(std::span<const std::uint8_t, stitch_record_size> bytes) {
  return {.x_fraction = bytes[0],
          .x_whole = read_le16(&bytes[1]),
          .x_top = bytes[3],
          .y_fraction = bytes[4],
          .y_whole = read_le16(&bytes[5]),
          .y_top = bytes[7],
          .kind = bytes[8]};
}

// Kinds 0 and 2 are stitches and are counted against stitch_count, kind 3 is
// a color change, and every other kind has no meaning.
inline record_class classify(const stitch_record& record) {
  switch (record.kind) {
    case 0:
    case 2:
      return record_class::coordinate;
    case 3:
      return record_class::color_change;
    default:
      return record_class::other_kind;
  }
}

// A strange record is still listed for what its kind says; being strange
// only adds a raw dump of it.
inline bool is_strange_record(const stitch_record& record) {
  return record.x_top != 0 || record.y_top != 0 || classify(record) == record_class::other_kind;
}

// A coordinate in units of 1/256, the exact value of whole + fraction / 256.
inline std::uint32_t x_in_256ths(const stitch_record& record) {
  return (std::uint32_t{record.x_whole} << 8) | record.x_fraction;
}

inline std::uint32_t y_in_256ths(const stitch_record& record) {
  return (std::uint32_t{record.y_whole} << 8) | record.y_fraction;
}

inline std::uint8_t color_number(const stitch_record& record) { return record.x_fraction; }

// The name ends at its first NUL; a field with no NUL holds a name of all
// 13 bytes, and nothing beyond the field belongs to it.
inline std::string_view bmp_name_text(std::span<const std::uint8_t, bmp_name_size> bytes) {
  std::size_t length = 0;
  while (length < bytes.size() && bytes[length] != 0) ++length;
  return {reinterpret_cast<const char*>(bytes.data()), length};
}

}  // namespace stichel

// The encoding of the same layouts, for the packer.
#include "format/record_encoding.h"
