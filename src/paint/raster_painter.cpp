#include "paint/raster_painter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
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

  width_ = static_cast<int>(width_px);
  height_ = static_cast<int>(height_px);
  pixels_.reset(static_cast<std::uint32_t*>(
      std::calloc(std::size_t{width_px} * height_px, sizeof(std::uint32_t))));
  if (pixels_ == nullptr) throw std::bad_alloc();
  // Reserved, not touched: only what is used takes memory, and nothing is
  // copied on the way.
  shapes_.reserve(most_shapes);
  points_.reserve(most_points);
  phases_.reserve(most_points);
}

namespace {

// The share of the blurred shape of a thread `half_width` wide on either
// side that lies `distance` from its middle, blurred by a deviation of
// `blur`: the normal distribution over the thread's width, as the blur
// spreads it across.
double blurred_share(double distance, double half_width, double blur) {
  const auto below = [blur](double x) { return 0.5 * std::erfc(-x / (blur * std::sqrt(2.0))); };
  return below(half_width - distance) - below(-half_width - distance);
}

// Black at `share` of opacity, premultiplied.
std::uint32_t shadow_pixel(double share) {
  return static_cast<std::uint32_t>(std::lround(std::clamp(share, 0.0, 1.0) * 255)) << 24;
}

}  // namespace

void raster_painter::begin_drawing(const picture_drawing& drawing) {
  // A new image is transparent black: the fabric of --transparent.
  if (!transparent_) fabric_ = pixel_of(drawing.fabric);
  thread_half_width_ = pixels(drawing.thread_width) / 2;
  if (drawing.shadow) {
    const picture_shadow& cast = *drawing.shadow;
    const double blur = std::max(pixels(cast.blur), 0.25), h = thread_half_width_;
    // The first layer reaches half a deviation past the thread's edge and
    // takes the blur's share at that edge; the second a deviation further,
    // with the share a deviation out.
    const double at_edge = cast.opacity * blurred_share(h, h, blur),
                 further = cast.opacity * blurred_share(h + blur, h, blur);
    shadow_ = shadow_layers{.dx = static_cast<float>(pixels(cast.offset_x)),
                            .dy = static_cast<float>(pixels(cast.offset_y)),
                            .inner = static_cast<float>(blur / 2),
                            .outer = static_cast<float>(blur * 3 / 2),
                            .inner_color = shadow_pixel(1 - (1 - at_edge) / (1 - further)),
                            .outer_color = shadow_pixel(further)};
    shadows_.reserve(most_stitches);
  }
}

void raster_painter::add_shadow(shape_kind kind, const shape& thread) {
  shape cast = thread;
  cast.kind = kind;
  cast.top += shadow_->dy - shadow_->outer;
  cast.bottom += shadow_->dy + shadow_->outer;
  shadows_.push_back(cast);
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
  if (stroke.sheen) {
    // Over the thread, in its points.
    shape sheen = s;
    sheen.color = pixel_of(stroke.sheen->color);
    sheen.half_width = static_cast<float>(pixels(stroke.sheen->width) / 2);
    shapes_.push_back(sheen);
  }
  if (shadow_ && stroke.role == picture_role::thread) add_shadow(shape_kind::line_shadow, s);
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
  if (shadow_ && !dot.edge) add_shadow(shape_kind::disc_shadow, shapes_.back());
}

void raster_painter::mark(const picture_mark& mark) {
  add_round(shape_kind::ring, mark.center, mark.color, pixels(mark.radius), pixels(mark.width) / 2);
}

bool raster_painter::paint_shape(const shape& s, pixel_canvas& canvas, stroke_buffer& room) const {
  const auto at = [this](std::uint32_t index, float dx = 0, float dy = 0) {
    return pixel_point{points_[index].x + dx, points_[index].y + dy};
  };
  switch (s.kind) {
    case shape_kind::disc:
    case shape_kind::ring:
    case shape_kind::disc_shadow: {
      const point& center = points_[s.first];
      if (s.kind == shape_kind::disc_shadow) {
        const float dx = shadow_->dx, reach = s.size + shadow_->outer + 1;
        if (canvas.hidden(center.x + dx - reach, center.x + dx + reach)) return false;
        canvas.disc(at(s.first, dx, shadow_->dy), s.size + shadow_->inner, shadow_->inner_color);
        const bool inner_changed = canvas.changed();
        canvas.disc(at(s.first, dx, shadow_->dy), s.size + shadow_->outer, shadow_->outer_color);
        return inner_changed || canvas.changed();
      }
      const float reach = s.size + s.half_width + 1;
      if (canvas.hidden(center.x - reach, center.x + reach)) return false;
      if (s.kind == shape_kind::disc) {
        canvas.disc(at(s.first), s.size, s.color);
      } else {
        canvas.ring(at(s.first), s.size, s.half_width, s.color);
      }
      return canvas.changed();
    }
    case shape_kind::line_shadow: {
      // The layer above first: each goes under what is there.
      const bool inner_changed = paint_line(s, canvas, room, s.half_width + shadow_->inner,
                                            shadow_->inner_color, shadow_->dx, shadow_->dy);
      return paint_line(s, canvas, room, s.half_width + shadow_->outer, shadow_->outer_color,
                        shadow_->dx, shadow_->dy) ||
             inner_changed;
    }
    case shape_kind::line:
    case shape_kind::dashed_line:
      return paint_line(s, canvas, room, s.half_width, s.color, 0, 0);
  }
  return true;
}

bool raster_painter::paint_line(const shape& s, pixel_canvas& canvas, stroke_buffer& room,
                                float half_width, std::uint32_t color, float dx, float dy) const {
  const auto at = [this, dx, dy](std::uint32_t index) {
    return pixel_point{points_[index].x + dx, points_[index].y + dy};
  };
  const float first_row = static_cast<float>(canvas.first_row()) - 1 - dy,
              end_row = static_cast<float>(canvas.end_row()) + 1 - dy;
  const float reach = half_width + 1;
  const dash_pattern dashes{s.size, s.gap};
  canvas.begin_stroke(room);
  for (std::uint32_t i = s.first + 1; i < s.first + s.count && !canvas.spent(); ++i) {
    if (repeated_[i]) continue;
    const point &a = points_[i - 1], &b = points_[i];
    if (std::min(a.y, b.y) - reach > end_row || std::max(a.y, b.y) + reach < first_row) continue;
    // Where the columns the segment crosses within these rows are covered
    // already, it is passed over.
    float left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    if (const float ay = a.y, run_y = b.y - a.y; std::abs(run_y) > 1e-6f) {
      const float from = std::clamp((first_row - reach - ay) / run_y, 0.0f, 1.0f),
                  to = std::clamp((end_row + reach - ay) / run_y, 0.0f, 1.0f);
      const float x_from = a.x + (b.x - a.x) * from, x_to = a.x + (b.x - a.x) * to;
      left = std::min(x_from, x_to);
      right = std::max(x_from, x_to);
    }
    if (canvas.hidden(left + dx - reach, right + dx + reach)) continue;
    if (s.kind != shape_kind::dashed_line) {
      const bool last = i + 1 == s.first + s.count;
      const pixel_point next = last ? pixel_point{} : at(i + 1);
      canvas.stroke_segment(at(i - 1), at(i), half_width, i == s.first + 1, last ? nullptr : &next);
    } else {
      canvas.dashed_line(at(i - 1), at(i), half_width, dashes, phases_[i - 1], color);
    }
  }
  canvas.end_stroke(color);
  return canvas.changed();
}

void raster_painter::paint_band(int first, int end, stroke_buffer& room) const {
  pixel_canvas canvas(pixels_.get() + static_cast<std::ptrdiff_t>(first) * width_, width_, first,
                      end, width_);
  const float top = static_cast<float>(first) - 1, bottom = static_cast<float>(end) + 1;
  std::vector<bool> spent(twin_classes_);  // classes whose shapes change nothing here
  const auto paint = [&](std::size_t index) {
    const shape& s = shape_at(index);
    if (s.bottom < top || s.top > bottom || canvas.spent()) return;
    const std::uint32_t twin = twin_class_[index];
    if (twin != 0 && spent[twin - 1]) return;
    if (!paint_shape(s, canvas, room) && twin != 0) spent[twin - 1] = true;
  };
  // From the top of the picture down: each shape goes under those after
  // it, the shadows under all.
  for (std::size_t index = shapes_.size(); index-- > 0;) paint(index);
  for (std::size_t index = shapes_.size() + shadows_.size(); index-- > shapes_.size();) {
    paint(index);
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
  constexpr unsigned index_bits = 24;
  if (points_.size() >= std::size_t{1} << index_bits) return;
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
  constexpr unsigned index_bits = 24;
  const std::size_t count = shapes_.size() + shadows_.size();
  twin_class_.assign(count, 0);
  twin_classes_ = 0;
  repeated_.assign(points_.size(), false);
  if (count >= std::size_t{1} << index_bits) return;
  std::vector<std::uint64_t> keys(count);
  for (std::size_t i = 0; i < count; ++i) keys[i] = geometry_hash(shape_at(i)) << index_bits | i;
  std::sort(keys.begin(), keys.end());
  std::vector<std::uint64_t> segment_keys;
  for (const shape& s : shapes_) {
    if (s.kind == shape_kind::line || s.kind == shape_kind::dashed_line) {
      find_repeated_segments(s, segment_keys);
    }
  }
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
        if (!same_geometry(shape_at(shape), shape_at(other))) continue;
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
  bands_ = (height_ + band_rows - 1) / band_rows;
  band_done_ = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(bands_));
  const unsigned painters = threads_ > 1 ? std::min<unsigned>(threads_, bands_) : 0;
  // Each thread's room for a stroke, made before any starts.
  rooms_.assign(painters + 1, stroke_buffer(width_, band_rows));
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
  paint_band(band * band_rows, std::min(height_, (band + 1) * band_rows), room);
  band_done_[static_cast<std::size_t>(band)].store(true, std::memory_order_release);
  // Taken once, so that a waiter that found the band not done is waiting
  // by the time it is told.
  { const std::lock_guard told(band_mutex_); }
  band_painted_.notify_all();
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
      if (next_band_.load() > band || !paint_next_band(rooms_[0])) {
        std::unique_lock lock(band_mutex_);
        band_painted_.wait(lock, [&done] { return done.load(std::memory_order_acquire); });
      }
    }
    rows_painted_ = std::min(height_, (band + 1) * band_rows);
  }
}

}  // namespace stichel
