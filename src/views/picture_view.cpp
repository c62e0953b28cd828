#include "views/picture_view.h"

#include <algorithm>
#include <cmath>

#include "text/line.h"
#include "text/number_format.h"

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
  frame result{.x = extent.min_x - margin,
               .y = extent.min_y - margin,
               .width = width + 2 * margin,
               .height = height + 2 * margin,
               .width_px = longer_side_px,
               .height_px = longer_side_px};
  const std::int64_t longer_framed = longer + 2 * margin;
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

// The lengths of the drawing, in pixels at the picture's size; `tenths`
// of a pixel in the design's 1/256 units, at least one.
std::int64_t pixels(const frame& f, std::int64_t tenths) {
  const std::int64_t longer = std::max(f.width, f.height);
  const std::int64_t per = std::int64_t{longer_side_px} * 10;
  return std::max<std::int64_t>(1, (longer * tenths + per / 2) / per);
}

// The relative luminance of a color, as contrast is measured for the web.
double luminance(rgb_color color) {
  const auto linear = [](std::uint8_t value) {
    const double v = value / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(color.red) + 0.7152 * linear(color.green) + 0.0722 * linear(color.blue);
}

// A thread whose contrast with the fabric is below this ratio (white or
// pale yellow on a light fabric, navy on black) gets an outline.
constexpr double least_contrast = 1.5;

double contrast(rgb_color a, rgb_color b) {
  const double la = luminance(a) + 0.05, lb = luminance(b) + 0.05;
  return std::max(la, lb) / std::min(la, lb);
}

// An outline that stands out from the fabric, and so from a thread that
// does not.
std::string_view outline_color(rgb_color background) {
  return luminance(background) > 0.179 ? "#202020" : "#e0e0e0";
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view file_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

}  // namespace

picture_view::picture_view(listing_output& out, std::string_view path,
                           const picture_options& options)
    : out_(out), path_(path), options_(options) {}

std::optional<rgb_color> parse_hex_color(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::uint8_t channels[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const int high = hex_digit(text[1 + 2 * i]), low = hex_digit(text[2 + 2 * i]);
    if (high < 0 || low < 0) return std::nullopt;
    channels[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return rgb_color{channels[0], channels[1], channels[2]};
}

// Lengths of the drawing in 1/256 units, from the frame.
struct picture_view::pen {
  std::int64_t thread, kind_2, dash, gap, outline_extra, dot, mark, mark_stroke;
};

void picture_view::stitch(const stitch_record& record) {
  const point p{x_in_256ths(record), y_in_256ths(record)};
  if (runs_of_thread_.stitch()) {
    runs_[run_count_++] = {.first_point = point_count_, .color_number = runs_of_thread_.color()};
  }
  kind_2_.set(point_count_, record.kind == 2);
  points_[point_count_++] = p;
  extent_.add(p.x, p.y);
}

void picture_view::write_head(std::string_view bmp_name) {
  head_written_ = true;
  put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" ");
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

void picture_view::finish_damaged() {
  if (!started_ || finished_) return;
  if (!head_written_) write_head({});
  finish();
}

void picture_view::finish() {
  finished_ = true;
  remark_cleaner_.finish([this](std::string_view piece) { put(piece); });
  put("</desc>\n");
  const rgb_color fabric = options_.background;
  if (point_count_ == 0) {
    listing_line(out_)
        .text("<rect width=\"")
        .decimal(empty_picture_px)
        .text("\" height=\"")
        .decimal(empty_picture_px)
        .text("\" fill=\"")
        .hex_color(fabric.red, fabric.green, fabric.blue)
        .text("\"/>")
        .end();
    put("</svg>\n");
    out_.deliver();
    return;
  }
  const frame f = frame_of(extent_);
  // Threads 1.5 pixels wide; records of kind 2 thin and dashed; an outline
  // 1.5 pixels wider than what it outlines; dots 5 pixels across; marks of
  // strange records 8 pixels across.
  const pen lengths{.thread = pixels(f, 15),
                    .kind_2 = pixels(f, 7),
                    .dash = pixels(f, 30),
                    .gap = pixels(f, 40),
                    .outline_extra = pixels(f, 15),
                    .dot = pixels(f, 25),
                    .mark = pixels(f, 40),
                    .mark_stroke = pixels(f, 15)};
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
  listing_line(out_)
      .text("\" fill=\"")
      .hex_color(fabric.red, fabric.green, fabric.blue)
      .text("\"/>")
      .end();
  listing_line(out_)
      .text("<g fill=\"none\" stroke-width=\"")
      .exact(lengths.thread)
      .text("\" stroke-linecap=\"round\" stroke-linejoin=\"round\"")
      .keep();
  if (options_.axis == y_axis::up) {
    // y' = (min_y + max_y) - y turns the frame upside down onto itself.
    listing_line(out_)
        .text(" transform=\"matrix(1 0 0 -1 0 ")
        .exact(std::int64_t{extent_.min_y} + extent_.max_y)
        .text(")\"")
        .keep();
  }
  put(">\n");
  for (std::size_t index = 0; index < run_count_; ++index) draw_run(index, lengths);
  draw_strange_marks(lengths);
  put("</g>\n</svg>\n");
  out_.deliver();
}

void picture_view::draw_run(std::size_t index, const pen& lengths) {
  const run& r = runs_[index];
  const std::uint32_t end = index + 1 < run_count_ ? runs_[index + 1].first_point : point_count_;
  const rgb_color thread = r.color_number < colors_read_ ? palette_[r.color_number] : missing_color;
  char color[8];
  format_hex_color(color, thread.red, thread.green, thread.blue);
  if (contrast(thread, options_.background) < least_contrast) {
    draw_pieces(r.first_point, end, outline_color(options_.background), lengths, true);
  }
  draw_pieces(r.first_point, end, {color, 7}, lengths, false);
}

void picture_view::draw_pieces(std::uint32_t first, std::uint32_t end, std::string_view color,
                               const pen& lengths, bool outline) {
  const std::int64_t extra = outline ? lengths.outline_extra : 0;
  const point& place = points_[first];
  const bool one_place =
      std::all_of(&points_[first], &points_[first] + (end - first),
                  [&place](const point& p) { return p.x == place.x && p.y == place.y; });
  if (one_place) {
    // A single stitch, or stitches all in one place, is a point, shown as a
    // dot: a line of no length is drawn as nothing or a speck.
    listing_line(out_)
        .text(outline ? "<circle class=\"dot outline\" fill=\"" : "<circle class=\"dot\" fill=\"")
        .text(color)
        .text("\" cx=\"")
        .exact_coordinate(place.x)
        .text("\" cy=\"")
        .exact_coordinate(place.y)
        .keep();
    listing_line(out_).text("\" r=\"").exact(lengths.dot + extra / 2).text("\"/>").end();
    return;
  }
  // Each piece is the longest stretch of segments drawn alike.
  for (std::uint32_t start = first; start + 1 < end;) {
    const bool apart = kind_2_segment(start + 1);
    std::uint32_t stop = start + 1;
    while (stop + 1 < end && kind_2_segment(stop + 1) == apart) ++stop;
    // A piece of thread has no class and takes the group's width.
    static constexpr std::string_view classes[2][2] = {
        {"", " class=\"outline\""}, {" class=\"kind-2\"", " class=\"kind-2 outline\""}};
    listing_line line(out_);
    line.text("<polyline").text(classes[apart][outline]).text(" stroke=\"").text(color).text("\"");
    if (apart || outline) {
      line.text(" stroke-width=\"")
          .exact((apart ? lengths.kind_2 : lengths.thread) + extra)
          .text("\"");
    }
    line.keep();
    if (apart) {
      listing_line(out_)
          .text(" stroke-dasharray=\"")
          .exact(lengths.dash)
          .space()
          .exact(lengths.gap)
          .text("\"")
          .keep();
    }
    put(" points=\"");
    for (std::uint32_t i = start; i <= stop; ++i) {
      listing_line(out_)
          .text(i == start ? "" : " ")
          .exact_coordinate(points_[i].x)
          .text(",")
          .exact_coordinate(points_[i].y)
          .keep();
    }
    listing_line(out_).text("\"/>").end();
    start = stop;
  }
}

void picture_view::draw_strange_marks(const pen& lengths) {
  for (std::size_t index = 0; index < point_count_; ++index) {
    if (!strange_.test(index)) continue;
    listing_line(out_)
        .text("<circle class=\"strange\" stroke=\"#d01c1c\" stroke-width=\"")
        .exact(lengths.mark_stroke)
        .text("\" ")
        .keep();
    listing_line(out_)
        .text("cx=\"")
        .exact_coordinate(points_[index].x)
        .text("\" cy=\"")
        .exact_coordinate(points_[index].y)
        .text("\" r=\"")
        .exact(lengths.mark)
        .text("\"/>")
        .end();
  }
}

}  // namespace stichel
