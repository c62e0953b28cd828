// The picture: the view that draws a design as an SVG 1.1 document.
//
// The frame must be known before the first point is written, so the view
// holds the stitches (at most 65535 coordinate records, a fixed array) and
// draws them once the remark's text has ended; the BMP name and the remark
// go into the title and description as they come, before the drawing.
// Nothing else grows with the file: colors past the 256 that a color
// change can name are not kept, and the remark is streamed.
//
// Every length of the drawing (thread widths, dashes, marks) is given in
// design units computed from the frame, so that each renderer draws them
// at the same size in pixels, with no scaling effect to support.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string_view>

#include "text/output.h"
#include "format/records.h"
#include "views/stitch_extent.h"
#include "views/thread_runs.h"
#include "text/utf8_text.h"

namespace stichel {

enum class y_axis { up, down };

struct rgb_color {
  std::uint8_t red, green, blue;
  bool operator==(const rgb_color&) const = default;
};

// The color of the fabric unless one is chosen.
inline constexpr rgb_color default_background = {0xfb, 0xfa, 0xf5};

// How the picture is drawn.
struct picture_options {
  y_axis axis = y_axis::up;
  // Every segment as thread, also those that end at a record of kind 2.
  bool plain = false;
  rgb_color background = default_background;
};

// "#rrggbb" (either case) as a color; nothing for any other text.
std::optional<rgb_color> parse_hex_color(std::string_view text);

class picture_view {
 public:
  static constexpr std::size_t most_stitches = 65535;

  // `path` names the file in the title when the design names no picture.
  picture_view(listing_output& out, std::string_view path, const picture_options& options);

  void header(const design_header&) { started_ = true; }
  void color_map(std::uint16_t) {}
  void color(std::uint32_t index, const color_map_entry& entry) {
    if (index < palette_.size()) {
      palette_[index] = {entry.red, entry.green, entry.blue};
      colors_read_ = index + 1;
    }
  }
  void stitch_list(std::uint16_t) {}
  void stitch(const stitch_record& record);
  void color_change(const stitch_record& record) {
    ++color_changes_;
    runs_of_thread_.color_change(color_number(record));
  }
  void other_record(const stitch_record&) { ++other_records_; }
  void strange_record(const stitch_record& record) {
    ++strange_records_;
    if (classify(record) == record_class::coordinate) strange_.set(point_count_ - 1);
  }
  void bmp_name(std::string_view name) { write_head(name); }
  void remark_start();
  bool remark_text(std::string_view text);
  // The picture is whole here and goes out at once, even if a pipe is still
  // to be drained.
  void remark_end() { finish(); }
  void end(std::uint64_t) {
    if (!finished_) finish();
  }

  // After a failed read: the picture of what was read, if the file was a
  // design at all.
  void finish_damaged();

  // Whether the file was accepted as a design, so that there is a picture.
  bool started() const { return started_; }

 private:
  struct point {
    std::uint32_t x, y;  // in 1/256 units
  };
  struct run {
    std::uint32_t first_point;
    std::uint8_t color_number;
  };
  struct pen;

  void write_head(std::string_view bmp_name);
  void finish();
  void draw_run(std::size_t index, const pen& lengths);
  // The run's points from `first` to before `end`, in one color: as thread,
  // or as the outline under it.
  void draw_pieces(std::uint32_t first, std::uint32_t end, std::string_view color,
                   const pen& lengths, bool outline);
  void draw_strange_marks(const pen& lengths);
  // Whether the segment that ends at point `index` is drawn apart.
  bool kind_2_segment(std::uint32_t index) const { return !options_.plain && kind_2_.test(index); }
  void put(std::string_view text) { out_.put_text(text); }

  listing_output& out_;
  std::string_view path_;
  picture_options options_;
  bool started_ = false, head_written_ = false, finished_ = false;

  std::array<rgb_color, 256> palette_{};
  std::uint32_t colors_read_ = 0;

  std::array<point, most_stitches> points_;
  std::array<run, most_stitches> runs_;
  std::bitset<most_stitches> strange_, kind_2_;
  std::uint32_t point_count_ = 0, run_count_ = 0;
  thread_runs runs_of_thread_;
  stitch_extent extent_;

  std::uint64_t color_changes_ = 0, other_records_ = 0, strange_records_ = 0;
  xml_text_cleaner remark_cleaner_;
};

// The color a run is drawn in where the map has no entry for its number.
inline constexpr rgb_color missing_color = {0x80, 0x80, 0x80};

}  // namespace stichel
