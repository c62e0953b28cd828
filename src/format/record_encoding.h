// The records of a design file encoded into their bytes: the inverse of the
// decoding in records.h, field for field, for the packer. Included from
// records.h, so that both directions of each layout stay in one place.
#pragma once

#include <array>
#include <cstdint>

#include "format/records.h"

namespace stichel {

inline void write_le16(std::uint8_t* bytes, std::uint16_t value) {
  bytes[0] = static_cast<std::uint8_t>(value & 0xff);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

inline std::array<std::uint8_t, design_header_size> encode_design_header(
    const design_header& header) {
  std::array<std::uint8_t, design_header_size> bytes{header.signature, header.mode};
  write_le16(&bytes[2], header.color_count);
  return bytes;
}

inline std::array<std::uint8_t, color_map_entry_size> encode_color_map_entry(
    const color_map_entry& entry) {
  return {entry.blue, entry.green, entry.red, entry.spare};
}

inline std::array<std::uint8_t, stitch_count_size> encode_stitch_count(std::uint16_t count) {
  std::array<std::uint8_t, stitch_count_size> bytes{};
  write_le16(bytes.data(), count);
  return bytes;
}

inline std::array<std::uint8_t, stitch_record_size> encode_stitch_record(
    const stitch_record& record) {
  std::array<std::uint8_t, stitch_record_size> bytes{};
  bytes[0] = record.x_fraction;
  write_le16(&bytes[1], record.x_whole);
  bytes[3] = record.x_top;
  bytes[4] = record.y_fraction;
  write_le16(&bytes[5], record.y_whole);
  bytes[7] = record.y_top;
  bytes[8] = record.kind;
  return bytes;
}

// Sets a coordinate from its value in units of 1/256 (below 2^24).
inline void set_x_in_256ths(stitch_record& record, std::uint32_t in_256ths) {
  record.x_whole = static_cast<std::uint16_t>(in_256ths >> 8);
  record.x_fraction = static_cast<std::uint8_t>(in_256ths & 255);
}

inline void set_y_in_256ths(stitch_record& record, std::uint32_t in_256ths) {
  record.y_whole = static_cast<std::uint16_t>(in_256ths >> 8);
  record.y_fraction = static_cast<std::uint8_t>(in_256ths & 255);
}

}  // namespace stichel
