#include "paint/raster_painter.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace stichel {
namespace {

std::uint32_t pixel_of(rgb_color color) {
  return opaque_pixel(color.red, color.green, color.blue);
}

// The side of `side` when `longer` becomes `longer_px` pixels, rounded as
// the SVG's size is, and at least one pixel.
std::uint32_t scaled_side(std::int64_t side, std::int64_t longer, std::uint32_t longer_px) {
  return static_cast<std::uint32_t>(std::max<std::int64_t>(
      1, (side * std::int64_t{longer_px} + longer / 2) / std::max<std::int64_t>(longer, 1)));
}

}  // namespace

raster_painter::raster_painter(std::uint32_t longer_side, bool transparent)
    : longer_side_(std::clamp(longer_side, least_size, most_size)), transparent_(transparent) {}

raster_painter::~raster_painter() {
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
}

void raster_painter::begin_drawing(const picture_drawing& drawing) {
  // A new image surface is transparent black: the fabric of --transparent.
  if (!transparent_) {
    cairo_t* cr = cairo_create(surface_);
    cairo_set_source_rgb(cr, drawing.fabric.red / 255.0, drawing.fabric.green / 255.0,
                         drawing.fabric.blue / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  cairo_surface_flush(surface_);
  const int height = cairo_image_surface_get_height(surface_);
  canvas_ = pixel_canvas(reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface_)),
                         cairo_image_surface_get_width(surface_), 0, height,
                         cairo_image_surface_get_stride(surface_) / 4);
}

void raster_painter::stroke(const picture_stroke& stroke) {
  const double half_width = pixels(stroke.width) / 2;
  const std::uint32_t color = pixel_of(stroke.color);
  if (stroke.dash.in_256ths == 0) {
    for (std::size_t i = 1; i < stroke.points.size(); ++i) {
      canvas_.line(place(stroke.points[i - 1]), place(stroke.points[i]), half_width, color);
    }
    return;
  }
  // The dashes run on along the whole stroke, across its corners.
  const dash_pattern dashes{pixels(stroke.dash), pixels(stroke.gap)};
  double offset = 0;
  for (std::size_t i = 1; i < stroke.points.size(); ++i) {
    const pixel_point a = place(stroke.points[i - 1]), b = place(stroke.points[i]);
    canvas_.dashed_line(a, b, half_width, dashes, offset, color);
    offset += std::hypot(b.x - a.x, b.y - a.y);
  }
}

void raster_painter::dot(const picture_dot& dot) {
  canvas_.disc(place(dot.center), pixels(dot.radius), pixel_of(dot.color));
}

void raster_painter::mark(const picture_mark& mark) {
  canvas_.ring(place(mark.center), pixels(mark.radius), pixels(mark.width) / 2,
               pixel_of(mark.color));
}

void raster_painter::end() {
  cairo_surface_mark_dirty(surface_);
  whole_ = true;
}

}  // namespace stichel
