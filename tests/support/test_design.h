// Builds design files byte by byte, so that a test shows the bytes it feeds
// the listing. Each call appends one record, encoded here field by field
// independently of the decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/records.h"

namespace stichel::testing {

class test_design {
 public:
  // design_header: signature, mode, color_count (little-endian).
  test_design& header(std::uint8_t mode, std::uint16_t color_count,
                      std::uint8_t signature = design_signature) {
    return start_record().byte(signature).byte(mode).le16(color_count);
  }

  // color_map_entry, stored blue, green, red, spare.
  test_design& color(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                     std::uint8_t spare = 0) {
    return start_record().byte(blue).byte(green).byte(red).byte(spare);
  }

  test_design& stitch_count(std::uint16_t count) { return start_record().le16(count); }

  // stitch_record: x_fraction, x_whole (le16), x_top, y_fraction,
  // y_whole (le16), y_top, kind.
  test_design& record(const stitch_record& r) {
    return start_record()
        .byte(r.x_fraction)
        .le16(r.x_whole)
        .byte(r.x_top)
        .byte(r.y_fraction)
        .le16(r.y_whole)
        .byte(r.y_top)
        .byte(r.kind);
  }

  // A regular coordinate record of kind 0 or 2.
  test_design& stitch(std::uint16_t x_whole, std::uint8_t x_fraction, std::uint16_t y_whole,
                      std::uint8_t y_fraction, std::uint8_t kind = 0) {
    return record({.x_fraction = x_fraction,
                   .x_whole = x_whole,
                   .x_top = 0,
                   .y_fraction = y_fraction,
                   .y_whole = y_whole,
                   .y_top = 0,
                   .kind = kind});
  }

  // A regular color change: the color number in the x_fraction byte, kind 3.
  test_design& color_change(std::uint8_t color_number) {
    return record({.x_fraction = color_number,
                   .x_whole = 0,
                   .x_top = 0,
                   .y_fraction = 0,
                   .y_whole = 0,
                   .y_top = 0,
                   .kind = 3});
  }

  // bmp_name: the text, then NULs up to 13 bytes.
  test_design& bmp_name(std::string_view name) {
    start_record().raw(name);
    while (bytes_.size() - piece_starts_.back() < bmp_name_size) byte(0);
    return *this;
  }

  // Bytes as they are, such as a remark.
  test_design& raw(std::string_view text) {
    bytes_.append(text);
    return *this;
  }

  const std::string& str() const { return bytes_; }
  std::span<const std::uint8_t> bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()};
  }

  // Where each record appended with its own call begins.
  const std::vector<std::size_t>& record_starts() const { return piece_starts_; }

 private:
  test_design& start_record() {
    piece_starts_.push_back(bytes_.size());
    return *this;
  }
  test_design& byte(std::uint8_t value) {
    bytes_.push_back(static_cast<char>(value));
    return *this;
  }
  test_design& le16(std::uint16_t value) { return byte(value & 0xff).byte(value >> 8); }

  std::string bytes_;
  std::vector<std::size_t> piece_starts_;
};

// A record of a design as the listing shows it: its size, the lines that
// reading it whole adds, and the context of a file that ends inside it.
struct listed_record {
  std::size_t size;
  std::string lines;
  std::string context;
};

struct expected_run {
  std::string listing, message;
  int status;
};

// What listing the design made of `records` and then `remark` gives when
// the file is cut after `length` bytes: the lines of every record read
// whole and the report of the one it ends in, or the remark shortened.
inline expected_run listing_of_cut(const std::vector<listed_record>& records,
                                   std::string_view remark, std::size_t length) {
  expected_run expected{"", "", 0};
  std::size_t end = 0;
  for (const listed_record& record : records) {
    end += record.size;
    if (end > length) {
      expected.message = record.context + ": unexpected end of file";
      expected.status = 1;
      return expected;
    }
    expected.listing += record.lines;
  }
  const std::string_view kept = remark.substr(0, length - end);
  if (!kept.empty()) {
    expected.listing.append("Remark:\n").append(kept.substr(0, kept.find('\0'))).append("\n");
  }
  return expected;
}

}  // namespace stichel::testing
