#include "views/thread_width.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace stichel {
namespace {

constexpr std::size_t most_samples = 1024;
constexpr std::size_t most_neighbours = 64;
constexpr std::size_t index_window = 4;
constexpr std::size_t least_dense_stitches = 16;
constexpr unsigned bucket_bits = 14;
constexpr std::uint32_t no_segment = UINT32_MAX;
// Stitches within this angle of each other run beside each other.
const double most_sine = std::sin(20.0 * 3.14159265358979323846 / 180.0);

constexpr std::pair<int, int> nearby_cells[] = {{0, 0}, {-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                                {1, 0}, {-1, 1},  {0, 1},  {1, 1}};

// A stitch from the point before `end` to `end`, in 1/256 units.
struct segment {
  double mid_x, mid_y, dx, dy;

  segment(std::span<const picture_point> points, std::uint32_t end) {
    const picture_point &a = points[end - 1], &b = points[end];
    mid_x = (static_cast<double>(a.x) + b.x) / 2;
    mid_y = (static_cast<double>(a.y) + b.y) / 2;
    dx = static_cast<double>(b.x) - a.x;
    dy = static_cast<double>(b.y) - a.y;
  }
  double squared_length() const { return dx * dx + dy * dy; }
};

struct cell {
  std::int64_t x, y;
  bool operator==(const cell&) const = default;
};

std::uint32_t bucket_of(cell c) {
  const auto mixed = static_cast<std::uint64_t>(c.x) * 0x9E3779B97F4A7C15ULL ^
                     static_cast<std::uint64_t>(c.y) * 0xC2B2AE3D27D4EB4FULL;
  return static_cast<std::uint32_t>(mixed >> (64 - bucket_bits));
}

}  // namespace

std::int64_t estimate_thread_width(
    std::span<const picture_point> points,
    const std::bitset<picture_model::most_stitches>& stitch_segment) {
  std::vector<std::uint32_t> ends;
  for (std::uint32_t end = 1; end < points.size(); ++end) {
    if (stitch_segment.test(end)) ends.push_back(end);
  }
  if (ends.size() < least_dense_stitches) return 0;
  const std::size_t step = std::max<std::size_t>(1, ends.size() / most_samples);

  // Cells half as wide as the median stitch (of the sample) is long: the
  // middles of a stitch's neighbours beside it, up to half its length along
  // it, lie in its own cell or one next to it.
  std::vector<double> lengths;
  for (std::size_t i = 0; i < ends.size(); i += step) {
    lengths.push_back(std::sqrt(segment(points, ends[i]).squared_length()));
  }
  const auto median_length = lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2);
  std::nth_element(lengths.begin(), median_length, lengths.end());
  const double cell_size = std::max(*median_length / 2, 16.0);
  const auto cell_of = [cell_size](const segment& s) {
    return cell{static_cast<std::int64_t>(std::floor(s.mid_x / cell_size)),
                static_cast<std::int64_t>(std::floor(s.mid_y / cell_size))};
  };
  std::vector<std::uint32_t> head(std::size_t{1} << bucket_bits, no_segment);
  std::vector<std::uint32_t> next(ends.size(), no_segment);
  for (std::uint32_t i = 0; i < ends.size(); ++i) {
    const std::uint32_t bucket = bucket_of(cell_of(segment(points, ends[i])));
    next[i] = head[bucket];
    head[bucket] = i;
  }

  std::vector<double> spacings;
  const double most_sine_squared = most_sine * most_sine;
  for (std::size_t i = 0; i < ends.size(); i += step) {
    const segment s(points, ends[i]);
    const double s_squared = s.squared_length(), s_length = std::sqrt(s_squared);
    const cell home = cell_of(s);
    double nearest = std::numeric_limits<double>::infinity();
    // Whether stitch j lies beside stitch i, and how far from it.
    const auto look_at = [&](std::size_t j) {
      // Not the stitch itself nor one joined to it.
      if (ends[j] + 1 >= ends[i] && ends[j] <= ends[i] + 1) return;
      const segment t(points, ends[j]);
      const double cross = s.dx * t.dy - s.dy * t.dx;
      if (cross * cross > most_sine_squared * s_squared * t.squared_length()) return;
      const double ox = t.mid_x - s.mid_x, oy = t.mid_y - s.mid_y;
      if (std::abs(s.dx * ox + s.dy * oy) > s_squared / 2) return;
      const double across = std::abs(s.dx * oy - s.dy * ox) / s_length;
      // A stitch over the same line again is not beside it.
      if (across >= 1) nearest = std::min(nearest, across);
    };
    // The stitches just before and after it (the next one in the same
    // direction, in a satin fill), then those whose middles are near its
    // own: its own cell first, then those around it.
    for (std::size_t j = i >= index_window ? i - index_window : 0;
         j <= i + index_window && j < ends.size(); ++j) {
      look_at(j);
    }
    std::size_t looked_at = 0;
    for (const auto& [dx, dy] : nearby_cells) {
      const cell place{home.x + dx, home.y + dy};
      for (std::uint32_t j = head[bucket_of(place)]; j != no_segment && looked_at < most_neighbours;
           j = next[j]) {
        // One of another cell in the same bucket is looked at as well: it
        // is too far to be beside the stitch, or it is one that is.
        ++looked_at;
        look_at(j);
      }
    }
    if (nearest <= s_length / 3) spacings.push_back(nearest);
  }
  if (spacings.size() < least_dense_stitches) return 0;
  const auto median = spacings.begin() + static_cast<std::ptrdiff_t>(spacings.size() / 2);
  std::nth_element(spacings.begin(), median, spacings.end());
  return std::max<std::int64_t>(1, std::llround(*median));
}

}  // namespace stichel
