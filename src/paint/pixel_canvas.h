// Antialiased shapes drawn straight into 32-bit pixels: round-capped lines,
// solid or dashed, discs and rings, each in one opaque color.
//
// A design's picture can hold 65,535 long segments crossing one another;
// a general path filler spends microseconds on each (cairo's took 2.4 s for
// the largest design at 800 pixels). Here a shape costs only the pixels it
// covers: each row's span is found from the shape's equations, and each
// pixel's coverage from its center's distance to the shape, as a box one
// pixel wide across the edge would see it.
//
// The pixels are one 32-bit word each, 0xAARRGGBB in the machine's byte
// order, premultiplied by alpha.
//
// Each shape is laid under what is drawn already: a picture is painted
// from its top down, its fabric last. Where many threads cross, the few on
// top cover each pixel wholly, and the part of a row of a shape whose
// pixels are all covered already costs only the finding of it (each row's
// blocks of 8 pixels covered wholly are known): a shape costs about the
// pixels it can still change, however many lie over it. So within a
// stroke: its coverage only grows, up to whole, and where a row's is whole already
// the stroke's later pieces pass over it; a stroke of threads far wider
// than a pixel, crossing the same pixels many times over, costs about its
// area, not its area times its stitches.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace stichel {

struct pixel_point {
  double x, y;  // in pixels; a pixel's center is at (column + 0.5, row + 0.5)
};

// An opaque color as a pixel: 0xffRRGGBB.
constexpr std::uint32_t opaque_pixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return 0xff000000u | std::uint32_t{red} << 16 | std::uint32_t{green} << 8 | blue;
}

// A pixel's color with its alpha not premultiplied, as an image file or
// a bitmap of another program holds it.
struct straight_color {
  std::uint8_t red, green, blue, alpha;
};
constexpr straight_color unpremultiplied(std::uint32_t pixel) {
  std::uint32_t red = pixel >> 16 & 0xff, green = pixel >> 8 & 0xff, blue = pixel & 0xff;
  const std::uint32_t alpha = pixel >> 24;
  if (alpha != 0 && alpha != 255) {
    red = (red * 255 + alpha / 2) / alpha;
    green = (green * 255 + alpha / 2) / alpha;
    blue = (blue * 255 + alpha / 2) / alpha;
  }
  return {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
          static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(alpha)};
}

// Dashes along a line, in pixels: `dash` drawn, `gap` not, from `offset`
// along the pattern where the line starts. Each dash has round ends.
struct dash_pattern {
  double dash = 0, gap = 0;
};

struct laid_pixels;

// Room for the coverage of one stroke over a canvas's rows: the pieces of
// a stroke add up there before its color goes in, so that stitches lying
// side by side cover the pixels between them as one fill does, and the
// color is laid once where they overlap.
struct reached;

class stroke_buffer {
 public:
  stroke_buffer(int width, int rows);

 private:
  friend class pixel_canvas;
  friend reached reach_of(stroke_buffer& room);
  std::vector<std::uint8_t> cells_;
  std::vector<int> first_, last_;  // each row's columns reached, or none
  // Each row's run of columns whose coverage is whole, or none: what the
  // stroke's later pieces lay there adds nothing, and is passed over.
  std::vector<int> whole_first_, whole_last_;
  int top_, bottom_;               // the rows reached, or none
};

// The rows `first_row` to before `end_row` of an image `width` pixels
// wide, whose row `first_row` starts at `pixels`; `stride` is the number of
// pixels from one row to the next. Shapes are given in the whole image's
// pixels and drawn where they fall within these rows, so that an image can
// be drawn band by band, each band small enough to stay in the processor's
// cache, or each in its own thread.
class pixel_canvas {
 public:
  pixel_canvas(std::uint32_t* pixels, int width, int first_row, int end_row, std::ptrdiff_t stride)
      : pixels_(pixels),
        width_(width),
        first_row_(first_row),
        end_row_(end_row),
        stride_(stride),
        covered_blocks_((static_cast<std::size_t>(std::max(width, 0)) / block_width + 64) / 64),
        opaque_words_((static_cast<std::size_t>(std::max(width, 0)) / opaque_block + 64) / 64),
        opaque_(opaque_words_ * static_cast<std::size_t>(std::max(end_row - first_row, 0))) {}

  int width() const { return width_; }
  int first_row() const { return first_row_; }
  int end_row() const { return end_row_; }

  // The opaque `pixel` laid under every pixel: each becomes opaque.
  void lay_fabric(std::uint32_t pixel);

  // Whether every pixel of the rows from column `left` to `right` was
  // wholly covered when last looked at, every few shapes: what lies there
  // cannot show, and need not be drawn.
  bool hidden(double left, double right) const;

  // From begin_stroke() to end_stroke(), lines and dashed lines add to the
  // stroke's coverage in `room` (as wide as the canvas, with room for its
  // rows), and their color is not used; end_stroke() lays the color under
  // what they cover.
  void begin_stroke(stroke_buffer& room) { stroke_ = &room; }
  void end_stroke(std::uint32_t color);

  // The points within `half_width` of the segment from `a` to `b`: a line
  // with round ends (a disc where a and b are one point).
  void line(pixel_point a, pixel_point b, double half_width, std::uint32_t color);

  // Within a stroke, a segment of a polyline, `first` or not, and followed
  // by the segment to `next` or not: where one segment goes on from
  // another, the pixels at the corner are covered by one of them, so that
  // the segments of a line add up without overlapping where it goes on
  // straight, and the corner is round outside.
  void stroke_segment(pixel_point a, pixel_point b, double half_width, bool first,
                      const pixel_point* next);

  // The same line in dashes; `offset` is how far along the pattern the
  // line starts, so that the dashes of a polyline run on across its
  // corners.
  void dashed_line(pixel_point a, pixel_point b, double half_width, const dash_pattern& dashes,
                   double offset, std::uint32_t color);

  void disc(pixel_point center, double radius, std::uint32_t color);

  // The points within `half_width` of the circle of `radius` about `center`.
  void ring(pixel_point center, double radius, double half_width, std::uint32_t color);

  // Whether the canvas has done the most work it does: rows of shapes
  // looked at and pixels drawn, about 20 ms of a core's time. No
  // ordinary design comes near it, in any band of rows; a design made to
  // cost far more (tens of thousands of long stitches over one another)
  // is drawn as far as it allows, from the top down, and its painter
  // lays no more shapes.
  bool spent() const { return work_ >= most_work; }

  // Whether the shape laid last (a stroke, a disc, a ring) changed any
  // pixel; a line laid outside a stroke is taken to have. Coverage laid
  // under a pixel only ever adds to it, and adds less the more the pixel
  // is covered already: where a shape changed nothing, the same shape
  // laid again, whatever its color, changes nothing either.
  bool changed() const { return changed_; }

  // The pixel at column x of row y, a row of the band.
  std::uint32_t at(int x, int y) const { return pixels_[(y - first_row_) * stride_ + x]; }

 private:
  std::uint32_t* pixels_;
  int width_, first_row_, end_row_;
  std::ptrdiff_t stride_;
  stroke_buffer* stroke_ = nullptr;
  bool changed_ = false;

  // Blocks of columns, all the rows across, whose pixels are all covered
  // wholly, a bit each; looked at again after every few shapes laid.
  static constexpr int block_width = 32, shapes_between_looks = 128;
  std::vector<std::uint64_t> covered_blocks_;
  int shapes_since_look_ = 0;

  // Each row's blocks of 8 pixels that are all opaque, a bit each, set as
  // shapes are laid: what a later shape would lay there cannot show, and
  // is passed over, so that a shape costs the pixels it can still change,
  // however many shapes cover the same pixels. Lines laid outside a
  // stroke leave the bits as they are: a block not known to be opaque is
  // only drawn.
  static constexpr int opaque_block = 8;
  std::size_t opaque_words_;
  std::vector<std::uint64_t> opaque_;

  static constexpr std::int64_t most_work = std::int64_t{1} << 20;
  std::int64_t work_ = 0;

  laid_pixels laid();
  void shape_laid();
  // Sets the bits of the blocks of row y, from column `first` to `last`,
  // whose pixels are all opaque.
  void note_opaque(int y, int first, int last);
};

}  // namespace stichel
