#include "views/picture_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "text/number_format.h"
#include "views/thread_width.h"

namespace stichel {
namespace {

constexpr std::uint32_t empty_picture_px = 64;

// The design's frame: the extent of the stitches and a margin, in 1/256
// units, and its size in pixels with the longer side `longer_side_px`.
picture_frame frame_of(const stitch_extent& extent, y_axis axis, std::uint32_t longer_side_px) {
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
  const auto scaled = [longer_framed, longer_side_px](std::int64_t side) {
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

// The relative luminance of a color, as contrast is measured for the web.
double luminance(rgb_color color) {
  const auto linear = [](std::uint8_t value) {
    const double v = value / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(color.red) + 0.7152 * linear(color.green) + 0.0722 * linear(color.blue);
}

// A thread whose contrast with the fabric is below this ratio (white, pale
// yellow or pink on a light fabric, navy on black), the least contrast of
// graphics that must be seen on the web, has its edge marked.
constexpr double least_contrast = 3;

double contrast(rgb_color a, rgb_color b) {
  const double la = luminance(a) + 0.05, lb = luminance(b) + 0.05;
  return std::max(la, lb) / std::min(la, lb);
}

// The mark of a thread's edge: the thread's own color, darker on a light
// fabric and lighter on a dark one, just enough to stand out from the
// fabric. Below this luminance black stands out less than white does.
rgb_color edge_color(rgb_color thread, rgb_color fabric) {
  const bool darker = luminance(fabric) > 0.179;
  const auto shifted = [thread, darker](double share) {
    const auto channel = [share, darker](std::uint8_t value) {
      const double toward = darker ? 0 : 255;
      return static_cast<std::uint8_t>(std::lround(value + (toward - value) * share));
    };
    return rgb_color{channel(thread.red), channel(thread.green), channel(thread.blue)};
  };
  // The least share of black or white that is enough, to 1/256.
  double low = 0, high = 1;
  for (int step = 0; step < 8; ++step) {
    const double middle = (low + high) / 2;
    (contrast(shifted(middle), fabric) >= least_contrast ? high : low) = middle;
  }
  return shifted(high);
}

constexpr rgb_color strange_mark_color = {0xd0, 0x1c, 0x1c};

// How far the sewn look's thread is darker at its edges, and its sheen
// lighter, in each channel: a step either way, enough to show a fill's
// rows at 800 pixels. Where white can be no lighter, or black no darker,
// the other way goes at most half a step further than that one, so that
// the two, of equal width, average within a quarter step of the thread's
// color: a white fill stays as light as the fabric even where its rows
// are too close to be told apart (its edges 237, where a whole step made
// it a grey of 237 on average at a gallery card's size).
constexpr int shade_step = 36;

struct thread_shades {
  rgb_color darker, lighter;
};

thread_shades shades_of(rgb_color thread) {
  const auto channels = [](std::uint8_t value) {
    const int up = std::min(255 - value, shade_step), down = std::min<int>(value, shade_step);
    return std::pair{static_cast<std::uint8_t>(value - std::min(down, up + shade_step / 2)),
                     static_cast<std::uint8_t>(value + std::min(up, down + shade_step / 2))};
  };
  const auto [red_darker, red_lighter] = channels(thread.red);
  const auto [green_darker, green_lighter] = channels(thread.green);
  const auto [blue_darker, blue_lighter] = channels(thread.blue);
  return {.darker = {red_darker, green_darker, blue_darker},
          .lighter = {red_lighter, green_lighter, blue_lighter}};
}

// The shadow's darkness where it is whole, under a wide fill.
constexpr double shadow_opacity = 0.45;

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

namespace {
constexpr std::string_view sewn_name = "sewn", plan_name = "plan";
}  // namespace

std::optional<picture_look> parse_picture_look(std::string_view text) {
  if (text == sewn_name) return picture_look::sewn;
  if (text == plan_name) return picture_look::plan;
  return std::nullopt;
}

std::string_view picture_look_name(picture_look look) {
  return look == picture_look::plan ? plan_name : sewn_name;
}

std::optional<std::int64_t> parse_thread_width(std::string_view text) {
  const std::optional<double> units = parse_fixed(text);
  if (!units || !(*units > 0) || *units > 65535) return std::nullopt;
  return std::max<std::int64_t>(1, std::llround(*units * 256));
}

picture_model::picture_model(picture_painter& painter, std::string_view path,
                             const picture_options& options)
    : painter_(painter), path_(path), options_(options) {}

// Lengths of the drawing, each in design units from the thread's width,
// with a least size in pixels that keeps it seen.
struct picture_model::pen {
  picture_length thread, kind_2, dash, gap, thread_edge, kind_2_edge, dot, dot_edge, mark,
      mark_stroke, sheen, sewn_dot, shadow_blur, shadow_x, shadow_y;

  explicit pen(std::int64_t width)
      // Threads at least a pixel wide; jumps half as wide and dashed; the
      // edge of a thread a pixel on either side; dots of single points and
      // knots three threads across, and at least 3 pixels; a ring around a
      // strange record's point just outside its dot.
      : thread{.in_256ths = width, .least_px = 1},
        kind_2{.in_256ths = width / 2, .least_px = 0.7},
        dash{.in_256ths = 3 * width, .least_px = 3},
        gap{.in_256ths = 4 * width, .least_px = 4},
        thread_edge{.in_256ths = width, .least_px = 1, .plus_px = 2},
        kind_2_edge{.in_256ths = width / 2, .least_px = 0.7, .plus_px = 2},
        dot{.in_256ths = width * 3 / 2, .least_px = 1.5},
        dot_edge{.in_256ths = width * 3 / 2, .least_px = 1.5, .plus_px = 1},
        mark{.in_256ths = 2 * width, .least_px = 4},
        mark_stroke{.in_256ths = width / 2, .least_px = 1.5},
        // The sewn look: a sheen half as wide as the thread, with no least
        // size, so that where a fill's rows are closer than a pixel it
        // still covers half of the fill, which keeps the thread's color
        // (a least size made it cover all of it, in the lighter color); a
        // dot as wide as the thread; a shadow blurred over most of a
        // thread's width and cast a third of it to the right and half of
        // it down, and at least a pixel or so, so that it is seen at a
        // thumbnail's size.
        sheen{.in_256ths = width / 2},
        sewn_dot{.in_256ths = width / 2, .least_px = 0.5},
        shadow_blur{.in_256ths = width * 3 / 4, .least_px = 1},
        shadow_x{.in_256ths = width / 3, .least_px = 0.5},
        shadow_y{.in_256ths = width / 2, .least_px = 0.75} {}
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
    frame_ = frame_of(extent_, options_.axis, options_.size);
  }
  frame_.sheens = sewn() && !frame_.empty;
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

std::int64_t picture_model::thread_width() {
  // A thread a sixteenth of the frame wide already fills much of it, and
  // a wider one shows no more of the design: its dots and rings would
  // reach beyond the frame. Every length follows the thread, so that the
  // cost of painting any design stays within that of such a thread.
  const std::int64_t widest = std::max<std::int64_t>(1, std::max(frame_.width, frame_.height) / 16);
  return std::min(chosen_or_own_thread_width(), widest);
}

std::int64_t picture_model::chosen_or_own_thread_width() {
  if (options_.thread_width > 0) return options_.thread_width;
  std::bitset<most_stitches> stitch_segment;
  for (std::size_t index = 0; index < run_count_; ++index) {
    for (std::uint32_t end = runs_[index].first_point + 1; end < run_end(index); ++end) {
      const picture_point &a = points_[end - 1], &b = points_[end];
      stitch_segment.set(end, !kind_2_.test(end) && (a.x != b.x || a.y != b.y));
    }
  }
  const std::int64_t own = estimate_thread_width({points_.data(), point_count_}, stitch_segment);
  // A thread 1.5 pixels wide at the picture's size.
  return own > 0 ? own
                 : std::max<std::int64_t>(1, std::max(frame_.width, frame_.height) * 3 / 1600);
}

void picture_model::finish() {
  finished_ = true;
  const pen lengths(frame_.empty ? 0 : thread_width());
  picture_drawing drawing{
      .fabric = options_.background, .thread_width = lengths.thread, .shadow = {}};
  if (sewn()) {
    drawing.shadow = picture_shadow{.blur = lengths.shadow_blur,
                                    .offset_x = lengths.shadow_x,
                                    .offset_y = lengths.shadow_y,
                                    .opacity = shadow_opacity};
  }
  painter_.begin_drawing(drawing);
  for (std::size_t index = 0; index < run_count_; ++index) draw_run(index, lengths);
  if (!sewn()) draw_strange_marks(lengths);
  painter_.end();
}

void picture_model::draw_run(std::size_t index, const pen& lengths) {
  const run& r = runs_[index];
  const std::uint32_t end = run_end(index);
  const rgb_color thread = r.color_number < colors_read_ ? palette_[r.color_number] : missing_color;
  if (sewn()) {
    draw_sewn_pieces(r.first_point, end, thread, lengths);
    return;
  }
  if (contrast(thread, options_.background) < least_contrast) {
    draw_pieces(r.first_point, end, edge_color(thread, options_.background), lengths, true);
  }
  draw_pieces(r.first_point, end, thread, lengths, false);
}

void picture_model::draw_pieces(std::uint32_t first, std::uint32_t end, rgb_color color,
                                const pen& lengths, bool edge) {
  const picture_point& place = points_[first];
  const auto same_place = [this](std::uint32_t a, std::uint32_t b) {
    return points_[a].x == points_[b].x && points_[a].y == points_[b].y;
  };
  std::uint32_t other = first + 1;
  while (other < end && same_place(first, other)) ++other;
  if (other == end) {
    // A single stitch, or stitches all in one place, is a point, shown as a
    // dot: a line of no length is drawn as nothing or a speck.
    painter_.dot({.edge = edge,
                  .knot = false,
                  .color = color,
                  .center = place,
                  .radius = edge ? lengths.dot_edge : lengths.dot,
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
                          .width = apart ? (edge ? lengths.kind_2_edge : lengths.kind_2)
                                         : (edge ? lengths.thread_edge : lengths.thread),
                          .sheen = {},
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
  // Knots over the thread: a line of no length shows nothing of them.
  for (std::uint32_t index = first; index + 1 < end; ++index) {
    if (!same_place(index, index + 1) || (index > first && same_place(index - 1, index))) continue;
    std::uint32_t after = index + 1;
    while (after < end && same_place(index, after)) ++after;
    painter_.dot({.edge = edge,
                  .knot = true,
                  .color = color,
                  .center = points_[index],
                  .radius = edge ? lengths.dot_edge : lengths.dot,
                  .first_stitch = index,
                  .stitches = after - index});
  }
}

void picture_model::sewn_dot(std::uint32_t first, std::uint32_t end, rgb_color color,
                             const pen& lengths) {
  painter_.dot({.edge = false,
                .knot = false,
                .color = color,
                .center = points_[first],
                .radius = lengths.sewn_dot,
                .first_stitch = first,
                .stitches = end - first});
}

void picture_model::draw_sewn_pieces(std::uint32_t first, std::uint32_t end, rgb_color color,
                                     const pen& lengths) {
  const auto same_place = [this](std::uint32_t a, std::uint32_t b) {
    return points_[a].x == points_[b].x && points_[a].y == points_[b].y;
  };
  if (end - first == 1) {
    sewn_dot(first, end, color, lengths);
    return;
  }
  const auto [darker, lighter] = shades_of(color);
  // Each stretch of thread between jumps is a piece; one all in one place
  // is a dot.
  for (std::uint32_t start = first; start + 1 < end;) {
    if (kind_2_segment(start + 1)) {
      std::uint32_t stop = start + 1;
      while (stop + 1 < end && kind_2_segment(stop + 1)) ++stop;
      painter_.trimmed_jump({.role = picture_role::jump,
                             .color = color,
                             .width = lengths.kind_2,
                             .sheen = {},
                             .dash = {},
                             .gap = {},
                             .points = {&points_[start], stop + 1 - start},
                             .first_stitch = start});
      start = stop;
      continue;
    }
    std::uint32_t stop = start + 1;
    bool moves = !same_place(start, stop);
    while (stop + 1 < end && !kind_2_segment(stop + 1)) {
      ++stop;
      moves = moves || !same_place(start, stop);
    }
    if (moves) {
      painter_.stroke({.role = picture_role::thread,
                       .color = darker,
                       .width = lengths.thread,
                       .sheen = picture_sheen{.color = lighter, .width = lengths.sheen},
                       .dash = {},
                       .gap = {},
                       .points = {&points_[start], stop + 1 - start},
                       .first_stitch = start});
    } else {
      sewn_dot(start, stop + 1, color, lengths);
    }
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
