/*
 * Gathers a picture, as the model paints it, into three growing lists (shapes, points and needle
 * positions), which end() packs into one flat array of floats. begin() has to come first, since it
 * empties the lists and sets the frame and scale by which every later point and length is
 * converted. Shapes refer to their points by index, so strokes, dots and rings share one point
 * list. The packed array stays empty from begin() until end() has run.
 */
#include "web/player_drawing.h"

#include <algorithm>

namespace stichel::web {

void player_drawing::begin(const picture_frame& frame) {
  frame_ = frame;
  px_per_256th_ = frame.pixels_per_unit(std::max(frame.width_px, frame.height_px));
  // The lists are members that outlive a picture, so one object can take design after design;
  // without this the next would be appended to the last.
  shapes_.clear();
  points_.clear();
  stitches_.clear();
  floats_.clear();
}

void player_drawing::begin_drawing(const picture_drawing& drawing) {
  fabric_ = drawing.fabric;
  shadow_ = drawing.shadow;
}

float player_drawing::units(const picture_length& length) const {
  return static_cast<float>(length.in_256ths_at(px_per_256th_)) / 256;
}

float player_drawing::x_of(const picture_point& p) const {
  return static_cast<float>(p.x) / 256;
}

float player_drawing::y_of(const picture_point& p) const {
  // Turned over within the frame when y is up: with a flip of 1000, a y of 200 is shown at 800,
  // which is 3.125 units.
  const std::int64_t shown = frame_.y_up ? frame_.flip - std::int64_t{p.y} : std::int64_t{p.y};
  return static_cast<float>(shown) / 256;
}

void player_drawing::place_stitch(std::uint32_t stitch, const picture_point& p) {
  const std::size_t at = std::size_t{stitch} * 2;
  // Grows only as far as needed: stitch 3 fills floats 6 and 7, so the size becomes at least 8.
  // Stitches passed over stay at 0, 0 until placed, and placing one again overwrites it.
  if (stitches_.size() < at + 2) stitches_.resize(at + 2);
  stitches_[at] = x_of(p);
  stitches_[at + 1] = y_of(p);
}

void player_drawing::add_stroke(const picture_stroke& stroke, shape_kind kind) {
  // Counted in points, not floats: with 10 floats stored, the stroke begins at point 5.
  const auto first_point = static_cast<std::uint32_t>(points_.size() / 2);
  std::uint32_t stitch = stroke.first_stitch;
  for (const picture_point& p : stroke.points) {
    points_.push_back(x_of(p));
    points_.push_back(y_of(p));
    place_stitch(stitch++, p);
  }
  shapes_.push_back({.kind = kind,
                     .color = stroke.color,
                     .width = units(stroke.width),
                     .radius = 0,
                     .dash = stroke.dash.in_256ths == 0 ? 0 : units(stroke.dash),
                     .gap = stroke.dash.in_256ths == 0 ? 0 : units(stroke.gap),
                     .first_stitch = stroke.first_stitch,
                     .stitches = static_cast<std::uint32_t>(stroke.points.size()),
                     .first_point = first_point,
                     .edge = stroke.role == picture_role::edge ||
                             stroke.role == picture_role::jump_edge});
}

void player_drawing::stroke(const picture_stroke& stroke) {
  add_stroke(stroke, shape_kind::stroke);
  if (stroke.sheen) {
    // Over its thread, in the same points.
    shape sheen = shapes_.back();
    // A copy, since push_back may move the shapes. It keeps the thread's points, stitches and
    // dashes; only color and width differ.
    sheen.color = stroke.sheen->color;
    sheen.width = units(stroke.sheen->width);
    shapes_.push_back(sheen);
  }
}

void player_drawing::trimmed_jump(const picture_stroke& jump) {
  add_stroke(jump, shape_kind::trimmed_jump);
}

void player_drawing::dot(const picture_dot& dot) {
  // Every stitch of the dot gets its own position, though all are the same, so that stitch numbers
  // still index the needle's list.
  for (std::uint32_t i = 0; i < dot.stitches; ++i) place_stitch(dot.first_stitch + i, dot.center);
  const auto first_point = static_cast<std::uint32_t>(points_.size() / 2);
  points_.push_back(x_of(dot.center));
  points_.push_back(y_of(dot.center));
  // A knot is one once its second stitch is sewn.
  const std::uint32_t shown_from = dot.knot ? 1 : 0;
  // A knot of 3 stitches from stitch 7 is shown from 8, with 2 stitches. The subtraction is
  // unsigned, so a knot needs at least one stitch.
  shapes_.push_back({.kind = shape_kind::dot,
                     .color = dot.color,
                     .width = 0,
                     .radius = units(dot.radius),
                     .dash = 0,
                     .gap = 0,
                     .first_stitch = dot.first_stitch + shown_from,
                     .stitches = dot.stitches - shown_from,
                     .first_point = first_point,
                     .edge = dot.edge});
}

// Adds a point for the ring but no needle position.
void player_drawing::mark(const picture_mark& mark) {
  const auto first_point = static_cast<std::uint32_t>(points_.size() / 2);
  points_.push_back(x_of(mark.center));
  points_.push_back(y_of(mark.center));
  shapes_.push_back({.kind = shape_kind::ring,
                     .color = mark.color,
                     .width = units(mark.width),
                     .radius = units(mark.radius),
                     .dash = 0,
                     .gap = 0,
                     .first_stitch = mark.stitch,
                     .stitches = 1,
                     .first_point = first_point,
                     .edge = false});
}

void player_drawing::end() {
  const auto f = [](auto value) { return static_cast<float>(value); };
  const std::size_t stitches = stitches_.size() / 2;
  const picture_shadow none{};
  const picture_shadow& cast = shadow_ ? *shadow_ : none;
  floats_ = {f(frame_.x) / 256,
             f(frame_.y) / 256,
             f(frame_.width) / 256,
             f(frame_.height) / 256,
             f(fabric_.red),
             f(fabric_.green),
             f(fabric_.blue),
             f(stitches),
             f(shapes_.size()),
             f(frame_.empty ? 1 : 0),
             shadow_ ? units(cast.blur) : 0,
             shadow_ ? units(cast.offset_x) : 0,
             shadow_ ? units(cast.offset_y) : 0,
             f(cast.opacity)};
  // With 2 shapes, 3 points and 5 stitches: 14 + 24 + 6 + 10 = 54 floats, the points from 38 and
  // the stitches from 44.
  floats_.reserve(header_size + shapes_.size() * shape_size + points_.size() + stitches_.size());
  for (const shape& s : shapes_) {
    // The kind goes out as its number, so the order of shape_kind is part of the layout, as is the
    // order of these twelve values.
    floats_.insert(floats_.end(),
                   {f(static_cast<int>(s.kind)), f(s.color.red), f(s.color.green), f(s.color.blue),
                    s.width, s.radius, s.dash, s.gap, f(s.first_stitch), f(s.stitches),
                    f(s.first_point), f(s.edge ? 1 : 0)});
  }
  floats_.insert(floats_.end(), points_.begin(), points_.end());
  floats_.insert(floats_.end(), stitches_.begin(), stitches_.end());
}

}  // namespace stichel::web
