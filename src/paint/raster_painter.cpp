#include "paint/raster_painter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

namespace stichel {
namespace {

std::uint32_t pixel_of(rgb_color color) { return opaque_pixel(color.red, color.green, color.blue); }

// The side of `side` when `longer` becomes `longer_px` pixels, rounded as
// the SVG's size is, and at least one pixel.
std::uint32_t scaled_side(std::int64_t side, std::int64_t longer, std::uint32_t longer_px) {
  return static_cast<std::uint32_t>(std::max<std::int64_t>(
      1, (side * std::int64_t{longer_px} + longer / 2) / std::max<std::int64_t>(longer, 1)));
}

// Rows painted together: 32 rows of the widest picture, 512 KiB, stay in
// a core's cache.
constexpr int band_rows = 32;

// What the largest design gives at most: a piece per segment and an edge
// under each, a dot and its edge per run, a ring per point.
constexpr std::size_t most_stitches = picture_model::most_stitches;
constexpr std::size_t most_shapes = 5 * most_stitches, most_points = 7 * most_stitches;

}  // namespace

raster_painter::raster_painter(std::uint32_t longer_side, bool transparent, unsigned threads)
    : longer_side_(std::clamp(longer_side, least_size, most_size)),
      transparent_(transparent),
      threads_(threads != 0 ? threads : std::clamp(std::thread::hardware_concurrency(), 1u, 8u)) {}

raster_painter::~raster_painter() {
  // The threads paint to the end, into the surface.
  for (std::thread& painter : painters_) painter.join();
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

void raster_painter::begin(const picture_frame& frame) {
  frame_ = frame;
  const std::int64_t width = std::max<std::int64_t>(frame.width, 1),
                     height = std::max<std::int64_t>(frame.height, 1);
  const std::int64_t longer = std::max(width, height);
  const std::uint32_t width_px = scaled_side(width, longer, longer_side_),
                      height_px = scaled_side(height, longer, longer_side_);
  // The box fitted into the image and centered, as an SVG renderer fits a
  // picture's view box into its size.
  scale_ = std::min(static_cast<double>(width_px) / static_cast<double>(width),
                    static_cast<double>(height_px) / static_cast<double>(height));
  offset_x_ = (width_px - static_cast<double>(width) * scale_) / 2;
  offset_y_ = (height_px - static_cast<double>(height) * scale_) / 2;

  surface_ = cairo_image_surface_create(transparent_ ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                        static_cast<int>(width_px), static_cast<int>(height_px));
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    throw std::bad_alloc();
  }
  // Reserved, not touched: only what is used takes memory, and nothing is
  // copied on the way.
  shapes_.reserve(most_shapes);
  points_.reserve(most_points);
  phases_.reserve(most_points);
}

void raster_painter::begin_drawing(const picture_drawing& drawing) {
  // A new image surface is transparent black: the fabric of --transparent.
  if (!transparent_) fabric_ = pixel_of(drawing.fabric);
}

void raster_painter::stroke(const picture_stroke& stroke) {
  const double half_width = pixels(stroke.width) / 2;
  const bool dashed = stroke.dash.in_256ths != 0;
  const double dash = dashed ? pixels(stroke.dash) : 0, gap = dashed ? pixels(stroke.gap) : 0;
  shape s{.kind = dashed && gap > 0 ? shape_kind::dashed_line : shape_kind::line,
          .color = pixel_of(stroke.color),
          .top = 0,
          .bottom = 0,
          .half_width = static_cast<float>(half_width),
          .size = static_cast<float>(dash),
          .gap = static_cast<float>(gap),
          .first = static_cast<std::uint32_t>(points_.size()),
          .count = static_cast<std::uint32_t>(stroke.points.size())};
  float top = INFINITY, bottom = -INFINITY;
  double phase = 0;
  const double period = dash + gap;
  for (std::size_t i = 0; i < stroke.points.size(); ++i) {
    const point p = place(stroke.points[i]);
    if (i != 0 && s.kind == shape_kind::dashed_line) {
      const point& previous = points_.back();
      phase = std::fmod(phase + std::sqrt((p.x - previous.x) * (p.x - previous.x) +
                                          (p.y - previous.y) * (p.y - previous.y)),
                        period);
    }
    points_.push_back(p);
    phases_.push_back(static_cast<float>(phase));
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  s.top = top - s.half_width - 1;
  s.bottom = bottom + s.half_width + 1;
  shapes_.push_back(s);
}

void raster_painter::add_round(shape_kind kind, const picture_point& center, rgb_color color,
                               double radius, double half_width) {
  const point p = place(center);
  const float reach = static_cast<float>(radius + half_width) + 1;
  shapes_.push_back({.kind = kind,
                     .color = pixel_of(color),
                     .top = p.y - reach,
                     .bottom = p.y + reach,
                     .half_width = static_cast<float>(half_width),
                     .size = static_cast<float>(radius),
                     .gap = 0,
                     .first = static_cast<std::uint32_t>(points_.size()),
                     .count = 1});
  points_.push_back(p);
  phases_.push_back(0);
}

void raster_painter::dot(const picture_dot& dot) {
  add_round(shape_kind::disc, dot.center, dot.color, pixels(dot.radius), 0);
}

void raster_painter::mark(const picture_mark& mark) {
  add_round(shape_kind::ring, mark.center, mark.color, pixels(mark.radius), pixels(mark.width) / 2);
}

bool raster_painter::paint_shape(const shape& s, pixel_canvas& canvas, stroke_buffer& room) const {
  const auto at = [this](std::uint32_t index) {
    return pixel_point{points_[index].x, points_[index].y};
  };
  const float first_row = static_cast<float>(canvas.first_row()) - 1,
              end_row = static_cast<float>(canvas.end_row()) + 1;
  switch (s.kind) {
    case shape_kind::disc:
    case shape_kind::ring: {
      const point& center = points_[s.first];
      const float reach = s.size + s.half_width + 1;
      if (canvas.hidden(center.x - reach, center.x + reach)) return false;
      if (s.kind == shape_kind::disc) {
        canvas.disc(at(s.first), s.size, s.color);
      } else {
        canvas.ring(at(s.first), s.size, s.half_width, s.color);
      }
      return canvas.changed();
    }
    case shape_kind::line:
    case shape_kind::dashed_line:
      break;
  }
  const float reach = s.half_width + 1;
  const dash_pattern dashes{s.size, s.gap};
  canvas.begin_stroke(room);
  for (std::uint32_t i = s.first + 1; i < s.first + s.count; ++i) {
    if (repeated_[i]) continue;
    const point &a = points_[i - 1], &b = points_[i];
    if (std::min(a.y, b.y) - reach > end_row || std::max(a.y, b.y) + reach < first_row) continue;
    // Where the columns the segment crosses within these rows are covered
    // already, it is passed over.
    float left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    if (const float dy = b.y - a.y; std::abs(dy) > 1e-6f) {
      const float from = std::clamp((first_row - reach - a.y) / dy, 0.0f, 1.0f),
                  to = std::clamp((end_row + reach - a.y) / dy, 0.0f, 1.0f);
      const float x_from = a.x + (b.x - a.x) * from, x_to = a.x + (b.x - a.x) * to;
      left = std::min(x_from, x_to);
      right = std::max(x_from, x_to);
    }
    if (canvas.hidden(left - reach, right + reach)) continue;
    if (s.kind == shape_kind::line) {
      const bool last = i + 1 == s.first + s.count;
      const pixel_point next = last ? pixel_point{} : at(i + 1);
      canvas.stroke_segment(at(i - 1), at(i), s.half_width, i == s.first + 1,
                            last ? nullptr : &next);
    } else {
      canvas.dashed_line(at(i - 1), at(i), s.half_width, dashes, phases_[i - 1], s.color);
    }
  }
  canvas.end_stroke(s.color);
  return canvas.changed();
}

void raster_painter::paint_band(int first, int end, stroke_buffer& room) const {
  auto* data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface_));
  const std::ptrdiff_t stride = cairo_image_surface_get_stride(surface_) / 4;
  pixel_canvas canvas(data + first * stride, cairo_image_surface_get_width(surface_), first, end,
                      stride);
  const float top = static_cast<float>(first) - 1, bottom = static_cast<float>(end) + 1;
  std::vector<bool> spent(twin_classes_);  // classes whose shapes change nothing here
  // From the top of the picture down: each shape goes under those after it.
  for (std::size_t index = shapes_.size(); index-- > 0;) {
    const shape& s = shapes_[index];
    if (s.bottom < top || s.top > bottom) continue;
    const std::uint32_t twin = twin_class_[index];
    if (twin != 0 && spent[twin - 1]) continue;
    if (!paint_shape(s, canvas, room) && twin != 0) spent[twin - 1] = true;
  }
  if (fabric_ != 0) canvas.lay_fabric(fabric_);
}

std::uint64_t raster_painter::geometry_hash(const shape& s) const {
  std::uint64_t hash = static_cast<std::uint64_t>(s.kind) + 1;
  const auto add = [&hash](float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    hash = (hash ^ bits) * 0x9E3779B97F4A7C15ULL;
    hash ^= hash >> 29;
  };
  add(s.half_width);
  add(s.size);
  add(s.gap);
  for (std::uint32_t i = s.first; i < s.first + s.count; ++i) {
    add(points_[i].x);
    add(points_[i].y);
    if (s.kind == shape_kind::dashed_line) add(phases_[i]);
  }
  return hash;
}

bool raster_painter::same_geometry(const shape& a, const shape& b) const {
  if (a.kind != b.kind || a.half_width != b.half_width || a.size != b.size || a.gap != b.gap ||
      a.count != b.count) {
    return false;
  }
  for (std::uint32_t i = 0; i < a.count; ++i) {
    const point &p = points_[a.first + i], &q = points_[b.first + i];
    if (p.x != q.x || p.y != q.y) return false;
    if (a.kind == shape_kind::dashed_line && phases_[a.first + i] != phases_[b.first + i]) {
      return false;
    }
  }
  return true;
}

void raster_painter::find_repeated_segments(const shape& s, std::vector<std::uint64_t>& keys) {
  // A segment is drawn from its two ends, the point after it (where its
  // round end gives way to the next segment) and, dashed, its phase; the
  // first segment, with its round start, is the only one of its kind.
  constexpr unsigned index_bits = 20;
  static_assert(most_points < std::size_t{1} << index_bits);
  constexpr std::uint32_t most_alike = 255;
  if (s.count <= most_alike + 2) return;
  const std::uint32_t end = s.first + s.count;
  const auto hash_of = [&](std::uint32_t i) {
    std::uint64_t hash = 1;
    const auto add = [&hash](float value) {
      std::uint32_t bits;
      std::memcpy(&bits, &value, sizeof bits);
      hash = (hash ^ bits) * 0x9E3779B97F4A7C15ULL;
      hash ^= hash >> 29;
    };
    add(points_[i - 1].x);
    add(points_[i - 1].y);
    add(points_[i].x);
    add(points_[i].y);
    if (i + 1 < end) {
      add(points_[i + 1].x);
      add(points_[i + 1].y);
    }
    if (s.kind == shape_kind::dashed_line) add(phases_[i - 1]);
    return hash;
  };
  const auto alike = [&](std::uint32_t i, std::uint32_t j) {
    const auto same = [this](std::uint32_t p, std::uint32_t q) {
      return points_[p].x == points_[q].x && points_[p].y == points_[q].y;
    };
    if (!same(i - 1, j - 1) || !same(i, j)) return false;
    if ((i + 1 < end) != (j + 1 < end) || (i + 1 < end && !same(i + 1, j + 1))) return false;
    return s.kind != shape_kind::dashed_line || phases_[i - 1] == phases_[j - 1];
  };
  keys.clear();
  for (std::uint32_t i = s.first + 2; i < end; ++i) keys.push_back(hash_of(i) << index_bits | i);
  std::sort(keys.begin(), keys.end());
  const auto index_of = [](std::uint64_t key) {
    return static_cast<std::uint32_t>(key & ((std::uint64_t{1} << index_bits) - 1));
  };
  for (std::size_t from = 0; from < keys.size();) {
    std::size_t to = from + 1;
    while (to < keys.size() && keys[to] >> index_bits == keys[from] >> index_bits) ++to;
    // In the order of the stroke; one that only shares the hash is drawn.
    std::uint32_t seen = 1;
    for (std::size_t k = from + 1; k < to; ++k) {
      if (!alike(index_of(keys[k]), index_of(keys[from]))) continue;
      if (++seen > most_alike) repeated_[index_of(keys[k])] = true;
    }
    from = to;
  }
}

void raster_painter::find_twins() {
  // Each shape's hash above its index, sorted: shapes alike lie together.
  constexpr unsigned index_bits = 20;
  static_assert(most_shapes < std::size_t{1} << index_bits);
  std::vector<std::uint64_t> keys(shapes_.size());
  for (std::size_t i = 0; i < shapes_.size(); ++i) {
    keys[i] = geometry_hash(shapes_[i]) << index_bits | i;
  }
  std::sort(keys.begin(), keys.end());
  repeated_.assign(points_.size(), false);
  std::vector<std::uint64_t> segment_keys;
  for (const shape& s : shapes_) {
    if (s.kind == shape_kind::line || s.kind == shape_kind::dashed_line) {
      find_repeated_segments(s, segment_keys);
    }
  }
  twin_class_.assign(shapes_.size(), 0);
  twin_classes_ = 0;
  const auto index_of = [](std::uint64_t key) {
    return static_cast<std::size_t>(key & ((std::uint64_t{1} << index_bits) - 1));
  };
  for (std::size_t from = 0; from < keys.size();) {
    std::size_t to = from + 1;
    while (to < keys.size() && keys[to] >> index_bits == keys[from] >> index_bits) ++to;
    // Within a run of one hash, each shape joins the class of the first
    // before it that is alike.
    for (std::size_t i = from + 1; i < to; ++i) {
      const std::size_t shape = index_of(keys[i]);
      for (std::size_t j = from; j < i; ++j) {
        const std::size_t other = index_of(keys[j]);
        if (!same_geometry(shapes_[shape], shapes_[other])) continue;
        if (twin_class_[other] == 0) twin_class_[other] = ++twin_classes_;
        twin_class_[shape] = twin_class_[other];
        break;
      }
    }
    from = to;
  }
}

void raster_painter::end() {
  whole_ = true;
  find_twins();
  cairo_surface_flush(surface_);
  const int height = cairo_image_surface_get_height(surface_);
  bands_ = (height + band_rows - 1) / band_rows;
  band_done_ = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(bands_));
  const unsigned painters = threads_ > 1 ? std::min<unsigned>(threads_, bands_) : 0;
  // Each thread's room for a stroke, made before any starts.
  rooms_.assign(painters + 1, stroke_buffer(cairo_image_surface_get_width(surface_), band_rows));
  painters_.reserve(painters);
  for (unsigned i = 0; i < painters; ++i) {
    // Where no more threads can be had, those there paint every band.
    try {
      painters_.emplace_back([this, room = &rooms_[i + 1]] {
        while (paint_next_band(*room)) {
        }
      });
    } catch (const std::system_error&) {
      break;
    }
  }
}

bool raster_painter::paint_next_band(stroke_buffer& room) {
  const int band = next_band_++;
  if (band >= bands_) return false;
  const int height = cairo_image_surface_get_height(surface_);
  paint_band(band * band_rows, std::min(height, (band + 1) * band_rows), room);
  band_done_[static_cast<std::size_t>(band)].store(true, std::memory_order_release);
  band_done_[static_cast<std::size_t>(band)].notify_all();
  return true;
}

void raster_painter::paint_rows(int end_row) {
  if (end_row <= rows_painted_) return;
  const int last_band = std::min((end_row - 1) / band_rows, bands_ - 1);
  for (int band = rows_painted_ / band_rows; band <= last_band; ++band) {
    std::atomic<bool>& done = band_done_[static_cast<std::size_t>(band)];
    while (!done.load(std::memory_order_acquire)) {
      // A band no thread has taken yet is painted here; one being painted
      // is waited for.
      if (next_band_.load() > band || !paint_next_band(rooms_[0])) done.wait(false);
    }
    rows_painted_ = std::min(cairo_image_surface_get_height(surface_), (band + 1) * band_rows);
  }
}

}  // namespace stichel
