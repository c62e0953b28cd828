#include "views/picture_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "text/number_format.h"

namespace stichel {
namespace {

constexpr std::uint32_t longer_side_px = 800;
constexpr std::uint32_t empty_picture_px = 64;

// The design's frame: the extent of the stitches and a margin, in 1/256
// units, and its size in pixels with the longer side 800.
picture_frame frame_of(const stitch_extent& extent, y_axis axis) {
  const std::int64_t width = extent.max_x - extent.min_x, height = extent.max_y - extent.min_y;
  const std::int64_t longer = std::max(width, height);
  // 5% of the longer side, and at least one unit, so that a line or a
  // single point still has room around it.
  const std::int64_t margin = std::max<std::int64_t>((longer * 5 + 99) / 100, 256);
  picture_frame result{.x = extent.min_x - margin,
                       .y = extent.min_y - margin,
                       .width = width + 2 * margin,
                       .height = height + 2 * margin,
                       .width_px = longer_side_px,
                       .height_px = longer_side_px,
                       .y_up = axis == y_axis::up,
                       // y' = (min_y + max_y) - y turns the frame upside
                       // down onto itself.
                       .flip = std::int64_t{extent.min_y} + extent.max_y};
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

// `tenths` of a pixel at the picture's size in the design's 1/256 units,
// at least one.
picture_length pixels(const picture_frame& f, std::int64_t tenths) {
  const std::int64_t longer = std::max(f.width, f.height);
  const std::int64_t per = std::int64_t{longer_side_px} * 10;
  return {.in_256ths = std::max<std::int64_t>(1, (longer * tenths + per / 2) / per)};
}

picture_length sum(const picture_length& a, const picture_length& b) {
  return {.in_256ths = a.in_256ths + b.in_256ths};
}

picture_length half(const picture_length& a) { return {.in_256ths = a.in_256ths / 2}; }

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
rgb_color outline_color(rgb_color background) {
  return luminance(background) > 0.179 ? rgb_color{0x20, 0x20, 0x20} : rgb_color{0xe0, 0xe0, 0xe0};
}

constexpr rgb_color strange_mark_color = {0xd0, 0x1c, 0x1c};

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

char* put_text(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

}  // namespace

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

picture_model::picture_model(picture_painter& painter, std::string_view path,
                             const picture_options& options)
    : painter_(painter), path_(path), options_(options) {}

// Lengths of the drawing, from the frame.
struct picture_model::pen {
  picture_length thread, kind_2, dash, gap, outline_extra, dot, mark, mark_stroke;
};

void picture_model::stitch(const stitch_record& record) {
  const picture_point p{x_in_256ths(record), y_in_256ths(record)};
  if (runs_of_thread_.stitch()) {
    runs_[run_count_++] = {.first_point = point_count_, .color_number = runs_of_thread_.color()};
  }
  kind_2_.set(point_count_, ends_a_jump(record));
  points_[point_count_++] = p;
  extent_.add(p.x, p.y);
}

void picture_model::begin(std::string_view bmp_name) {
  begun_ = true;
  if (point_count_ == 0) {
    constexpr std::int64_t side = std::int64_t{empty_picture_px} * 256;
    frame_ = {.empty = true,
              .width = side,
              .height = side,
              .width_px = empty_picture_px,
              .height_px = empty_picture_px};
  } else {
    frame_ = frame_of(extent_, options_.axis);
  }
  painter_.begin(frame_);
  painter_.title(bmp_name.empty() ? file_name(path_) : bmp_name);
  char counts[160];
  char* next = put_text(counts, "stitches: ");
  next = format_decimal(next, point_count_);
  next = put_text(next, ", color changes: ");
  next = format_decimal64(next, color_changes_);
  next = put_text(next, ", strange records: ");
  next = format_decimal64(next, strange_records_);
  next = put_text(next, ", other records: ");
  next = format_decimal64(next, other_records_);
  painter_.description({counts, static_cast<std::size_t>(next - counts)});
}

void picture_model::finish_damaged() {
  if (!started_ || finished_) return;
  if (!begun_) begin({});
  finish();
}

void picture_model::finish() {
  finished_ = true;
  const picture_frame& f = frame_;
  // Threads 1.5 pixels wide; records of kind 2 thin and dashed; an outline
  // 1.5 pixels wider than what it outlines; dots 5 pixels across; marks of
  // strange records 8 pixels across.
  const pen lengths =
      f.empty ? pen{}
              : pen{.thread = pixels(f, 15),
                    .kind_2 = pixels(f, 7),
                    .dash = pixels(f, 30),
                    .gap = pixels(f, 40),
                    .outline_extra = pixels(f, 15),
                    .dot = pixels(f, 25),
                    .mark = pixels(f, 40),
                    .mark_stroke = pixels(f, 15)};
  painter_.begin_drawing({.fabric = options_.background, .thread_width = lengths.thread});
  for (std::size_t index = 0; index < run_count_; ++index) draw_run(index, lengths);
  draw_strange_marks(lengths);
  painter_.end();
}

void picture_model::draw_run(std::size_t index, const pen& lengths) {
  const run& r = runs_[index];
  const std::uint32_t end = index + 1 < run_count_ ? runs_[index + 1].first_point : point_count_;
  const rgb_color thread = r.color_number < colors_read_ ? palette_[r.color_number] : missing_color;
  if (contrast(thread, options_.background) < least_contrast) {
    draw_pieces(r.first_point, end, outline_color(options_.background), lengths, true);
  }
  draw_pieces(r.first_point, end, thread, lengths, false);
}

void picture_model::draw_pieces(std::uint32_t first, std::uint32_t end, rgb_color color,
                                const pen& lengths, bool edge) {
  const picture_length extra = edge ? lengths.outline_extra : picture_length{};
  const picture_point& place = points_[first];
  const bool one_place =
      std::all_of(&points_[first], &points_[first] + (end - first),
                  [&place](const picture_point& p) { return p.x == place.x && p.y == place.y; });
  if (one_place) {
    // A single stitch, or stitches all in one place, is a point, shown as a
    // dot: a line of no length is drawn as nothing or a speck.
    painter_.dot({.edge = edge,
                  .color = color,
                  .center = place,
                  .radius = sum(lengths.dot, half(extra)),
                  .first_stitch = first,
                  .stitches = end - first});
    return;
  }
  // Each piece is the longest stretch of segments drawn alike.
  for (std::uint32_t start = first; start + 1 < end;) {
    const bool apart = kind_2_segment(start + 1);
    std::uint32_t stop = start + 1;
    while (stop + 1 < end && kind_2_segment(stop + 1) == apart) ++stop;
    const picture_role role = apart ? (edge ? picture_role::jump_edge : picture_role::jump)
                                    : (edge ? picture_role::edge : picture_role::thread);
    picture_stroke stroke{.role = role,
                          .color = color,
                          .width = sum(apart ? lengths.kind_2 : lengths.thread, extra),
                          .dash = {},
                          .gap = {},
                          .points = {&points_[start], stop + 1 - start},
                          .first_stitch = start};
    if (apart) {
      stroke.dash = lengths.dash;
      stroke.gap = lengths.gap;
    }
    painter_.stroke(stroke);
    start = stop;
  }
}

void picture_model::draw_strange_marks(const pen& lengths) {
  for (std::size_t index = 0; index < point_count_; ++index) {
    if (!strange_.test(index)) continue;
    painter_.mark({.color = strange_mark_color,
                   .center = points_[index],
                   .radius = lengths.mark,
                   .width = lengths.mark_stroke,
                   .stitch = static_cast<std::uint32_t>(index)});
  }
}

}  // namespace stichel
