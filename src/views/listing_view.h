// The text listing: the view that writes every line of a design's listing.
#pragma once

#include <cstdint>
#include <string_view>

#include "format/design_file.h"
#include "text/line.h"
#include "text/output.h"
#include "format/records.h"

namespace stichel {

// The whole listing of a design file.
void list_design(design_file& file, listing_output& out);

// The raw dump of a strange record.
void show_strange_record(listing_output& out, const stitch_record& record);

class listing_view {
 public:
  explicit listing_view(listing_output& out) : out_(out) {}

  void header(const design_header& header) {
    if (const std::string_view name = mode_name(header.mode); !name.empty()) {
      listing_line(out_).text("mode: ").text(name).end();
    }
  }

  void color_map(std::uint16_t color_count) {
    listing_line(out_).decimal(color_count).text(" colors (red green blue):").end();
  }

  void color(std::uint32_t index, const color_map_entry& entry) {
    sized_line(out_)
        .text("color ")
        .decimal16<2>(static_cast<std::uint16_t>(index))  // below the map's 16-bit count
        .text(": ")
        .decimal_byte(entry.red)
        .space()
        .decimal_byte(entry.green)
        .space()
        .decimal_byte(entry.blue)
        .end();
  }

  void stitch_list(std::uint16_t stitch_count) {
    listing_line(out_).decimal(stitch_count).text(" stitches").end();
  }

  void stitch(const stitch_record& record) {
    sized_line(out_)
        .coordinate(x_in_256ths(record))
        .space()
        .coordinate(y_in_256ths(record))
        .space()
        .digit(record.kind)  // 0 or 2
        .end();
  }

  void color_change(const stitch_record& record) {
    sized_line(out_).text("color ").decimal(color_number(record)).end();
  }

  void other_record(const stitch_record&) {}

  void strange_record(const stitch_record& record) { show_strange_record(out_, record); }

  void bmp_name(std::string_view name) {
    if (!name.empty()) listing_line(out_).text("BMP: ").text(name).end();
  }

  void remark_start() { listing_line(out_).text("Remark:").end(); }

  // A long piece is written from the read buffer, after its NUL scan: what
  // the listing shows is what was read, never a reference to the file.
  bool remark_text(std::string_view text) {
    out_.put_text(text);
    return true;
  }

  // The listing is complete here, even if a pipe is still to be drained.
  void remark_end() {
    listing_line(out_).end();
    out_.deliver();
  }

  void end(std::uint64_t) { out_.deliver(); }

 private:
  listing_output& out_;
};

}  // namespace stichel
