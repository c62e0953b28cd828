// The SVG writer of the picture: an SVG 1.1 document of what the picture
// model decides, written as it comes (picture_model.h).
//
// The document's size is the frame's, its viewBox the frame's box, so that
// a point is written exactly as the file gives it; with y up a matrix on
// the drawing's group turns it over. Every length is written in design
// units, resolved at the document's own size, so that every renderer draws
// it alike. Threads take the group's width; the other parts carry classes
// (kind-2, outline, dot, strange) for a page's style sheet.
#pragma once

#include <string_view>

#include "text/output.h"
#include "views/picture_model.h"
#include "text/utf8_text.h"

namespace stichel {

class svg_painter final : public picture_painter {
 public:
  explicit svg_painter(listing_output& out) : out_(out) {}

  void begin(const picture_frame& frame) override;
  void title(std::string_view text) override;
  void description(std::string_view piece) override;
  void begin_drawing(const picture_drawing& drawing) override;
  void stroke(const picture_stroke& stroke) override;
  void dot(const picture_dot& dot) override;
  void mark(const picture_mark& mark) override;
  void end() override;

 private:
  // A length in 1/256 units at the document's size.
  std::int64_t units(const picture_length& length) const;
  void put(std::string_view text) { out_.put_text(text); }

  listing_output& out_;
  picture_frame frame_;
  double px_per_256th_ = 1;
  std::int64_t thread_width_ = 0;
  rgb_color stroke_color_{};
  char stroke_hex_[7] = {};
  xml_text_cleaner description_cleaner_;
};

}  // namespace stichel
