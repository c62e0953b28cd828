// The picture painted into pixels, for stichel-png: the same picture as
// the SVG writer's (picture_model.h), at any size, in an image of 32-bit
// pixels that the PNG writer then takes row by row.
//
// The longer side has the size asked for; the other side is rounded as
// the SVG's is, and the frame is scaled into the image and centered, as an
// SVG renderer fits a picture's box into its size. The strokes, dots and rings go in through pixel_canvas.h, which costs
// only the pixels a shape covers, from the top of the picture down, and
// the fabric under them.
//
// The shapes are kept, in pixels, as they come, and painted once all have
// come, band of rows by band of rows, so that the band being painted stays
// in the processor's cache; the bands are shared among threads, which
// paint while the rows painted already are written. Every pixel gets its
// shapes in the picture's order whatever the number of threads.
// What is kept is bounded by the largest design: a shape for each piece,
// dot and ring, a point for each point of a piece. A piece's sheen and
// shadow are shapes of its own points.
//
// The sewn look's shadow is the threads' shape, moved, in black at a
// share of opacity, laid under every thread of the band and over the
// fabric: as the SVG's blur of the threads' alpha, it is approximated by
// two layers about each thread, each a little wider than the one above,
// whose shares are those the blur gives at the thread's edge and a
// deviation further out.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <string_view>
#include <vector>

#include "paint/pixel_canvas.h"
#include "views/picture_model.h"

namespace stichel {

class raster_painter final : public picture_painter {
 public:
  static constexpr std::uint32_t least_size = least_picture_size, most_size = most_picture_size;

  // `longer_side` in pixels, least_size to most_size; with `transparent`
  // the fabric has alpha 0 and the threads lie on nothing. `threads` paint
  // side by side, 0 for as many as the processor runs at once (at most 8);
  // with 1, the thread that asks for the rows paints them.
  raster_painter(std::uint32_t longer_side, bool transparent, unsigned threads = 0);
  ~raster_painter();
  raster_painter(const raster_painter&) = delete;
  raster_painter& operator=(const raster_painter&) = delete;

  void begin(const picture_frame& frame) override;
  void title(std::string_view) override {}
  void description(std::string_view) override {}
  bool shows_remark() const override { return false; }
  void begin_drawing(const picture_drawing& drawing) override;
  void stroke(const picture_stroke& stroke) override;
  void dot(const picture_dot& dot) override;
  void mark(const picture_mark& mark) override;
  // Every shape has come: the painting starts.
  void end() override;

  // Whether every shape of the picture has come, and the painting begun.
  bool whole() const { return whole_; }

  // Waits until the rows before `end_row` are painted, painting some of
  // them where no other thread has.
  void paint_rows(int end_row);

  // The image, once begun (pixel_canvas.h): its pixels' alpha is that of
  // the picture where transparent, else 0xff once painted. A row is painted
  // once paint_rows() has returned for it.
  int width() const { return width_; }
  int height() const { return height_; }
  const std::uint32_t* row(int y) const {
    return pixels_.get() + static_cast<std::ptrdiff_t>(y) * width_;
  }
  bool transparent() const { return transparent_; }

 private:
  struct point {
    float x, y;  // in pixels
  };
  enum class shape_kind : std::uint8_t { line, dashed_line, disc, ring, line_shadow, disc_shadow };
  struct shape {
    shape_kind kind;
    std::uint32_t color;
    float top, bottom;  // the rows it reaches
    float half_width;   // lines and rings
    float size;         // a disc's or a ring's radius; a dash's length
    float gap;          // between dashes
    // Lines: their points; discs and rings: their center, one point.
    std::uint32_t first, count;
  };

  point place(const picture_point& p) const {
    const double y = frame_.y_up ? static_cast<double>(frame_.flip) - p.y : p.y;
    return {static_cast<float>((p.x - static_cast<double>(frame_.x)) * scale_ + offset_x_),
            static_cast<float>((y - static_cast<double>(frame_.y)) * scale_ + offset_y_)};
  }
  double pixels(const picture_length& length) const { return length.pixels(scale_); }
  void add_round(shape_kind kind, const picture_point& center, rgb_color color, double radius,
                 double half_width);
  // Paints every shape into the rows first to before end, each stroke's
  // coverage added up in `room` first.
  void paint_band(int first, int end, stroke_buffer& room) const;
  // Paints a shape, and says whether it changed any pixel.
  bool paint_shape(const shape& s, pixel_canvas& canvas, stroke_buffer& room) const;
  // The line of shape `s`, its points moved by (dx, dy) pixels, `half_width`
  // wide on either side, in `color`; says whether it changed any pixel.
  bool paint_line(const shape& s, pixel_canvas& canvas, stroke_buffer& room, float half_width,
                  std::uint32_t color, float dx, float dy) const;
  // The shape of index `index` among the shapes and then the shadows.
  const shape& shape_at(std::size_t index) const {
    return index < shapes_.size() ? shapes_[index] : shadows_[index - shapes_.size()];
  }
  // Whether two shapes cover the same pixels alike, whatever their colors.
  bool same_geometry(const shape& a, const shape& b) const;
  std::uint64_t geometry_hash(const shape& s) const;
  // Finds the shapes that lie exactly where another does (twin_class_),
  // and the segments of a stroke that lie where many before them in it
  // do (repeated_).
  void find_twins();
  void find_repeated_segments(const shape& s, std::vector<std::uint64_t>& keys);
  void add_shadow(shape_kind kind, const shape& thread);
  // Paints the band that `next_band_` gives, if any is left, and says so.
  bool paint_next_band(stroke_buffer& room);

  std::uint32_t longer_side_;
  bool transparent_;
  unsigned threads_;
  bool whole_ = false;
  picture_frame frame_;
  // Pixels per 1/256 unit, and where the frame's corner lies.
  double scale_ = 1, offset_x_ = 0, offset_y_ = 0;
  // Zeroed by the allocator, so that only the pages painted take memory:
  // transparent black, the fabric of a transparent picture.
  struct pixels_release {
    void operator()(std::uint32_t* pixels) const { std::free(pixels); }
  };
  std::unique_ptr<std::uint32_t[], pixels_release> pixels_;
  int width_ = 0, height_ = 0;
  std::uint32_t fabric_ = 0;  // as a pixel; none where transparent

  std::vector<shape> shapes_;
  // The sewn look's shadows, under every shape, in the order of theirs.
  std::vector<shape> shadows_;
  struct shadow_layers {
    float dx = 0, dy = 0;        // where it is cast, in pixels
    float inner = 0, outer = 0;  // how much wider than the thread each layer is
    // Each layer's color, black at the share that the layers laid one
    // under the other give the blur's.
    std::uint32_t inner_color = 0, outer_color = 0;
  };
  std::optional<shadow_layers> shadow_;
  // The half width of the threads, that the shadow's shares are found for.
  double thread_half_width_ = 0;
  std::vector<point> points_;
  // Where each point of a dashed line lies in the pattern of dashes, 0 to
  // dash + gap: the pattern runs on across the line's corners.
  std::vector<float> phases_;
  // Shapes alike in all but their color, as a hostile design repeats one
  // stitch over and over: for each shape and then each shadow, 1 + the
  // number of its class of such shapes, or 0 where no other is alike.
  // Within a band, once a shape of a class has changed no pixel, the rest
  // of its class would change none either (pixel_canvas::changed), and
  // are passed over.
  std::vector<std::uint32_t> twin_class_;
  std::uint32_t twin_classes_ = 0;
  // For each point of a stroke, whether the segment that ends at it lies,
  // with the corner at each of its ends, where 255 before it in the stroke
  // do: each of those added at least 1 of 255 to every pixel it reaches,
  // up to whole, so it adds nothing more, and is passed over.
  std::vector<bool> repeated_;

  // The painting: bands of rows taken in order from next_band_, each
  // marked done once painted; a room for a stroke for each thread, the
  // first for the thread that asks for the rows.
  int bands_ = 0, rows_painted_ = 0;
  std::atomic<int> next_band_{0};
  std::unique_ptr<std::atomic<bool>[]> band_done_;
  // What a band's waiter waits on: the C++ library's own wait on an atomic
  // missed wake-ups where the system has no futex (mingw-w64's g++ 12 for
  // Windows), and a band painted was waited for for ever.
  std::mutex band_mutex_;
  std::condition_variable band_painted_;
  std::vector<stroke_buffer> rooms_;
  std::vector<std::thread> painters_;
};

}  // namespace stichel
