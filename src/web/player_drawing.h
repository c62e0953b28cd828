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
//              stitches; shapes; 1 when the picture has no stitch; the
//              threads' shadow in the sewn look: its blur (the Gaussian's
//              deviation), how far right and down it is cast, and its
//              opacity, all 0 without one
//   shapes     shape_size floats each, in painting order: kind (0 stroke,
//              1 dot, 2 ring, 3 a jump that the sewn look trims, shown
//              only while it is being sewn), red, green, blue, width (of
//              a stroke or a ring's line), radius (of a dot or ring), dash,
//              gap,
//              first stitch (a knot's second), stitches (a stroke's
//              points), first point,
//              1 for the edge under a thread else 0; a thread's sheen is
//              a stroke of its own after it, in the same points
//   points     x, y of the strokes' points, one stroke after another
//   stitches   x, y of every stitch, for the needle
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "views/picture_model.h"

namespace stichel::web {

class player_drawing final : public picture_painter {
 public:
  static constexpr std::size_t header_size = 14;
  static constexpr std::size_t shape_size = 12;

  void begin(const picture_frame& frame) override;
  void title(std::string_view) override {}
  void description(std::string_view) override {}
  void begin_drawing(const picture_drawing& drawing) override;
  void stroke(const picture_stroke& stroke) override;
  void dot(const picture_dot& dot) override;
  void mark(const picture_mark& mark) override;
  void trimmed_jump(const picture_stroke& jump) override;
  void end() override;

  // The header, the shapes, the points and the stitches, one after another;
  // empty when the file was no design.
  const std::vector<float>& floats() const { return floats_; }

 private:
  enum class shape_kind { stroke, dot, ring, trimmed_jump };
  // The stroke's points, and its shape of `kind`.
  void add_stroke(const picture_stroke& stroke, shape_kind kind);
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
  std::optional<picture_shadow> shadow_;
  std::vector<shape> shapes_;
  std::vector<float> points_, stitches_, floats_;
};

}  // namespace stichel::web
