/*
 * Turns the calls made for one design's records into counts, lengths, an extent and totals per
 * color, then prints them as a line of text or a JSON object. Each stitch is charged to the color
 * that runs_ holds, so stitches and color changes must arrive in file order. The write methods
 * only read what was gathered, and reset() clears it before the next design.
 */
#include "views/summary_view.h"

#include <algorithm>
#include <string>

#include "text/json_text.h"
#include "text/line.h"
#include "text/number_format.h"
#include "text/utf8_text.h"

namespace stichel {
namespace {

// A length in design units, to three places without trailing zeros.
void put_length(listing_output& out, double in_256ths) {
  char room[fixed_room];
  std::string_view digits = format_fixed(room, in_256ths / 256, 3);
  while (digits.back() == '0') digits.remove_suffix(1);
  // The zeros stop at the point, so those of the whole part stay: 2560 gives 10.000, then 10,
  // while 384 gives 1.5.
  if (digits.back() == '.') digits.remove_suffix(1);
  out.put_text(digits);
}

}  // namespace

void put_json_string(listing_output& out, std::string_view text) {
  // Written as it is read, taking no memory, so that no lack of it can cut
  // a line short.
  if (is_valid_utf8(text)) {
    put_json_text(out, text);
    return;
  }
  out.put_text("\"");
  utf8_decoder decoder;
  const auto character = [&](std::uint32_t, std::string_view encoded) {
    // An empty encoding stands for an ill-formed part of the text.
    if (encoded.empty()) {
      out.put_text(replacement_character);
    } else {
      put_json_escaped(out, encoded);
    }
  };
  decoder.feed(text, character);
  // Lets the decoder report a sequence that the end of the text cut short, before the closing
  // quote is written.
  decoder.finish(character);
  out.put_text("\"");
}

// The other arrays keep their old contents, since the write methods read them only up to their
// counts. thread_used_ has no initializer in the class, so a default-initialized object needs this
// call before its first stitch too.
void summary_view::reset() {
  mode_ = 0;
  color_count_ = 0;
  colors_read_ = 0;
  stitches_ = color_changes_ = other_records_ = strange_records_ = jumps_ = 0;
  jump_length_ = 0;
  runs_ = thread_runs{};
  thread_ = thread_measure{};
  extent_ = stitch_extent{};
  thread_used_.fill(false);
  thread_count_ = 0;
  bmp_name_length_ = remark_length_ = 0;
  remark_bytes_ = 0;
}

void summary_view::stitch(const stitch_record& record) {
  extent_.add(x_in_256ths(record), y_in_256ths(record));
  ++stitches_;
  const std::uint8_t color = runs_.color();
  // The first stitch in a color clears totals left by an earlier design. As each of the 256 color
  // numbers passes here once, thread_count_ cannot run past thread_order_.
  if (!thread_used_[color]) {
    thread_used_[color] = true;
    threads_[color] = {};
    thread_order_[thread_count_++] = color;
  }
  thread& t = threads_[color];
  // Stitches that end a jump count here too, though their length does not.
  ++t.stitches;
  // runs_.stitch() opens the run as it answers, so it must be called exactly once per stitch:
  // after a second call, a run's first stitch would be measured from the run before.
  const thread_measure::segment segment = thread_.stitch(record, runs_.stitch());
  if (segment.jump) {
    if (segment.begins_jump) ++jumps_;
    jump_length_ += segment.length;
  } else {
    t.length += segment.length;
  }
}

void summary_view::bmp_name(std::string_view name) {
  bmp_name_length_ = std::min(name.size(), sizeof bmp_name_);
  std::copy_n(name.data(), bmp_name_length_, bmp_name_);
}

// Returns whether room is left. With 4000 bytes kept, a piece of 200 adds 96 and returns false; a
// later piece would add nothing.
bool summary_view::remark_text(std::string_view text) {
  const std::size_t length = std::min(text.size(), remark_kept - remark_length_);
  std::copy_n(text.data(), length, remark_ + remark_length_);
  remark_length_ += length;
  return remark_length_ < remark_kept;
}

void summary_view::write_text(listing_output& out, std::string_view path) const {
  out.put_text(path);
  const std::string_view name = mode_name(mode_);
  if (name.empty()) {
    listing_line(out).text(": mode ").decimal(mode_).keep();
  } else {
    out.put_text(": ");
    out.put_text(name);
  }
  listing_line(out)
      .text(", ")
      .decimal(color_count_)
      .text(color_count_ == 1 ? " color, " : " colors, ")
      .decimal64(stitches_)
      .text(stitches_ == 1 ? " stitch, " : " stitches, ")
      .decimal64(color_changes_)
      .text(color_changes_ == 1 ? " color change, " : " color changes, ")
      .decimal64(strange_records_)
      .text(strange_records_ == 1 ? " strange record, " : " strange records, ")
      .decimal64(jumps_)
      .text(jumps_ == 1 ? " jump" : " jumps")
      .keep();
  if (jumps_ != 0) {
    out.put_text(" (");
    put_length(out, jump_length_);
    out.put_text(jumps_ == 1 ? " long)" : " long in all)");
  }
  out.put_text(", extent");
  // Without stitches the extent still holds its starting values, which are no coordinates to
  // print.
  if (stitches_ == 0) {
    listing_line(out).text(" none").end();
    return;
  }
  listing_line(out)
      .space()
      .coordinate(extent_.min_x)
      .text(",")
      .coordinate(extent_.min_y)
      .text(" to ")
      .coordinate(extent_.max_x)
      .text(",")
      .coordinate(extent_.max_y)
      .end();
}

void summary_view::write_json(listing_output& out, std::string_view path) const {
  out.put_text("{\"path\":");
  put_json_string(out, path);
  listing_line(out).text(",\"mode\":").decimal(mode_).text(",\"mode_name\":").keep();
  const std::string_view name = mode_name(mode_);
  if (name.empty()) {
    out.put_text("null");
  } else {
    put_json_string(out, name);
  }
  listing_line(out).text(",\"color_count\":").decimal(color_count_).text(",\"colors\":[").keep();
  // Runs to colors_read_, not color_count_, because the header can promise more entries than were
  // read.
  for (std::uint32_t index = 0; index < colors_read_; ++index) {
    const rgb& c = colors_[index];
    listing_line(out)
        .text(index == 0 ? "\"" : ",\"")
        .hex_color(c.red, c.green, c.blue)
        .text("\"")
        .keep();
  }
  listing_line(out)
      .text("],\"stitches\":")
      .decimal64(stitches_)
      .text(",\"color_changes\":")
      .decimal64(color_changes_)
      .keep();
  listing_line(out)
      .text(",\"other_records\":")
      .decimal64(other_records_)
      .text(",\"strange_records\":")
      .decimal64(strange_records_)
      .text(",\"extent\":")
      .keep();
  if (stitches_ == 0) {
    out.put_text("null");
  } else {
    listing_line(out)
        .text("{\"min_x\":")
        .exact(extent_.min_x)
        .text(",\"min_y\":")
        .exact(extent_.min_y)
        .text(",\"max_x\":")
        .exact(extent_.max_x)
        .text(",\"max_y\":")
        .exact(extent_.max_y)
        .text("}")
        .keep();
  }
  out.put_text(",\"threads\":[");
  for (std::uint32_t i = 0; i < thread_count_; ++i) {
    const std::uint8_t color = thread_order_[i];
    const thread& t = threads_[color];
    listing_line(out).text(i == 0 ? "{\"color\":" : ",{\"color\":").decimal(color).text(",\"rgb\":").keep();
    // A color change can name a number beyond the map; its thread is still listed, with a null
    // color.
    if (color < colors_read_) {
      const rgb& c = colors_[color];
      listing_line(out).text("\"").hex_color(c.red, c.green, c.blue).text("\"").keep();
    } else {
      out.put_text("null");
    }
    listing_line(out).text(",\"stitches\":").decimal64(t.stitches).text(",\"length\":").keep();
    put_length(out, t.length);
    out.put_text("}");
  }
  listing_line(out).text("],\"jumps\":").decimal64(jumps_).text(",\"jump_length\":").keep();
  put_length(out, jump_length_);
  out.put_text(",\"bmp_name\":");
  if (bmp_name_length_ == 0) {
    out.put_text("null");
  } else {
    put_json_string(out, {bmp_name_, bmp_name_length_});
  }
  listing_line(out).text(",\"remark_bytes\":").decimal64(remark_bytes_).text(",\"remark\":").keep();
  // The cut at remark_kept can fall inside a character, whose remaining bytes put_json_string then
  // replaces. remark_bytes_ comes from end() and is not reduced by the cut.
  put_json_string(out, {remark_, remark_length_});
  listing_line(out).text("}").end();
}

}  // namespace stichel
