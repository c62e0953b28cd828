#include "paint/pixel_canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace stichel {
namespace {

// The share of a pixel that a shape covers whose edge lies `distance`
// from the pixel's center, where the shape is the points within
// `half_width` of its skeleton (a segment, a point, a circle): the overlap
// of a box one pixel wide about the center with the shape's cross-section.
// It keeps a thin line's weight, 2 × half_width per pixel across it.
inline double coverage(double distance, double half_width) {
  return std::max(
      std::min(distance + 0.5, half_width) - std::max(distance - 0.5, -half_width), 0.0);
}

// `pixel` seen through `share` (0 to 1) of the opaque `color` over it:
// each channel, alpha too, moves toward the color's by that share, which
// is premultiplied "over" for an opaque color. Without a branch: whether a
// pixel at a shape's edge is covered cannot be foreseen.
inline void blend(std::uint32_t& pixel, std::uint32_t color, double share) {
  // A share is never negative, so that adding a half rounds it.
  // NOLINTNEXTLINE(bugprone-incorrect-roundings)
  const auto alpha = static_cast<std::uint32_t>(share * 255 + 0.5);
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

// Where a shape is drawn: the canvas's rows and columns.
struct raster {
  std::uint32_t* pixels;  // the first row's
  int width, first_row, end_row;
  std::ptrdiff_t stride;

  index_range rows(double top, double bottom) const {
    return centers_within(top, bottom, first_row, end_row);
  }
  index_range columns(span x) const { return centers_within(x.from, x.to, 0, width); }
  std::uint32_t* row(int y) const { return pixels + (y - first_row) * stride; }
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
template <class Inside, class Outside>
void for_pixels_near(const raster& target, const segment& s, double reach, Inside inside,
                     Outside outside, double solid = 0, std::uint32_t solid_color = 0) {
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
    std::uint32_t* row = target.row(y);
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
void for_pixels_around(const raster& target, pixel_point center, double outer, Pixel pixel,
                       double solid = 0, std::uint32_t solid_color = 0) {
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

}  // namespace

void pixel_canvas::fill(std::uint32_t pixel) {
  for (int y = first_row_; y < end_row_; ++y) {
    std::fill_n(pixels_ + (y - first_row_) * stride_, width_, pixel);
  }
}

void pixel_canvas::line(pixel_point a, pixel_point b, double half_width, std::uint32_t color) {
  const segment s(a, b);
  for_pixels_near(
      {pixels_, width_, first_row_, end_row_, stride_}, s, half_width + 0.5,
      [half_width, color](std::uint32_t& pixel, double, double across) {
        blend(pixel, color, coverage(std::abs(across), half_width));
      },
      [&s, half_width, color](std::uint32_t& pixel, double along, double across) {
        blend(pixel, color, coverage(distance_to_part(along, across, 0, s.length), half_width));
      },
      half_width - 0.5, color);
}

void pixel_canvas::dashed_line(pixel_point a, pixel_point b, double half_width,
                               const dash_pattern& dashes, double offset, std::uint32_t color) {
  const double period = dashes.dash + dashes.gap;
  if (!(dashes.gap > 0) || !(period > 0) || !(dashes.dash >= 0)) {
    line(a, b, half_width, color);
    return;
  }
  // Dashes finer than a pixel are seen as a fainter line: one of the same
  // weight, narrower by the share of the pattern that is drawn.
  if (period < 1) {
    line(a, b, half_width * dashes.dash / period, color);
    return;
  }
  const segment s(a, b);
  // Each dash is a line of its own, within the segment: one that runs on
  // past a corner is drawn on the next segment too, and the two meet in
  // round ends. Only the dashes that reach the canvas's rows are drawn.
  double from = 0, to = s.length;
  const double reach = half_width + 0.5;
  if (std::abs(s.uy) > 1e-12) {
    const double top = (first_row_ - reach - s.a.y) / s.uy, bottom = (end_row_ + reach - s.a.y) / s.uy;
    from = std::max(from, std::min(top, bottom));
    to = std::min(to, std::max(top, bottom));
  }
  if (from > to) return;
  for (int dash = floor_int((offset + from) / period);; ++dash) {
    const double start = dash * period - offset;
    if (start > to) break;
    const double dash_from = std::max(start, 0.0), dash_to = std::min(start + dashes.dash, s.length);
    if (dash_from > dash_to) continue;
    line({s.a.x + s.ux * dash_from, s.a.y + s.uy * dash_from},
         {s.a.x + s.ux * dash_to, s.a.y + s.uy * dash_to}, half_width, color);
  }
}

void pixel_canvas::disc(pixel_point center, double radius, std::uint32_t color) {
  for_pixels_around({pixels_, width_, first_row_, end_row_, stride_}, center, radius + 0.5,
                    [radius, color](std::uint32_t& pixel, double distance) {
                      blend(pixel, color, coverage(distance, radius));
                    },
                    radius - 0.5, color);
}

void pixel_canvas::ring(pixel_point center, double radius, double half_width,
                        std::uint32_t color) {
  for_pixels_around({pixels_, width_, first_row_, end_row_, stride_}, center,
                    radius + half_width + 0.5,
                    [radius, half_width, color](std::uint32_t& pixel, double distance) {
                      blend(pixel, color, coverage(std::abs(distance - radius), half_width));
                    });
}

}  // namespace stichel
