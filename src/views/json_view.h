// The JSON dump: the view that writes a design as JSON Lines, one line per
// element of the file in file order, with every byte that the format gives
// no meaning kept, so that stichel-pack can make the file again.
//
// Its memory is fixed: one record's bytes, the BMP name's and a piece of
// the remark of at most remark_piece_size bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "format/design_file.h"
#include "text/line.h"
#include "text/output.h"
#include "format/records.h"

namespace stichel {

// The whole dump of a design file.
void dump_design(design_file& file, listing_output& out);

class json_view {
 public:
  // No remark line holds more than this many bytes of the file.
  static constexpr std::size_t remark_piece_size = 64 * 1024;

  explicit json_view(listing_output& out) : out_(out) {}

  void header(const design_header& header) {
    listing_line(out_)
        .text(R"({"type":"header","version":1,"mode":)")
        .decimal(header.mode)
        .text("}")
        .end();
  }
  void color_map(std::uint16_t) {}
  void color(std::uint32_t index, const color_map_entry& entry) {
    listing_line line(out_);
    line.text(R"({"type":"color","index":)")
        .decimal(index)
        .text(R"(,"rgb":")")
        .hex_color(entry.red, entry.green, entry.blue)
        .text("\"");
    if (entry.spare != 0) line.text(R"(,"spare":)").decimal(entry.spare);
    line.text("}").end();
  }
  void stitch_list(std::uint16_t) {}

  void record_bytes(std::span<const std::uint8_t, stitch_record_size> bytes) {
    std::copy(bytes.begin(), bytes.end(), record_.begin());
  }
  void stitch(const stitch_record& record) {
    listing_line line(out_);
    line.text(R"({"type":"stitch","x":)")
        .exact_coordinate(x_in_256ths(record))
        .text(R"(,"y":)")
        .exact_coordinate(y_in_256ths(record))
        .text(R"(,"kind":)")
        .decimal(record.kind);
    put_tops(line, record);
    line.text("}").end();
  }
  void color_change(const stitch_record& record) {
    listing_line line(out_);
    line.text(R"({"type":"color_change","color":)").decimal(color_number(record));
    put_tops(line, record);
    // The bytes that a color change leaves unused: offsets 1, 2, 4, 5, 6.
    if ((record_[1] | record_[2] | record_[4] | record_[5] | record_[6]) != 0) {
      line.text(R"(,"bytes":)").quoted_hex(record_);
    }
    line.text("}").end();
  }
  void other_record(const stitch_record& record) {
    listing_line(out_)
        .text(R"({"type":"other","kind":)")
        .decimal(record.kind)
        .text(R"(,"bytes":)")
        .quoted_hex(record_)
        .text("}")
        .end();
  }
  void strange_record(const stitch_record&) {}

  void bmp_name_bytes(std::span<const std::uint8_t, bmp_name_size> bytes) {
    std::copy(bytes.begin(), bytes.end(), bmp_name_.begin());
  }
  void bmp_name(std::string_view name);

  void remark_start() {}
  void remark_bytes(std::span<const std::uint8_t> bytes);
  void remark_end() { put_remark_piece(held_); }
  void end(std::uint64_t) {
    listing_line(out_).text(R"({"type":"end"})").end();
    out_.deliver();
  }

 private:
  static void put_tops(listing_line& line, const stitch_record& record) {
    if (record.x_top != 0) line.text(R"(,"x_top":)").decimal(record.x_top);
    if (record.y_top != 0) line.text(R"(,"y_top":)").decimal(record.y_top);
  }
  // Writes the first `length` held bytes of the remark as one line and
  // keeps the rest for the next.
  void put_remark_piece(std::size_t length);

  listing_output& out_;
  std::array<std::uint8_t, stitch_record_size> record_{};
  std::array<std::uint8_t, bmp_name_size> bmp_name_{};
  std::array<std::uint8_t, remark_piece_size> remark_{};
  std::size_t held_ = 0;
};

}  // namespace stichel
