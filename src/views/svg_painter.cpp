#include "views/svg_painter.h"

#include <cmath>

#include "text/line.h"
#include "text/number_format.h"

namespace stichel {

std::int64_t svg_painter::units(const picture_length& length) const {
  if (length.least_px == 0 && length.plus_px == 0) return length.in_256ths;
  return std::llround(length.pixels(px_per_256th_) / px_per_256th_);
}

void svg_painter::begin(const picture_frame& frame) {
  frame_ = frame;
  px_per_256th_ = frame.pixels_per_unit(std::max(frame.width_px, frame.height_px));
  put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" ");
  if (frame.empty) {
    listing_line(out_)
        .text("width=\"")
        .decimal(frame.width_px)
        .text("\" height=\"")
        .decimal(frame.height_px)
        .text("\" viewBox=\"0 0 ")
        .decimal(frame.width_px)
        .space()
        .decimal(frame.height_px)
        .text("\">")
        .end();
    return;
  }
  listing_line(out_)
      .text("width=\"")
      .decimal(frame.width_px)
      .text("\" height=\"")
      .decimal(frame.height_px)
      .text("\" viewBox=\"")
      .keep();
  listing_line(out_)
      .exact(frame.x)
      .space()
      .exact(frame.y)
      .space()
      .exact(frame.width)
      .space()
      .exact(frame.height)
      .text("\">")
      .end();
}

void svg_painter::title(std::string_view text) {
  put("<title>");
  put(xml_text(text));
  put("</title>\n<desc>");
}

void svg_painter::description(std::string_view piece) {
  description_cleaner_.feed(piece, [this](std::string_view cleaned) { put(cleaned); });
}

void svg_painter::begin_drawing(const picture_drawing& drawing) {
  description_cleaner_.finish([this](std::string_view cleaned) { put(cleaned); });
  put("</desc>\n");
  const rgb_color fabric = drawing.fabric;
  if (frame_.empty) {
    listing_line(out_)
        .text("<rect width=\"")
        .decimal(frame_.width_px)
        .text("\" height=\"")
        .decimal(frame_.height_px)
        .text("\" fill=\"")
        .hex_color(fabric.red, fabric.green, fabric.blue)
        .text("\"/>")
        .end();
    return;
  }
  listing_line(out_)
      .text("<rect x=\"")
      .exact(frame_.x)
      .text("\" y=\"")
      .exact(frame_.y)
      .text("\" width=\"")
      .exact(frame_.width)
      .text("\" height=\"")
      .exact(frame_.height)
      .keep();
  listing_line(out_)
      .text("\" fill=\"")
      .hex_color(fabric.red, fabric.green, fabric.blue)
      .text("\"/>")
      .end();
  thread_width_ = units(drawing.thread_width);
  listing_line(out_)
      .text("<g fill=\"none\" stroke-width=\"")
      .exact(thread_width_)
      .text("\" stroke-linecap=\"round\" stroke-linejoin=\"round\"")
      .keep();
  if (frame_.y_up) {
    listing_line(out_)
        .text(" transform=\"matrix(1 0 0 -1 0 ")
        .exact(frame_.flip)
        .text(")\"")
        .keep();
  }
  put(">\n");
}

void svg_painter::stroke(const picture_stroke& stroke) {
  // A piece of thread has no class and takes the group's width.
  static constexpr std::string_view classes[] = {"", " class=\"kind-2\"", " class=\"outline\"",
                                                 " class=\"kind-2 outline\""};
  // A run's pieces come one after another in its color.
  if (stroke.color != stroke_color_ || stroke_hex_[0] != '#') {
    stroke_color_ = stroke.color;
    format_hex_color(stroke_hex_, stroke_color_.red, stroke_color_.green, stroke_color_.blue);
  }
  listing_line line(out_);
  line.text("<polyline")
      .text(classes[static_cast<std::size_t>(stroke.role)])
      .text(" stroke=\"")
      .text({stroke_hex_, sizeof stroke_hex_})
      .text("\"");
  const std::int64_t width = units(stroke.width);
  if (stroke.role != picture_role::thread || width != thread_width_) {
    line.text(" stroke-width=\"").exact(width).text("\"");
  }
  line.keep();
  if (stroke.dash.in_256ths != 0) {
    listing_line(out_)
        .text(" stroke-dasharray=\"")
        .exact(units(stroke.dash))
        .space()
        .exact(units(stroke.gap))
        .text("\"")
        .keep();
  }
  put(" points=\"");
  bool first = true;
  for (const picture_point& p : stroke.points) {
    listing_line(out_)
        .text(first ? "" : " ")
        .exact_coordinate(p.x)
        .text(",")
        .exact_coordinate(p.y)
        .keep();
    first = false;
  }
  listing_line(out_).text("\"/>").end();
}

void svg_painter::dot(const picture_dot& dot) {
  const rgb_color c = dot.color;
  listing_line(out_)
      .text(dot.edge ? "<circle class=\"dot outline\" fill=\"" : "<circle class=\"dot\" fill=\"")
      .hex_color(c.red, c.green, c.blue)
      .text("\" cx=\"")
      .exact_coordinate(dot.center.x)
      .text("\" cy=\"")
      .exact_coordinate(dot.center.y)
      .keep();
  listing_line(out_).text("\" r=\"").exact(units(dot.radius)).text("\"/>").end();
}

void svg_painter::mark(const picture_mark& mark) {
  const rgb_color c = mark.color;
  listing_line(out_)
      .text("<circle class=\"strange\" stroke=\"")
      .hex_color(c.red, c.green, c.blue)
      .text("\" stroke-width=\"")
      .exact(units(mark.width))
      .text("\" ")
      .keep();
  listing_line(out_)
      .text("cx=\"")
      .exact_coordinate(mark.center.x)
      .text("\" cy=\"")
      .exact_coordinate(mark.center.y)
      .text("\" r=\"")
      .exact(units(mark.radius))
      .text("\"/>")
      .end();
}

void svg_painter::end() {
  put(frame_.empty ? "</svg>\n" : "</g>\n</svg>\n");
  out_.deliver();
}

}  // namespace stichel
