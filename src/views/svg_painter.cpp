/*
 * Writes the picture out as SVG text while the picture model's calls arrive, keeping no shapes,
 * only the lengths of each part. The order of calls matters: title() leaves a description open
 * that begin_drawing() closes, and begin_drawing() opens the group that end() closes. The first
 * shape of a part stores its lengths through seen(), and later shapes of that part reuse them.
 * end() resolves them again for smaller sizes, which is why the style sheet follows the drawing.
 */
#include "views/svg_painter.h"

#include <algorithm>

#include "text/line.h"
#include "text/number_format.h"

namespace stichel {

namespace {

// The sizes, of the longer side in pixels, that the lengths are resolved
// at again for the picture shown smaller: each for every size from it to
// the one above.
constexpr std::uint32_t smaller_sizes[] = {600, 400, 300, 200, 150, 100, 64, 32};

// The class selectors of the parts, for the style sheet.
constexpr std::string_view part_selectors[] = {
    "g",     ".kind-2",       ".outline", ".kind-2.outline", ".dot", ".dot.outline",
    ".knot", ".knot.outline", ".strange", ".sheen"};

}  // namespace

std::int64_t svg_painter::units_at(const picture_length& length, double longer_px) const {
  return length.in_256ths_at(frame_.pixels_per_unit(longer_px));
}

// Compares whole 1/256 units, so a change too small to alter the number makes no rule. Both
// write_smaller_sizes() and end() ask this, so that a shadow filter is defined for each size whose
// rules name one.
bool svg_painter::needs_rules(std::uint32_t size) const {
  const auto differs = [this, size](const std::optional<picture_length>& length) {
    return length && units_at(*length, size) != units(*length);
  };
  bool any = shadow_differs(size);
  for (const auto& lengths : parts_) {
    any = any || (lengths && (differs(lengths->width) || differs(lengths->dash) ||
                              differs(lengths->gap) || differs(lengths->radius)));
  }
  return any;
}

void svg_painter::write_smaller_sizes() {
  const bool wide = frame_.width_px >= frame_.height_px;
  std::uint32_t above = std::max(frame_.width_px, frame_.height_px);
  // The sizes must fall: each block's limit is lower than the one before, and where several match,
  // the later one wins. For a longer side of 1000, size 600 serves up to 999 pixels, then 400 up
  // to 599. Lengths are resolved at the low end of each range, so that a least size in pixels
  // holds across it.
  for (const std::uint32_t size : smaller_sizes) {
    if (size >= above) continue;
    if (needs_rules(size)) {
      // Every part's rule, so that a rule of a shorter selector (.kind-2)
      // never stands for a longer one (.kind-2.outline) that has its own.
      listing_line(out_)
          .text(wide ? "@media (max-width: " : "@media (max-height: ")
          .decimal(above - 1)
          .text("px) {")
          .end();
      for (std::size_t which = 0; which < part_count; ++which) {
        const std::optional<part_lengths>& lengths = parts_[which];
        if (!lengths) continue;
        listing_line line(out_);
        // parts_ and part_selectors share an index, so the selectors must stay in the order of the
        // part enum.
        line.text(part_selectors[which]).text(" {");
        // In this style sheet px means a user unit of the drawing, here a design unit, not a pixel
        // of the screen. A rule overrides the attribute of the same name on an element it matches.
        if (lengths->width)
          line.text(" stroke-width: ").exact(units_at(*lengths->width, size)).text("px;");
        // stroke() stores dash and gap together, so a dash implies a gap.
        if (lengths->dash) {
          line.text(" stroke-dasharray: ")
              .exact(units_at(*lengths->dash, size))
              .text("px ")
              .exact(units_at(*lengths->gap, size))
              .text("px;");
        }
        if (lengths->radius) line.text(" r: ").exact(units_at(*lengths->radius, size)).text("px;");
        line.text(" }").end();
      }
      if (shadow_)
        listing_line(out_).text("#threads { filter: url(#shadow-").decimal(size).text("); }").end();
      put("}\n");
    }
    above = size;
  }
}

// Opacity is a ratio, not a length, so it is the same at every size and not compared.
bool svg_painter::shadow_differs(double longer_px) const {
  if (!shadow_) return false;
  const auto differs = [this, longer_px](const picture_length& length) {
    return units_at(length, longer_px) != units(length);
  };
  return differs(shadow_->blur) || differs(shadow_->offset_x) || differs(shadow_->offset_y);
}

void svg_painter::write_frame_box() {
  listing_line(out_)
      .text("x=\"")
      .exact(frame_.x)
      .text("\" y=\"")
      .exact(frame_.y)
      .text("\" width=\"")
      .exact(frame_.width)
      .text("\" height=\"")
      .exact(frame_.height)
      .text("\"")
      .keep();
}

void svg_painter::write_shadow_filter(double longer_px, std::string_view suffix) {
  // Over the whole frame, which is its own mirror image: a region of the
  // threads' own box would be empty for a design in one straight line.
  // Moved down as shown: with y up, the group's y grows upward.
  const std::int64_t down = units_at(shadow_->offset_y, longer_px);
  // The blurred and offset alpha is faded by the slope and merged first, so it lies under the
  // threads. The merge node without an input takes the result of the step before it.
  listing_line(out_)
      .text("<filter id=\"shadow")
      .text(suffix)
      .text("\" filterUnits=\"userSpaceOnUse\" ")
      .keep();
  write_frame_box();
  listing_line(out_)
      .text(
          " color-interpolation-filters=\"sRGB\"><feGaussianBlur in=\"SourceAlpha\" "
          "stdDeviation=\"")
      .exact(units_at(shadow_->blur, longer_px))
      .text("\"/><feOffset dx=\"")
      .exact(units_at(shadow_->offset_x, longer_px))
      .text("\" dy=\"")
      .exact(frame_.y_up ? -down : down)
      .keep();
  std::array<char, fixed_room> room;
  listing_line(out_)
      .text("\"/><feComponentTransfer><feFuncA type=\"linear\" slope=\"")
      .text(format_fixed(room, shadow_->opacity, 2))
      .text(
          "\"/></feComponentTransfer><feMerge><feMergeNode/>"
          "<feMergeNode in=\"SourceGraphic\"/></feMerge></filter>")
      .end();
}

void svg_painter::begin(const picture_frame& frame) {
  frame_ = frame;
  // units() resolves lengths with this and frame_, so begin() must come before anything that has a
  // length.
  full_px_ = std::max(frame.width_px, frame.height_px);
  put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" ");
  // sewn_stroke() writes xlink:href, which needs this prefix declared.
  if (frame.sheens) {
    put("xmlns:xlink=\"http://www.w3.org/1999/xlink\" ");
  }
  // With nothing to frame, the viewBox is in pixels; otherwise it is in design units, which the
  // viewer scales to the pixel size.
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

// The cleaner keeps its state between pieces, so a character split across two can be joined;
// begin_drawing() finishes it before closing the element.
void svg_painter::description(std::string_view piece) {
  description_cleaner_.feed(piece, [this](std::string_view cleaned) { put(cleaned); });
}

void svg_painter::begin_drawing(const picture_drawing& drawing) {
  description_cleaner_.finish([this](std::string_view cleaned) { put(cleaned); });
  put("</desc>\n");
  const rgb_color fabric = drawing.fabric;
  // The fabric alone: no group is opened here, and end() makes the same test before closing one.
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
  put("<rect ");
  write_frame_box();
  listing_line(out_)
      .text(" fill=\"")
      .hex_color(fabric.red, fabric.green, fabric.blue)
      .text("\"/>")
      .end();
  // The width the group carries; a thread writes a width of its own only where it differs from
  // this.
  thread_width_ = units(drawing.thread_width);
  shadow_ = drawing.shadow;
  // Only the full size's filter can be written yet, as needs_rules() depends on the parts seen
  // while drawing.
  if (shadow_) {
    put("<defs>\n");
    write_shadow_filter(full_px_, "");
    put("</defs>\n");
  }
  listing_line(out_)
      .text(shadow_ ? "<g id=\"threads\" filter=\"url(#shadow)\" fill=\"none\" stroke-width=\""
                    : "<g fill=\"none\" stroke-width=\"")
      .exact(thread_width_)
      .text("\" stroke-linecap=\"round\" stroke-linejoin=\"round\"")
      .keep();
  // Maps y to flip - y: with a flip of 100, a point at 30 is drawn at 70.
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
  // A run's pieces come one after another in its color.
  if (stroke.color != stroke_color_ || stroke_hex_[0] != '#') {
    // stroke_hex_ starts as zeros, so the test of its first character gets the first stroke's
    // color formatted even when it is black, the value stroke_color_ starts with. The text has no
    // terminating NUL and is passed on by its size.
    stroke_color_ = stroke.color;
    format_hex_color(stroke_hex_, stroke_color_.red, stroke_color_.green, stroke_color_.blue);
  }
  if (stroke.sheen) {
    sewn_stroke(stroke);
    return;
  }
  // A piece of thread has no class and takes the group's width.
  static constexpr std::string_view classes[] = {"", " class=\"kind-2\"", " class=\"outline\"",
                                                 " class=\"kind-2 outline\""};
  listing_line line(out_);
  line.text("<polyline")
      .text(classes[static_cast<std::size_t>(stroke.role)])
      .text(" stroke=\"")
      .text({stroke_hex_, sizeof stroke_hex_})
      .text("\"");
  const part which = stroke.role == picture_role::thread ? thread_part
                     : stroke.role == picture_role::jump ? jump_part
                     : stroke.role == picture_role::edge ? edge_part
                                                         : jump_edge_part;
  if (!parts_[which]) {
    // A dash of zero means a solid line; dash and gap then stay unset and get no rule.
    if (stroke.dash.in_256ths != 0) {
      seen(which, {.width = stroke.width, .dash = stroke.dash, .gap = stroke.gap});
    } else {
      seen(which, {.width = stroke.width});
    }
  }
  const resolved_lengths& lengths = resolved_[which];
  const std::int64_t width = lengths.width;
  if (stroke.role != picture_role::thread || width != thread_width_) {
    line.text(" stroke-width=\"").exact(width).text("\"");
  }
  line.keep();
  if (stroke.dash.in_256ths != 0) {
    listing_line(out_)
        .text(" stroke-dasharray=\"")
        .exact(lengths.dash)
        .space()
        .exact(lengths.gap)
        .text("\"")
        .keep();
  }
  put_points(stroke.points);
  listing_line(out_).text("\"/>").end();
}

void svg_painter::sewn_stroke(const picture_stroke& stroke) {
  // A piece of thread in its color, taking the group's width, and its sheen
  // a use of its points.
  if (!parts_[thread_part]) seen(thread_part, {.width = stroke.width});
  if (!parts_[sheen_part]) seen(sheen_part, {.width = stroke.sheen->width});
  listing_line line(out_);
  // The color sits on a group around the polyline because the use below repeats the polyline: a
  // stroke color on the polyline itself would win over the sheen's, which reaches it by
  // inheritance.
  line.text("<g stroke=\"")
      .text({stroke_hex_, sizeof stroke_hex_})
      .text("\"><polyline id=\"t")
      .decimal(++pieces_)
      .text("\"");
  if (resolved_[thread_part].width != thread_width_) {
    line.text(" stroke-width=\"").exact(resolved_[thread_part].width).text("\"");
  }
  line.keep();
  put_points(stroke.points);
  const rgb_color c = stroke.sheen->color;
  // Written after the thread, so that the sheen is painted over it; pieces_ still holds the number
  // of the id above.
  listing_line(out_)
      .text("\"/></g><use xlink:href=\"#t")
      .decimal(pieces_)
      .text("\" class=\"sheen\" stroke=\"")
      .hex_color(c.red, c.green, c.blue)
      .text("\" stroke-width=\"")
      .exact(resolved_[sheen_part].width)
      .text("\"/>")
      .end();
}

// Leaves the attribute's quote open for the caller to close. Two points come out in the form 1,2
// 3,4.
void svg_painter::put_points(std::span<const picture_point> points) {
  put(" points=\"");
  bool first = true;
  for (const picture_point& p : points) {
    listing_line(out_)
        .text(first ? "" : " ")
        .exact_coordinate(p.x)
        .text(",")
        .exact_coordinate(p.y)
        .keep();
    first = false;
  }
}

void svg_painter::dot(const picture_dot& dot) {
  // Relies on the enum placing each edge part directly after its plain one: knot_part + 1 is
  // knot_edge_part.
  const auto which = static_cast<part>((dot.knot ? knot_part : dot_part) + dot.edge);
  if (!parts_[which]) seen(which, {.radius = dot.radius});
  const rgb_color c = dot.color;
  listing_line(out_)
      .text(dot.knot ? "<circle class=\"knot" : "<circle class=\"dot")
      .text(dot.edge ? " outline\" fill=\"" : "\" fill=\"")
      .hex_color(c.red, c.green, c.blue)
      .text("\" cx=\"")
      .exact_coordinate(dot.center.x)
      .text("\" cy=\"")
      .exact_coordinate(dot.center.y)
      .keep();
  listing_line(out_).text("\" r=\"").exact(resolved_[which].radius).text("\"/>").end();
}

void svg_painter::mark(const picture_mark& mark) {
  if (!parts_[mark_part]) seen(mark_part, {.width = mark.width, .radius = mark.radius});
  const rgb_color c = mark.color;
  // Drawn as a ring, since the circle sets only a stroke and inherits the group's fill of none.
  listing_line(out_)
      .text("<circle class=\"strange\" stroke=\"")
      .hex_color(c.red, c.green, c.blue)
      .text("\" stroke-width=\"")
      .exact(resolved_[mark_part].width)
      .text("\" ")
      .keep();
  listing_line(out_)
      .text("cx=\"")
      .exact_coordinate(mark.center.x)
      .text("\" cy=\"")
      .exact_coordinate(mark.center.y)
      .text("\" r=\"")
      .exact(resolved_[mark_part].radius)
      .text("\"/>")
      .end();
}

void svg_painter::end() {
  if (frame_.empty) {
    put("</svg>\n");
  } else {
    put("</g>\n");
    if (shadow_) {
      // The shadow's filter at each smaller size that has lengths of its
      // own, as the style sheet names them.
      put("<defs>\n");
      // This walk must match the one in write_smaller_sizes(), or a rule could name a filter that
      // is not defined.
      std::uint32_t above = std::max(frame_.width_px, frame_.height_px);
      for (const std::uint32_t size : smaller_sizes) {
        if (size >= above) continue;
        if (needs_rules(size)) {
          // Room for the hyphen and the digits, at most three for these sizes: 600 gives the id
          // shadow-600.
          char suffix[16];
          char* end = format_decimal(suffix + 1, size);
          suffix[0] = '-';
          write_shadow_filter(size, {suffix, static_cast<std::size_t>(end - suffix)});
        }
        above = size;
      }
      put("</defs>\n");
    }
    if (std::any_of(parts_.begin(), parts_.end(), [](const auto& p) { return p.has_value(); })) {
      put("<style>\n");
      write_smaller_sizes();
      put("</style>\n");
    }
    put("</svg>\n");
  }
  out_.deliver();
}

}  // namespace stichel
