// The picture for the page's stitch player: the picture model's strokes,
// dots and marks (views/picture_model.h), in the order the model paints
// them, each with the stitches it shows, so that the page's canvas can
// paint the design as far as it is sewn, at any stitch, by the same
// decisions as the SVG.
//
// Everything is kept as 32-bit floats for the page's script, in the SVG's
// user space: design units, y as shown (turned over when y is up), and
// every length resolved at the SVG's own size, as the SVG writer resolves
// it. Floats hold every point of a design exactly: a coordinate is below
// 2^24 1/256 units.
//
//   header     frame x, y, width, height; fabric red, green, blue;
//              stitches; shapes; 1 when the picture has no stitch
//   shapes     shape_size floats each, in painting order: kind (0 stroke,
//              1 dot, 2 ring), red, green, blue, width (of a stroke or a
//              ring's line), radius (of a dot or ring), dash, gap,
//              first stitch (a knot's second), stitches (a stroke's
//              points), first point,
//              1 for the edge under a thread else 0
//   points     x, y of the strokes' points, one stroke after another
//   stitches   x, y of every stitch, for the needle
#pragma once

#include <cstdint>
#include <vector>

#include "views/picture_model.h"

namespace stichel::web {

class player_drawing final : public picture_painter {
 public:
  static constexpr std::size_t header_size = 10;
  static constexpr std::size_t shape_size = 12;

  void begin(const picture_frame& frame) override;
  void title(std::string_view) override {}
  void description(std::string_view) override {}
  void begin_drawing(const picture_drawing& drawing) override;
  void stroke(const picture_stroke& stroke) override;
  void dot(const picture_dot& dot) override;
  void mark(const picture_mark& mark) override;
  void end() override;

  // The header, the shapes, the points and the stitches, one after another;
  // empty when the file was no design.
  const std::vector<float>& floats() const { return floats_; }

 private:
  enum class shape_kind { stroke, dot, ring };
  struct shape {
    shape_kind kind;
    rgb_color color;
    float width, radius, dash, gap;
    std::uint32_t first_stitch, stitches, first_point;
    bool edge;
  };

  float units(const picture_length& length) const;
  float x_of(const picture_point& p) const;
  float y_of(const picture_point& p) const;
  void place_stitch(std::uint32_t stitch, const picture_point& p);

  picture_frame frame_;
  double px_per_256th_ = 1;
  rgb_color fabric_{};
  std::vector<shape> shapes_;
  std::vector<float> points_, stitches_, floats_;
};

}  // namespace stichel::web
