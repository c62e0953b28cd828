// The picture of a design, decided once: what is drawn, where, in which
// color and how wide, in which order. Painters only paint it: the SVG
// writer (svg_painter.h), a raster painter, a web page's canvas.
//
// The model is a view of the walk (walk.h). It keeps the stitches (at most
// 65535 coordinate records, fixed arrays, nothing that grows with the
// file) because the frame must be known before the first point is drawn,
// and hands the picture to its painter as a stream of calls, once:
//
//   begin(frame)            when the BMP name has been read (or, for a
//                           damaged design, when the reading failed)
//   title(text)             the design's BMP name, or the file's name
//   description(piece)...   the design's counts, then "\nRemark:\n" and
//                           the remark's text as it is read, in pieces
//   begin_drawing(drawing)  the remark has ended: the fabric and the
//                           thread width common to the strokes below
//   stroke(s), dot(d)...    each run in file order, back to front (in the
//   trimmed_jump(s)         sewn look each run's pieces, dots and trimmed
//                           jumps in the order of its stitches): a run
//                           whose thread is hard to tell from the fabric
//                           first gets all its edge marks (strokes and dots
//                           with edge set), then its thread: its pieces,
//                           then a dot at each knot; a run all in one
//                           place is one dot
//   mark(m)...              a ring at each point read from a strange record,
//                           over everything
//   end()                   the picture is whole; a painter delivers it
//
// Text is passed as the file holds it: any bytes, not necessarily UTF-8;
// a painter cleans it for its own format.
//
// How it looks, decided here (thread_width.h for the width), in one of two
// looks. The sewn look is the piece as it comes off the machine:
//   - Jumps are trimmed: not drawn. Knots are the thread itself, no wider
//     than it, so they add nothing; strange records have no ring.
//   - Each piece of thread is a darker stroke of the thread's width with a
//     lighter one, half as wide, along its middle (its sheen): a fill
//     shows its rows of thread, and averages about the thread's color.
//   - The threads cast one soft shadow on the fabric, down and to the
//     right, so that white thread on light fabric is seen by its relief.
//   - A run in one place is a dot as wide as the thread.
// The plan look is what one checks a design with:
//   - A thread is as wide as the design's own thread, so that stitches that
//     lie side by side cover their area as the thread does, and a fill
//     reads as filled; it is at least 1 pixel wide, and at most a
//     sixteenth of the frame's longer side (a wider one, chosen or the
//     design's own, would show no more and cost far more to paint).
//   - A thread of less than 3:1 contrast with the fabric has its edge
//     marked: under the whole run, the same pieces a pixel wider on either
//     side, in the thread's color made darker (light fabric) or lighter
//     (dark fabric) until it has 3:1; inside a fill the thread covers it.
//   - Jumps (segments to a record of kind 2) are half as wide and dashed.
//   - Dots (a run in one place, and knots: two or more stitches in one
//     place within a run) are three threads across.
//   - Strange records' points are marked by rings.
// In both:
//   - Every stroke of one role, every dot of one kind (dot or knot, edge or
//     not) and every mark has the same lengths in one picture, so that a
//     painter may resolve them once.
//
// Geometry is painter-neutral:
//   - Points and lengths are in 1/256 of the design's unit, exact integers
//     (a record's coordinate is whole + fraction / 256).
//   - The frame is the box of the design that is shown, and the size in
//     pixels that stichel-svg gives it (the longer side 800). A painter of
//     another size scales the frame to its own pixels, keeping the aspect
//     (frame.pixels_per_unit gives the factor), and centers it.
//   - With y up, a point's y is shown at frame.flip - y, so that larger y
//     is higher; the frame box is given after that flip (it is its own
//     mirror image).
//   - A length has a size in design units and a least size in pixels (for
//     a thread that would otherwise be too thin to see at a small size),
//     plus pixels added after that; a painter resolves it at its own pixel
//     size with picture_length::pixels.
//   - Colors are 8-bit sRGB, opaque; strokes have round caps and round
//     joins. Each stroke is one path: where its own segments overlap it is
//     painted once (as a renderer strokes a path), which is what keeps a
//     satin fill solid.
#pragma once

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "format/records.h"
#include "views/stitch_extent.h"
#include "views/thread_runs.h"

namespace stichel {

enum class y_axis { up, down };

enum class picture_look : std::uint8_t {
  sewn,  // the piece as it will be sewn
  plan,  // every move of the machine, for checking the design
};

struct rgb_color {
  std::uint8_t red, green, blue;
  bool operator==(const rgb_color&) const = default;
};

// The color of the fabric unless one is chosen.
inline constexpr rgb_color default_background = {0xfb, 0xfa, 0xf5};

// The color a run is drawn in where the map has no entry for its number.
inline constexpr rgb_color missing_color = {0x80, 0x80, 0x80};

// The longer side of a picture in pixels, at least and at most.
inline constexpr std::uint32_t least_picture_size = 16, most_picture_size = 4096;

// How the picture is drawn.
struct picture_options {
  y_axis axis = y_axis::up;
  // Every segment as thread, also those that end at a record of kind 2.
  bool plain = false;
  rgb_color background = default_background;
  // The thread's width in 1/256 units; 0: the design's own (thread_width.h).
  std::int64_t thread_width = 0;
  picture_look look = picture_look::sewn;
  // The longer side of stichel-svg's picture in pixels, least_picture_size
  // to most_picture_size, that its lengths are resolved at.
  std::uint32_t size = 800;
};

// "sewn" or "plan" as a look; nothing for any other text.
std::optional<picture_look> parse_picture_look(std::string_view text);
// The look's name, as parse_picture_look() reads it.
std::string_view picture_look_name(picture_look look);

// "#rrggbb" (either case) as a color; nothing for any other text.
std::optional<rgb_color> parse_hex_color(std::string_view text);

// A thread width in design units, a decimal number such as 0.4 or 2, in
// 1/256 units (to the nearest, at least 1); nothing for any other text, for
// a width of 0 or less, and for one of more than 65535 units.
std::optional<std::int64_t> parse_thread_width(std::string_view text);

// A point in 1/256 units.
struct picture_point {
  std::uint32_t x, y;
};

// A length of the drawing, shown as
//   max(in_256ths / 256 design units, least_px pixels) + plus_px pixels
// at the painter's pixel size.
struct picture_length {
  std::int64_t in_256ths = 0;
  double least_px = 0;
  double plus_px = 0;

  // The length in pixels, where one 1/256 unit is `px_per_256th` pixels.
  double pixels(double px_per_256th) const {
    return std::max(static_cast<double>(in_256ths) * px_per_256th, least_px) + plus_px;
  }

  // The length in whole 1/256 units, at least one, as the SVG states it,
  // where one 1/256 unit is `px_per_256th` pixels.
  std::int64_t in_256ths_at(double px_per_256th) const {
    if (least_px == 0 && plus_px == 0) return in_256ths;
    return std::max<std::int64_t>(1, std::llround(pixels(px_per_256th) / px_per_256th));
  }
};

struct picture_frame {
  // No stitch at all: a blank picture of 64 × 64 pixels, box 0 0 64 64
  // design units, and nothing to draw but the fabric.
  bool empty = false;
  // The box shown, in 1/256 units: the stitches and a margin.
  std::int64_t x = 0, y = 0, width = 0, height = 0;
  // stichel-svg's size of the picture: the box scaled so that its longer
  // side is the options' size (800 pixels), each side rounded to whole
  // pixels.
  std::uint32_t width_px = 0, height_px = 0;
  bool y_up = false;
  std::int64_t flip = 0;  // with y up, y is shown at flip - y
  // Whether pieces of thread may come with a sheen (the sewn look's), for
  // a painter that declares what they need before the first (the SVG's
  // link to each piece).
  bool sheens = false;

  // Pixels per 1/256 unit when the longer side is `longer_side_px` pixels.
  double pixels_per_unit(double longer_side_px) const {
    return longer_side_px / static_cast<double>(std::max<std::int64_t>(1, std::max(width, height)));
  }
};

// The soft shadow that the threads cast on the fabric, in the sewn look:
// the threads' shape in black, blurred by a Gaussian of deviation `blur`,
// moved by `offset_x` to the right and `offset_y` down (as shown, whichever
// way y grows), at `opacity` (0 to 1), under every thread.
struct picture_shadow {
  picture_length blur, offset_x, offset_y;
  double opacity;
};

struct picture_drawing {
  rgb_color fabric;  // fills the frame's box
  // The width of every stroke of role `thread`.
  picture_length thread_width;
  // The sewn look's shadow; none in the plan.
  std::optional<picture_shadow> shadow;
};

// What a stroke or dot is, for a painter that names its parts (the SVG's
// classes); the look is all in the stroke's own color and lengths.
enum class picture_role : std::uint8_t {
  thread,     // the thread of a run
  jump,       // segments that end at a record of kind 2: thin and dashed
  edge,       // under a thread of low contrast with the fabric: its edge
  jump_edge,  // the same, under a jump
};

// A lighter, narrower stroke along a thread's middle, over it, in the same
// points: the sheen of the sewn look.
struct picture_sheen {
  rgb_color color;
  picture_length width;
};

struct picture_stroke {
  picture_role role;
  rgb_color color;
  picture_length width;
  std::optional<picture_sheen> sheen;
  // Dashed when dash.in_256ths is not 0: dash, gap, dash, ...
  picture_length dash, gap;
  std::span<const picture_point> points;  // at least two
  // The stitch of the first point, counted from 0 in the stitch list, so
  // that a painter can show the design as far as it is sewn.
  std::uint32_t first_stitch;
};

// A run whose stitches are all in one place, or a knot: two or more
// stitches in one place within a run.
struct picture_dot {
  bool edge;  // the edge under a dot of low contrast with the fabric
  bool knot;
  rgb_color color;
  picture_point center;
  picture_length radius;
  // The run's stitches, from its first, counted as a stroke's.
  std::uint32_t first_stitch, stitches;
};

// A ring around a point read from a strange record.
struct picture_mark {
  rgb_color color;
  picture_point center;
  picture_length radius, width;
  std::uint32_t stitch;  // the point's, counted as a stroke's first
};

class picture_painter {
 public:
  virtual void begin(const picture_frame& frame) = 0;
  virtual void title(std::string_view text) = 0;
  virtual void description(std::string_view piece) = 0;
  // Whether the painter shows the remark in the description; for one that
  // does not, the remark is not read (a raster image holds no text).
  virtual bool shows_remark() const { return true; }
  virtual void begin_drawing(const picture_drawing& drawing) = 0;
  virtual void stroke(const picture_stroke& stroke) = 0;
  virtual void dot(const picture_dot& dot) = 0;
  virtual void mark(const picture_mark& mark) = 0;
  // In the sewn look, a stretch of jumps, which the picture trims: thin,
  // of role jump, in its run's color. Only a painter that shows the design
  // while it is being sewn draws it, and only while the jump is the stitch
  // being sewn.
  virtual void trimmed_jump(const picture_stroke&) {}
  virtual void end() = 0;

 protected:
  ~picture_painter() = default;
};

class picture_model {
 public:
  static constexpr std::size_t most_stitches = 65535;

  // `path` names the file in the title when the design names no picture.
  picture_model(picture_painter& painter, std::string_view path, const picture_options& options);

  void header(const design_header&) { started_ = true; }
  void color_map(std::uint16_t) {}
  void color(std::uint32_t index, const color_map_entry& entry) {
    if (index < palette_.size()) {
      palette_[index] = {entry.red, entry.green, entry.blue};
      colors_read_ = index + 1;
    }
  }
  void stitch_list(std::uint16_t) {}
  void stitch(const stitch_record& record);
  void color_change(const stitch_record& record) {
    ++color_changes_;
    runs_of_thread_.color_change(color_number(record));
  }
  void other_record(const stitch_record&) { ++other_records_; }
  void strange_record(const stitch_record& record) {
    ++strange_records_;
    if (classify(record) == record_class::coordinate) strange_.set(point_count_ - 1);
  }
  void bmp_name(std::string_view name) { begin(name); }
  void remark_start() { painter_.description("\nRemark:\n"); }
  bool remark_text(std::string_view text) {
    if (!painter_.shows_remark()) return false;
    painter_.description(text);
    return true;
  }
  // The picture is whole here and goes out at once, even if a pipe is still
  // to be drained.
  void remark_end() { finish(); }
  void end(std::uint64_t) {
    if (!finished_) finish();
  }

  // After a failed read: the picture of what was read, if the file was a
  // design at all.
  void finish_damaged();

  // Whether the file was accepted as a design, so that there is a picture.
  bool started() const { return started_; }

 private:
  struct run {
    std::uint32_t first_point;
    std::uint8_t color_number;
  };
  struct pen;

  void begin(std::string_view bmp_name);
  void finish();
  // The thread's width in 1/256 units, at most a sixteenth of the frame:
  // the one chosen, or the design's own, or one from the frame for a
  // design that has none.
  std::int64_t thread_width();
  std::int64_t chosen_or_own_thread_width();
  void draw_run(std::size_t index, const pen& lengths);
  // The run's points from `first` to before `end`, in one color: as thread,
  // or as the edge under it.
  void draw_pieces(std::uint32_t first, std::uint32_t end, rgb_color color, const pen& lengths,
                   bool edge);
  std::uint32_t run_end(std::size_t index) const {
    return index + 1 < run_count_ ? runs_[index + 1].first_point : point_count_;
  }
  void draw_strange_marks(const pen& lengths);
  // Whether the segment that ends at point `index` is drawn apart.
  bool kind_2_segment(std::uint32_t index) const { return !options_.plain && kind_2_.test(index); }
  bool sewn() const { return options_.look == picture_look::sewn; }
  // The run's points in the sewn look: each stretch of thread between
  // jumps, with its sheen.
  void draw_sewn_pieces(std::uint32_t first, std::uint32_t end, rgb_color color,
                        const pen& lengths);
  void sewn_dot(std::uint32_t first, std::uint32_t end, rgb_color color, const pen& lengths);

  picture_painter& painter_;
  std::string_view path_;
  picture_options options_;
  bool started_ = false, begun_ = false, finished_ = false;
  picture_frame frame_;

  std::array<rgb_color, 256> palette_{};
  std::uint32_t colors_read_ = 0;

  std::array<picture_point, most_stitches> points_;
  std::array<run, most_stitches> runs_;
  std::bitset<most_stitches> strange_, kind_2_;
  std::uint32_t point_count_ = 0, run_count_ = 0;
  thread_runs runs_of_thread_;
  stitch_extent extent_;

  std::uint64_t color_changes_ = 0, other_records_ = 0, strange_records_ = 0;
};

}  // namespace stichel
