// The picture as the tools write it: the picture model (picture_model.h)
// painted by the SVG writer (svg_painter.h), a view of the walk.
#pragma once

#include <string_view>

#include "text/output.h"
#include "views/picture_model.h"
#include "views/svg_painter.h"

namespace stichel {

namespace picture_detail {
// The painter is made before the model that paints with it.
struct svg_painter_member {
  explicit svg_painter_member(listing_output& out) : svg(out) {}
  svg_painter svg;
};
}  // namespace picture_detail

class picture_view : private picture_detail::svg_painter_member, public picture_model {
 public:
  // `path` names the file in the title when the design names no picture.
  picture_view(listing_output& out, std::string_view path, const picture_options& options)
      : svg_painter_member(out), picture_model(svg, path, options) {}
};

}  // namespace stichel
