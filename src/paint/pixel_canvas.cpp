#include "paint/pixel_canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace stichel {

// Where a stroke reaches in its buffer: each row's first and last column.
struct reached {
  int* first = nullptr;
  int* last = nullptr;
  int* top = nullptr;  // the first and last rows reached
  int* bottom = nullptr;
};

namespace {

// The share of a pixel that a shape covers whose edge lies `distance`
// from the pixel's center, where the shape is the points within
// `half_width` of its skeleton (a segment, a point, a circle): the overlap
// of a box one pixel wide about the center with the shape's cross-section.
// It keeps a thin line's weight, 2 × half_width per pixel across it.
inline double coverage(double distance, double half_width) {
  return std::max(std::min(distance + 0.5, half_width) - std::max(distance - 0.5, -half_width),
                  0.0);
}

// `pixel` seen through `share` (0 to 1) of the opaque `color` over it:
// each channel, alpha too, moves toward the color's by that share, which
// is premultiplied "over" for an opaque color. Without a branch: whether a
// pixel at a shape's edge is covered cannot be foreseen.
inline void blend_byte(std::uint32_t& pixel, std::uint32_t color, std::uint32_t alpha) {
  const std::uint32_t rest = 255 - alpha;
  // Two channels at a time, each product in 16 bits, divided by 255 with
  // rounding, exactly: a share of 0 leaves the pixel, 1 gives the color.
  const auto mix = [alpha, rest](std::uint32_t a, std::uint32_t b) {
    std::uint32_t sum = a * alpha + b * rest + 0x00800080u;
    sum += (sum >> 8) & 0x00ff00ffu;
    return (sum >> 8) & 0x00ff00ffu;
  };
  pixel = mix(color & 0x00ff00ffu, pixel & 0x00ff00ffu) |
          mix(color >> 8 & 0x00ff00ffu, pixel >> 8 & 0x00ff00ffu) << 8;
}

constexpr double infinity = std::numeric_limits<double>::infinity();

// floor and ceil as integers, inline: the library's calls cost more than
// a pixel. Values are kept far inside int's range first.
inline int floor_int(double value) {
  const double kept = std::clamp(value, -1e9, 1e9);
  const int whole = static_cast<int>(kept);
  return whole - (kept < whole);
}
inline int ceil_int(double value) {
  const double kept = std::clamp(value, -1e9, 1e9);
  const int whole = static_cast<int>(kept);
  return whole + (kept > whole);
}

// The x for which `slope` × x + `at_zero` lies within [low, high].
struct span {
  double from, to;
};
// `per_slope` is 1 / slope, or 0 where the slope is 0.
inline span solve(double per_slope, double at_zero, double low, double high) {
  if (per_slope == 0) {
    return at_zero >= low && at_zero <= high ? span{-infinity, infinity} : span{1, 0};
  }
  const double a = (low - at_zero) * per_slope, b = (high - at_zero) * per_slope;
  return {std::min(a, b), std::max(a, b)};
}

inline double inverse(double slope) { return std::abs(slope) < 1e-12 ? 0 : 1 / slope; }

// The rows or columns whose centers lie within [from, to], from `first`
// to before `end`.
struct index_range {
  int first, last;
};
inline index_range centers_within(double from, double to, int first, int end) {
  return {std::max(ceil_int(from - 0.5), first), std::min(floor_int(to - 0.5), end - 1)};
}

// Where a shape is drawn: the canvas's rows and columns, of pixels or of
// a stroke's coverage.
template <class Cell>
struct raster {
  Cell* cells;  // the first row's
  int width, first_row, end_row;
  std::ptrdiff_t stride;

  index_range rows(double top, double bottom) const {
    return centers_within(top, bottom, first_row, end_row);
  }
  index_range columns(span x) const { return centers_within(x.from, x.to, 0, width); }
  Cell* row(int y) const { return cells + (y - first_row) * stride; }
};

// A share of a pixel as a byte, 0 to 255.
inline std::uint32_t share_byte(double share) {
  // A share is never negative, so that adding a half rounds it.
  // NOLINTNEXTLINE(bugprone-incorrect-roundings)
  return static_cast<std::uint32_t>(share * 255 + 0.5);
}

inline void blend(std::uint32_t& pixel, std::uint32_t color, double share) {
  blend_byte(pixel, color, share_byte(share));
}

// What a shape's coverage does to a cell: blends its color into a pixel,
// or adds to a stroke's coverage, up to whole.
struct blend_into {
  std::uint32_t color;
  void operator()(std::uint32_t& pixel, double share) const { blend(pixel, color, share); }
  std::uint32_t whole() const { return color; }
};
struct add_to {
  void operator()(std::uint8_t& covered, double share) const {
    covered = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, covered + share_byte(share)));
  }
  std::uint8_t whole() const { return 255; }
};

// A segment from `a`, `length` pixels along the unit vector (ux, uy).
struct segment {
  pixel_point a;
  double ux, uy, length;

  segment(pixel_point from, pixel_point to) : a(from) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    length = std::sqrt(dx * dx + dy * dy);
    ux = length > 0 ? dx / length : 1;
    uy = length > 0 ? dy / length : 0;
  }
};

// Calls inside(word, along, across) for each pixel whose center lies
// within `reach` of the segment and beside it, and outside(word, along,
// across) for those near its ends, where `along` is the center's position
// along the segment from a (negative before it, past its length beyond it)
// and `across` its signed distance from the segment's line. Most pixels of
// a long line are beside it, where the distance is `across` alone. Pixels
// beside it within `solid` of its line (none where `solid` is not above
// 0) are wholly covered: they become `solid_color`.
template <class Cell, class Inside, class Outside>
void for_pixels_near(const raster<Cell>& target, const segment& s, double reach, Inside inside,
                     Outside outside, double solid = 0, Cell solid_color = 0,
                     int* touched_first = nullptr, int* touched_last = nullptr,
                     int* touched_top = nullptr, int* touched_bottom = nullptr) {
  const pixel_point b{s.a.x + s.ux * s.length, s.a.y + s.uy * s.length};
  const index_range rows = target.rows(std::min(s.a.y, b.y) - reach, std::max(s.a.y, b.y) + reach);
  const double per_ux = inverse(s.ux), per_uy = inverse(s.uy);
  for (int y = rows.first; y <= rows.last; ++y) {
    const double dy = y + 0.5 - s.a.y;
    // across(x) = (x - a.x) uy - dy ux and along(x) = (x - a.x) ux + dy uy,
    // both linear in the center's x.
    const double across_at_zero = -s.a.x * s.uy - dy * s.ux;
    const double along_at_zero = -s.a.x * s.ux + dy * s.uy;
    const span band = solve(per_uy, across_at_zero, -reach, reach);
    const span ends = solve(per_ux, along_at_zero, -reach, s.length + reach);
    const index_range near =
        target.columns({std::max(band.from, ends.from), std::min(band.to, ends.to)});
    const span beside_span = solve(per_ux, along_at_zero, 0, s.length);
    index_range beside = target.columns(beside_span);
    beside.first = std::max(beside.first, near.first);
    beside.last = std::min(beside.last, near.last);
    if (beside.first > beside.last) beside = {near.last + 1, near.last};
    index_range filled{beside.last + 1, beside.last};
    if (solid > 0) {
      const span core = solve(per_uy, across_at_zero, -solid, solid);
      filled = target.columns(
          {std::max(core.from, beside_span.from), std::min(core.to, beside_span.to)});
      filled.first = std::max(filled.first, beside.first);
      filled.last = std::min(filled.last, beside.last);
      if (filled.first > filled.last) filled = {beside.last + 1, beside.last};
    }
    if (touched_first != nullptr && near.first <= near.last) {
      const int row = y - target.first_row;
      touched_first[row] = std::min(touched_first[row], near.first);
      touched_last[row] = std::max(touched_last[row], near.last);
      *touched_top = std::min(*touched_top, row);
      *touched_bottom = std::max(*touched_bottom, row);
    }
    Cell* row = target.row(y);
    const auto at = [&](int x, auto& call) {
      const double center = x + 0.5;
      call(row[x], center * s.ux + along_at_zero, center * s.uy + across_at_zero);
    };
    for (int x = near.first; x < beside.first; ++x) at(x, outside);
    for (int x = beside.first; x < filled.first; ++x) at(x, inside);
    if (filled.first <= filled.last) {
      std::fill(row + filled.first, row + filled.last + 1, solid_color);
    }
    for (int x = std::max(filled.last + 1, beside.first); x <= beside.last; ++x) at(x, inside);
    for (int x = beside.last + 1; x <= near.last; ++x) at(x, outside);
  }
}

// The distance from a point `along` and `across` a segment's frame to the
// part [from, to] of the segment.
inline double distance_to_part(double along, double across, double from, double to) {
  const double beyond = along < from ? from - along : along > to ? along - to : 0;
  return beyond == 0 ? std::abs(across) : std::sqrt(beyond * beyond + across * across);
}

// Calls pixel(word, distance) for each pixel whose center lies within
// `reach` of a circle of `radius` about `center` (the disc's edge, or the
// center itself for radius 0), with the distance of the pixel's center
// from the center.
// Calls pixel(word, distance) for each pixel whose center lies within
// `outer` of `center`, with the distance of the pixel's center from it.
// Pixels within `solid` of the center (none where `solid` is not above 0)
// are wholly covered: they become `solid_color`.
template <class Pixel>
void for_pixels_around(const raster<std::uint32_t>& target, pixel_point center, double outer,
                       Pixel pixel, double solid = 0, std::uint32_t solid_color = 0) {
  const index_range rows = target.rows(center.y - outer, center.y + outer);
  for (int y = rows.first; y <= rows.last; ++y) {
    const double dy = y + 0.5 - center.y;
    const double half = std::sqrt(std::max(0.0, outer * outer - dy * dy));
    const index_range columns = target.columns({center.x - half, center.x + half});
    index_range filled{columns.last + 1, columns.last};
    if (solid > std::abs(dy)) {
      const double core = std::sqrt(solid * solid - dy * dy);
      filled = target.columns({center.x - core, center.x + core});
      filled.first = std::max(filled.first, columns.first);
      filled.last = std::min(filled.last, columns.last);
      if (filled.first > filled.last) filled = {columns.last + 1, columns.last};
    }
    std::uint32_t* row = target.row(y);
    const auto at = [&](int x) {
      const double dx = x + 0.5 - center.x;
      pixel(row[x], std::sqrt(dx * dx + dy * dy));
    };
    for (int x = columns.first; x < filled.first; ++x) at(x);
    if (filled.first <= filled.last) {
      std::fill(row + filled.first, row + filled.last + 1, solid_color);
    }
    for (int x = std::max(filled.last + 1, columns.first); x <= columns.last; ++x) at(x);
  }
}

// A line from a to b, each pixel's share of it applied by `apply`.
// The ends of a line within a stroke: without `start_cap`, the pixels
// before a are left to the line that ends there; with a `next` line from
// b, the pixels past b that lie beside the next line are left to it, and
// the round end covers only the outside of the corner.
struct line_ends {
  bool start_cap = true;
  bool has_next = false;
  pixel_point next{};
};

template <class Cell, class Apply>
void draw_line(const raster<Cell>& target, pixel_point a, pixel_point b, double half_width,
               Apply apply, const reached& touched, const line_ends& ends = {}) {
  const segment s(a, b);
  // Past b, a pixel's place along the next line: (along - length) times
  // along_next plus across times across_next.
  double along_next = 0, across_next = 0;
  if (ends.has_next) {
    const segment next(b, ends.next);
    along_next = s.ux * next.ux + s.uy * next.uy;
    across_next = s.uy * next.ux - s.ux * next.uy;
  }
  for_pixels_near(
      target, s, half_width + 0.5,
      [&s, half_width, &apply, &ends, along_next, across_next](Cell& cell, double along,
                                                               double across) {
        // A pixel at b itself is the next line's, as a's is this one's.
        if (along >= s.length && ends.has_next &&
            (along - s.length) * along_next + across * across_next >= 0) {
          return;
        }
        apply(cell, coverage(std::abs(across), half_width));
      },
      [&s, half_width, &apply, &ends, along_next, across_next](Cell& cell, double along,
                                                               double across) {
        if (along < 0 && !ends.start_cap) return;
        if (along > s.length && ends.has_next &&
            (along - s.length) * along_next + across * across_next >= 0) {
          return;
        }
        apply(cell, coverage(distance_to_part(along, across, 0, s.length), half_width));
      },
      half_width - 0.5, apply.whole(), touched.first, touched.last, touched.top, touched.bottom);
}

// The same line in dashes: each dash is a line of its own, within the
// segment; one that runs on past a corner is drawn on the next segment
// too, and the two meet in round ends. Only the dashes that reach the
// target's rows are drawn.
template <class Cell, class Apply>
void draw_dashes(const raster<Cell>& target, pixel_point a, pixel_point b, double half_width,
                 const dash_pattern& dashes, double offset, Apply apply, const reached& touched) {
  const double period = dashes.dash + dashes.gap;
  if (!(dashes.gap > 0) || !(period > 0) || !(dashes.dash >= 0)) {
    draw_line(target, a, b, half_width, apply, touched);
    return;
  }
  // Dashes finer than a pixel are seen as a fainter line: one of the same
  // weight, narrower by the share of the pattern that is drawn.
  if (period < 1) {
    draw_line(target, a, b, half_width * dashes.dash / period, apply, touched);
    return;
  }
  const segment s(a, b);
  double from = 0, to = s.length;
  const double reach = half_width + 0.5;
  if (std::abs(s.uy) > 1e-12) {
    const double top = (target.first_row - reach - s.a.y) / s.uy,
                 bottom = (target.end_row + reach - s.a.y) / s.uy;
    from = std::max(from, std::min(top, bottom));
    to = std::min(to, std::max(top, bottom));
  }
  if (from > to) return;
  for (int dash = floor_int((offset + from) / period);; ++dash) {
    const double start = dash * period - offset;
    if (start > to) break;
    const double dash_from = std::max(start, 0.0),
                 dash_to = std::min(start + dashes.dash, s.length);
    if (dash_from > dash_to) continue;
    draw_line(target, {s.a.x + s.ux * dash_from, s.a.y + s.uy * dash_from},
              {s.a.x + s.ux * dash_to, s.a.y + s.uy * dash_to}, half_width, apply, touched);
  }
}

}  // namespace

void pixel_canvas::fill(std::uint32_t pixel) {
  for (int y = first_row_; y < end_row_; ++y) {
    std::fill_n(pixels_ + (y - first_row_) * stride_, width_, pixel);
  }
}

reached reach_of(stroke_buffer& room) {
  return {room.first_.data(), room.last_.data(), &room.top_, &room.bottom_};
}

stroke_buffer::stroke_buffer(int width, int rows)
    : cells_(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows)),
      first_(static_cast<std::size_t>(rows), width),
      last_(static_cast<std::size_t>(rows), -1),
      top_(rows),
      bottom_(-1) {}

void pixel_canvas::line(pixel_point a, pixel_point b, double half_width, std::uint32_t color) {
  if (stroke_ != nullptr) {
    draw_line(raster<std::uint8_t>{stroke_->cells_.data(), width_, first_row_, end_row_, width_}, a,
              b, half_width, add_to{}, reach_of(*stroke_));
  } else {
    draw_line(raster<std::uint32_t>{pixels_, width_, first_row_, end_row_, stride_}, a, b,
              half_width, blend_into{color}, reached{});
  }
}

void pixel_canvas::stroke_segment(pixel_point a, pixel_point b, double half_width, bool first,
                                  const pixel_point* next) {
  draw_line(raster<std::uint8_t>{stroke_->cells_.data(), width_, first_row_, end_row_, width_}, a,
            b, half_width, add_to{}, reach_of(*stroke_),
            line_ends{.start_cap = first,
                      .has_next = next != nullptr,
                      .next = next != nullptr ? *next : pixel_point{}});
}

void pixel_canvas::dashed_line(pixel_point a, pixel_point b, double half_width,
                               const dash_pattern& dashes, double offset, std::uint32_t color) {
  if (stroke_ != nullptr) {
    draw_dashes(raster<std::uint8_t>{stroke_->cells_.data(), width_, first_row_, end_row_, width_},
                a, b, half_width, dashes, offset, add_to{}, reach_of(*stroke_));
  } else {
    draw_dashes(raster<std::uint32_t>{pixels_, width_, first_row_, end_row_, stride_}, a, b,
                half_width, dashes, offset, blend_into{color}, reached{});
  }
}

void pixel_canvas::end_stroke(std::uint32_t color) {
  stroke_buffer& room = *stroke_;
  stroke_ = nullptr;
  for (int y = first_row_ + room.top_; y <= first_row_ + room.bottom_; ++y) {
    const auto row = static_cast<std::size_t>(y - first_row_);
    int& first = room.first_[row];
    int& last = room.last_[row];
    if (first > last) continue;
    std::uint8_t* covered = room.cells_.data() + row * static_cast<std::size_t>(width_);
    std::uint32_t* pixel = pixels_ + (y - first_row_) * stride_;
    for (int x = first; x <= last; ++x) {
      if (covered[x] != 0) blend_byte(pixel[x], color, covered[x]);
      covered[x] = 0;
    }
    first = width_;
    last = -1;
  }
  room.top_ = static_cast<int>(room.first_.size());
  room.bottom_ = -1;
}

void pixel_canvas::disc(pixel_point center, double radius, std::uint32_t color) {
  for_pixels_around(
      {pixels_, width_, first_row_, end_row_, stride_}, center, radius + 0.5,
      [radius, color](std::uint32_t& pixel, double distance) {
        blend(pixel, color, coverage(distance, radius));
      },
      radius - 0.5, color);
}

void pixel_canvas::ring(pixel_point center, double radius, double half_width, std::uint32_t color) {
  for_pixels_around({pixels_, width_, first_row_, end_row_, stride_}, center,
                    radius + half_width + 0.5,
                    [radius, half_width, color](std::uint32_t& pixel, double distance) {
                      blend(pixel, color, coverage(std::abs(distance - radius), half_width));
                    });
}

}  // namespace stichel
