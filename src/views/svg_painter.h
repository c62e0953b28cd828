// The SVG writer of the picture: an SVG 1.1 document of what the picture
// model decides, written as it comes (picture_model.h).
//
// The document's size is the frame's, its viewBox the frame's box, so that
// a point is written exactly as the file gives it; with y up a matrix on
// the drawing's group turns it over. Every length is written in design
// units, resolved at the document's own size (each length's least size in
// pixels applied there), so that every renderer draws it alike. Threads
// take the group's width; the other parts carry classes (kind-2, outline,
// dot, knot, strange).
//
// The same picture is often shown smaller, as a gallery's card: there a
// thread resolved at the full size would be thinner than its least size. So
// the document ends with a style sheet of media queries on its own size
// (a browser evaluates them against the size the picture is shown at) that
// resolve the lengths again for a few smaller sizes. A renderer without
// media queries (librsvg) keeps the lengths of the full size.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "text/output.h"
#include "text/utf8_text.h"
#include "views/picture_model.h"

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
  // A piece of thread of the sewn look, with its sheen.
  void sewn_stroke(const picture_stroke& stroke);
  // A stroke's points, as the polyline's attribute.
  void put_points(std::span<const picture_point> points);
  // The lengths that a part of one class has; a part of the picture model
  // has the same lengths wherever it is.
  struct part_lengths {
    std::optional<picture_length> width = {}, dash = {}, gap = {}, radius = {};
  };
  enum part : std::size_t {
    thread_part,
    jump_part,
    edge_part,
    jump_edge_part,
    dot_part,
    dot_edge_part,
    knot_part,
    knot_edge_part,
    mark_part,
    sheen_part,
    part_count
  };

  // A length in 1/256 units at the document's size.
  std::int64_t units(const picture_length& length) const { return units_at(length, full_px_); }
  // A length in 1/256 units where the longer side is `longer_px` pixels.
  std::int64_t units_at(const picture_length& length, double longer_px) const;
  // The first part of its class: its lengths, kept and resolved.
  void seen(part which, const part_lengths& lengths) {
    parts_[which] = lengths;
    const auto resolve = [this](const std::optional<picture_length>& length) {
      return length ? units(*length) : 0;
    };
    resolved_[which] = {.width = resolve(lengths.width),
                        .dash = resolve(lengths.dash),
                        .gap = resolve(lengths.gap),
                        .radius = resolve(lengths.radius)};
  }
  // Whether the lengths resolved where the longer side is `size` pixels
  // differ from the full size's, so that the style sheet has rules for it.
  bool needs_rules(std::uint32_t size) const;
  void write_smaller_sizes();
  // The frame's box as attributes (x, y, width and height), which the
  // fabric and the shadow's filter both cover.
  void write_frame_box();
  // The shadow's filter for the lengths resolved where the longer side is
  // `longer_px` pixels, named shadow followed by `suffix`.
  void write_shadow_filter(double longer_px, std::string_view suffix);
  // Whether the shadow's lengths at `longer_px` differ from the full size's.
  bool shadow_differs(double longer_px) const;
  void put(std::string_view text) { out_.put_text(text); }

  listing_output& out_;
  picture_frame frame_;
  double full_px_ = 0;
  std::array<std::optional<part_lengths>, part_count> parts_;
  // Each part's lengths in 1/256 units at the document's size.
  struct resolved_lengths {
    std::int64_t width, dash, gap, radius;
  };
  std::array<resolved_lengths, part_count> resolved_{};
  std::int64_t thread_width_ = 0;
  std::optional<picture_shadow> shadow_;
  std::uint32_t pieces_ = 0;  // of thread with a sheen, for their ids
  rgb_color stroke_color_{};
  char stroke_hex_[7] = {};
  xml_text_cleaner description_cleaner_;
};

}  // namespace stichel
