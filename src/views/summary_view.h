// The summary: the view that counts and measures a design, for a line of
// text or a JSON object per design.
//
// Its memory is fixed: the color map (at most 65535 entries of 3 bytes),
// one thread entry per color number (at most 256), the BMP name and the
// first 4096 bytes of the remark's text.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "text/output.h"
#include "format/records.h"
#include "views/stitch_extent.h"
#include "views/thread_runs.h"

namespace stichel {

class summary_view {
 public:
  static constexpr std::size_t remark_kept = 4096;

  // Forgets the last design, for the next file.
  void reset();

  void header(const design_header& header) {
    mode_ = header.mode;
    color_count_ = header.color_count;
  }
  void color_map(std::uint16_t) {}
  void color(std::uint32_t index, const color_map_entry& entry) {
    colors_[index] = {entry.red, entry.green, entry.blue};
    colors_read_ = index + 1;
  }
  void stitch_list(std::uint16_t) {}
  void stitch(const stitch_record& record);
  void color_change(const stitch_record& record) {
    ++color_changes_;
    runs_.color_change(color_number(record));
  }
  void other_record(const stitch_record&) { ++other_records_; }
  void strange_record(const stitch_record&) { ++strange_records_; }
  void bmp_name(std::string_view name);
  void remark_start() {}
  bool remark_text(std::string_view text);
  void remark_end() {}
  void end(std::uint64_t remark_bytes) { remark_bytes_ = remark_bytes; }

  // One line: the path, then mode, colors, stitches, color changes, strange
  // records, jumps and extent.
  void write_text(listing_output& out, std::string_view path) const;
  // One JSON object on one line.
  void write_json(listing_output& out, std::string_view path) const;

  // What was read, for a tool that shows a summary in a form of its own.
  struct shown_color {
    std::uint8_t red, green, blue;
  };
  struct thread_use {
    std::uint8_t color_number;
    std::uint64_t stitches;
    double length;  // in 1/256 units
  };
  std::uint8_t mode() const { return mode_; }
  std::uint16_t color_count() const { return color_count_; }
  std::uint64_t stitches() const { return stitches_; }
  std::uint64_t color_changes() const { return color_changes_; }
  std::uint64_t other_records() const { return other_records_; }
  std::uint64_t strange_records() const { return strange_records_; }
  // The jumps, each a run of segments to stitches of kind 2
  // (thread_measure), left out of the threads' lengths.
  std::uint64_t jumps() const { return jumps_; }
  double jump_length() const { return jump_length_; }  // in 1/256 units
  const stitch_extent& extent() const { return extent_; }
  // Whether the map read has an entry for `color_number`, and its color.
  bool has_color(std::uint32_t color_number) const { return color_number < colors_read_; }
  // The entries of the map read, fewer than color_count() in a file cut
  // in its map.
  std::uint32_t colors_read() const { return colors_read_; }
  shown_color color_of(std::uint32_t color_number) const {
    const rgb& c = colors_[color_number];
    return {c.red, c.green, c.blue};
  }
  // The threads in the order of first use.
  std::uint32_t thread_count() const { return thread_count_; }
  thread_use thread_at(std::uint32_t position) const {
    const std::uint8_t color = thread_order_[position];
    return {color, threads_[color].stitches, threads_[color].length};
  }
  std::string_view kept_bmp_name() const { return {bmp_name_, bmp_name_length_}; }
  // The remark's text up to its first NUL, at most remark_kept bytes of it.
  std::string_view kept_remark() const { return {remark_, remark_length_}; }
  std::uint64_t remark_bytes() const { return remark_bytes_; }

 private:
  struct rgb {
    std::uint8_t red, green, blue;
  };
  struct thread {
    std::uint64_t stitches;
    double length;  // in 1/256 units
  };

  std::uint8_t mode_ = 0;
  std::uint16_t color_count_ = 0;
  std::array<rgb, 65535> colors_;
  std::uint32_t colors_read_ = 0;

  std::uint64_t stitches_ = 0, color_changes_ = 0, other_records_ = 0, strange_records_ = 0;
  std::uint64_t jumps_ = 0;
  double jump_length_ = 0;
  stitch_extent extent_;
  thread_runs runs_;
  thread_measure thread_;
  std::array<thread, 256> threads_;
  std::array<std::uint8_t, 256> thread_order_;  // color numbers in order of first use
  std::array<bool, 256> thread_used_;
  std::uint32_t thread_count_ = 0;

  char bmp_name_[bmp_name_size];
  std::size_t bmp_name_length_ = 0;
  char remark_[remark_kept];
  std::size_t remark_length_ = 0;
  std::uint64_t remark_bytes_ = 0;
};

// Writes `text` as a JSON string: quoted, escaped, and with bytes that are
// not valid UTF-8 replaced by U+FFFD, one for each maximal ill-formed part
// (utf8_text.h).
void put_json_string(listing_output& out, std::string_view text);

}  // namespace stichel
