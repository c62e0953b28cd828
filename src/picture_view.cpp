/*
 * Turns a design's stitches into an SVG document in two phases. While stitches come in, it only
 * stores their points, groups them into runs of one color and widens the extent. The head then
 * fixes the frame from that extent and leaves the description element open, so that the remark can
 * be streamed into it; finishing closes it and draws the background, the runs and the markers.
 * Head and finish each compute the frame anew from the same extent, so no stitch may come between
 * them.
 */
#include "picture_view.h"

#include <algorithm>

#include "line.h"
#include "number_format.h"

namespace stichel {
namespace {

// The design's frame: the extent of the stitches and a margin, in 1/256
// units, and its size in pixels with the longer side 800.
struct frame {
  std::int64_t x, y, width, height;
  std::uint32_t width_px, height_px;
};

constexpr std::uint32_t longer_side_px = 800;
constexpr std::uint32_t empty_picture_px = 64;

frame frame_of(const stitch_extent& extent) {
  const std::int64_t width = extent.max_x - extent.min_x, height = extent.max_y - extent.min_y;
  const std::int64_t longer = std::max(width, height);
  // 5% of the longer side, and at least one unit, so that a line or a
  // single point still has room around it.
  const std::int64_t margin = std::max<std::int64_t>((longer * 5 + 99) / 100, 256);
  // The margin counts on both sides: an extent of 10000 by 5000 has a margin of 500 and a frame of
  // 11000 by 6000. A single point, with width and height 0, still gets 512 by 512, so the division
  // below never meets a zero.
  frame result{.x = extent.min_x - margin,
               .y = extent.min_y - margin,
               .width = width + 2 * margin,
               .height = height + 2 * margin,
               .width_px = longer_side_px,
               .height_px = longer_side_px};
  const std::int64_t longer_framed = longer + 2 * margin;
  // Adding half the divisor rounds to the nearest pixel: a side of 6000 in a frame of 11000 gives
  // (4800000 + 5500) / 11000 = 436.
  const auto scaled = [longer_framed](std::int64_t side) {
    return static_cast<std::uint32_t>(
        std::max<std::int64_t>(1, (side * longer_side_px + longer_framed / 2) / longer_framed));
  };
  if (width >= height) {
    result.height_px = scaled(result.height);
  } else {
    result.width_px = scaled(result.width);
  }
  return result;
}

// Trailing slashes go first, so "designs/rose/" gives "rose". A path of slashes alone comes out as
// "/", not as an empty title.
std::string_view file_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

}  // namespace

picture_view::picture_view(listing_output& out, std::string_view path, y_axis axis)
    : out_(out), path_(path), axis_(axis) {}

void picture_view::stitch(const stitch_record& record) {
  const point p{x_in_256ths(record), y_in_256ths(record)};
  if (runs_of_thread_.stitch()) {
    // A run keeps only the index of its first point, so it is recorded before the count goes up;
    // draw_run() takes its end from the run after it.
    runs_[run_count_++] = {.first_point = point_count_, .color_number = runs_of_thread_.color()};
  }
  points_[point_count_++] = p;
  extent_.add(p.x, p.y);
}

void picture_view::write_head(std::string_view bmp_name) {
  head_written_ = true;
  put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" ");
  // Without a stitch there is no extent to frame, so a fixed box is used. finish() makes the same
  // test, and its background has to match this size.
  if (point_count_ == 0) {
    listing_line(out_)
        .text("width=\"")
        .decimal(empty_picture_px)
        .text("\" height=\"")
        .decimal(empty_picture_px)
        .text("\" viewBox=\"0 0 ")
        .decimal(empty_picture_px)
        .space()
        .decimal(empty_picture_px)
        .text("\">")
        .end();
  } else {
    const frame f = frame_of(extent_);
    listing_line(out_)
        .text("width=\"")
        .decimal(f.width_px)
        .text("\" height=\"")
        .decimal(f.height_px)
        .text("\" viewBox=\"")
        .keep();
    listing_line(out_)
        .exact(f.x)
        .space()
        .exact(f.y)
        .space()
        .exact(f.width)
        .space()
        .exact(f.height)
        .text("\">")
        .end();
  }
  put("<title>");
  // finish_damaged() passes an empty name, and the title then falls back to the design file's own
  // name.
  put(xml_text(bmp_name.empty() ? file_name(path_) : bmp_name));
  put("</title>\n<desc>");
  listing_line(out_)
      .text("stitches: ")
      .decimal(point_count_)
      .text(", color changes: ")
      .decimal64(color_changes_)
      .text(", strange records: ")
      .decimal64(strange_records_)
      .text(", other records: ")
      .decimal64(other_records_)
      .keep();
}

void picture_view::remark_start() { put("\nRemark:\n"); }

bool picture_view::remark_text(std::string_view text) {
  remark_cleaner_.feed(text, [this](std::string_view piece) { put(piece); });
  return true;
}

// Completes the document after a failed read, adding the head if the failure came before it. Once
// finish() has been entered this does nothing, so the ending is not written twice.
void picture_view::finish_damaged() {
  if (!started_ || finished_) return;
  if (!head_written_) write_head({});
  finish();
}

void picture_view::finish() {
  finished_ = true;
  // The remark is ended while the description is still open, since whatever the cleaner gives out
  // here belongs inside it.
  remark_cleaner_.finish([this](std::string_view piece) { put(piece); });
  put("</desc>\n");
  if (point_count_ == 0) {
    listing_line(out_)
        .text("<rect width=\"")
        .decimal(empty_picture_px)
        .text("\" height=\"")
        .decimal(empty_picture_px)
        .text("\" fill=\"#fbfaf5\"/>")
        .end();
    put("</svg>\n");
    out_.deliver();
    return;
  }
  const frame f = frame_of(extent_);
  listing_line(out_)
      .text("<rect x=\"")
      .exact(f.x)
      .text("\" y=\"")
      .exact(f.y)
      .text("\" width=\"")
      .exact(f.width)
      .text("\" height=\"")
      .exact(f.height)
      .keep();
  put("\" fill=\"#fbfaf5\"/>\n"
      "<g fill=\"none\" stroke-width=\"1.5\" stroke-linecap=\"round\" "
      "stroke-linejoin=\"round\"");
  // SVG's y grows downward, so an upward axis is mirrored: with y from 100 to 300 the matrix gives
  // 400 - y, and 100 lands on 300.
  if (axis_ == y_axis::up) {
    // y' = (min_y + max_y) - y turns the frame upside down onto itself.
    listing_line(out_)
        .text(" transform=\"matrix(1 0 0 -1 0 ")
        .exact(std::int64_t{extent_.min_y} + extent_.max_y)
        .text(")\"")
        .keep();
  }
  put(">\n");
  for (std::size_t index = 0; index < run_count_; ++index) draw_run(index);
  // A marker 4 pixels across the longer side, whatever the design's size.
  const std::int64_t radius = std::max(f.width, f.height) / 200;
  // Markers come after all runs so that they lie on top of the threads.
  for (std::size_t index = 0; index < point_count_; ++index) {
    if (!strange_.test(index)) continue;
    listing_line(out_)
        .text("<circle class=\"strange\" vector-effect=\"non-scaling-stroke\" stroke=\"#d01c1c\" ")
        .keep();
    listing_line(out_)
        .text("cx=\"")
        .coordinate(points_[index].x)
        .text("\" cy=\"")
        .coordinate(points_[index].y)
        .text("\" r=\"")
        .exact(radius)
        .text("\"/>")
        .end();
  }
  put("</g>\n</svg>\n");
  out_.deliver();
}

void picture_view::draw_run(std::size_t index) {
  const run& r = runs_[index];
  const std::uint32_t end = index + 1 < run_count_ ? runs_[index + 1].first_point : point_count_;
  listing_line line(out_);
  line.text("<polyline vector-effect=\"non-scaling-stroke\" stroke=\"");
  // A damaged design may end before its palette is read; its runs are then drawn in the substitute
  // color.
  if (r.color_number < colors_read_) {
    const rgb& c = palette_[r.color_number];
    line.hex_color(c.red, c.green, c.blue);
  } else {
    line.text(missing_color);
  }
  line.text("\" points=\"").keep();
  for (std::uint32_t i = r.first_point; i < end; ++i) {
    listing_line(out_)
        .text(i == r.first_point ? "" : " ")
        .coordinate(points_[i].x)
        .text(",")
        .coordinate(points_[i].y)
        .keep();
  }
  // A single stitch is a line of no length, which round caps show as a dot.
  if (end - r.first_point == 1) {
    listing_line(out_)
        .space()
        .coordinate(points_[r.first_point].x)
        .text(",")
        .coordinate(points_[r.first_point].y)
        .keep();
  }
  listing_line(out_).text("\"/>").end();
}

}  // namespace stichel
