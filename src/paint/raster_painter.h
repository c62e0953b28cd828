// The picture painted into pixels, for stichel-png: the same picture as
// the SVG writer's (picture_model.h), at any size, in a cairo image
// surface that the PNG writer then takes row by row.
//
// The longer side has the size asked for; the other side is rounded as
// the SVG's is, and the frame is scaled into the image and centered, as an
// SVG renderer fits a picture's box into its size. Cairo holds the image
// and paints the fabric; the strokes, dots and rings go in through
// pixel_canvas.h, which costs only the pixels a shape covers.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string_view>

#include "paint/pixel_canvas.h"
#include "views/picture_model.h"

namespace stichel {

class raster_painter final : public picture_painter {
 public:
  static constexpr std::uint32_t least_size = 16, most_size = 4096;

  // `longer_side` in pixels, least_size to most_size; with `transparent`
  // the fabric has alpha 0 and the threads lie on nothing.
  raster_painter(std::uint32_t longer_side, bool transparent);
  ~raster_painter();
  raster_painter(const raster_painter&) = delete;
  raster_painter& operator=(const raster_painter&) = delete;

  void begin(const picture_frame& frame) override;
  void title(std::string_view) override {}
  void description(std::string_view) override {}
  void begin_drawing(const picture_drawing& drawing) override;
  void stroke(const picture_stroke& stroke) override;
  void dot(const picture_dot& dot) override;
  void mark(const picture_mark& mark) override;
  void end() override;

  // Whether the picture has been painted to its end.
  bool whole() const { return whole_; }

  // The image, once begun: premultiplied ARGB32 where transparent, else
  // RGB24; nullptr before begin().
  cairo_surface_t* surface() const { return surface_; }
  bool transparent() const { return transparent_; }

 private:
  pixel_point place(const picture_point& point) const {
    const double y = frame_.y_up ? static_cast<double>(frame_.flip) - point.y : point.y;
    return {(point.x - static_cast<double>(frame_.x)) * scale_ + offset_x_,
            (y - static_cast<double>(frame_.y)) * scale_ + offset_y_};
  }
  double pixels(const picture_length& length) const { return length.pixels(scale_); }

  std::uint32_t longer_side_;
  bool transparent_;
  bool whole_ = false;
  picture_frame frame_;
  // Pixels per 1/256 unit, and where the frame's corner lies.
  double scale_ = 1, offset_x_ = 0, offset_y_ = 0;
  cairo_surface_t* surface_ = nullptr;
  pixel_canvas canvas_{nullptr, 0, 0, 0, 0};
};

}  // namespace stichel
