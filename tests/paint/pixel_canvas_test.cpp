// The shapes of the raster painter: each covers what it should, with the
// weight a box filter gives it, wherever and however it lies.
#include "paint/pixel_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace stichel {
namespace {

constexpr std::uint32_t nothing = 0, white = opaque_pixel(255, 255, 255);

// A transparent image on which white shapes are drawn; the white in a
// pixel is the share of it that the shapes cover.
struct image {
  int width, height;
  std::vector<std::uint32_t> pixels;

  image(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, nothing) {}

  pixel_canvas canvas() { return {pixels.data(), width, 0, height, width}; }
  // Rows first to before end only, as a band of the image.
  pixel_canvas band(int first, int end) {
    return {pixels.data() + static_cast<std::ptrdiff_t>(first) * width, width, first, end, width};
  }

  double covered(int x, int y) const { return (pixels[y * width + x] & 0xff) / 255.0; }
  double total() const {
    double sum = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) sum += covered(x, y);
    }
    return sum;
  }
};

// A line covers its length times its width, plus its round ends, at any
// angle and any width, a thin one too; in its middle, a line of a pixel
// or more covers the pixels it passes over.
TEST(PixelCanvas, LinesCoverTheirArea) {
  const struct {
    double angle, width;
  } cases[] = {
      {0, 1.5},   {0.3, 1.5}, {std::numbers::pi / 4, 1.5}, {1.2, 3}, {std::numbers::pi / 2, 1},
      {2.5, 0.6}, {0.7, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "angle " << c.angle << ", width " << c.width);
    image drawn(120, 120);
    const double length = 60, r = c.width / 2;
    const pixel_point a{60 - std::cos(c.angle) * length / 2, 60 - std::sin(c.angle) * length / 2};
    const pixel_point b{60 + std::cos(c.angle) * length / 2, 60 + std::sin(c.angle) * length / 2};
    drawn.canvas().line(a, b, r, white);
    const double area = length * c.width + std::numbers::pi * r * r;
    EXPECT_NEAR(drawn.total(), area, 0.04 * area + 1);
    if (c.width >= 3) {
      EXPECT_EQ(drawn.pixels[60 * 120 + 60], white);
    }
    // Nothing far from it.
    EXPECT_EQ(drawn.pixels[5 * 120 + 115], nothing);
  }
}

TEST(PixelCanvas, DiscsAndRingsCoverTheirArea) {
  for (const double radius : {0.4, 1.0, 2.5, 10.0}) {
    SCOPED_TRACE(radius);
    image disc(40, 40);
    disc.canvas().disc({20.3, 19.6}, radius, white);
    const double area = std::numbers::pi * radius * radius;
    EXPECT_NEAR(disc.total(), area, 0.08 * area + 0.3);

    image ring(40, 40);
    ring.canvas().ring({20.3, 19.6}, radius + 4, 0.75, white);
    const double ring_area = 2 * std::numbers::pi * (radius + 4) * 1.5;
    EXPECT_NEAR(ring.total(), ring_area, 0.05 * ring_area);
    EXPECT_EQ(ring.pixels[19 * 40 + 20], nothing) << "a ring is hollow";
  }
}

// Dashes: drawn where the pattern says, with round ends, and running on
// across a corner: a straight line drawn in two pieces, the second from
// where the first left the pattern, is the line drawn whole.
TEST(PixelCanvas, DashesRunOnAlongTheLine) {
  const dash_pattern dashes{4, 6};
  image whole(200, 10), pieces(200, 10);
  whole.canvas().dashed_line({10.5, 5}, {190.5, 5}, 1, dashes, 0, white);
  pieces.canvas().dashed_line({10.5, 5}, {77.25, 5}, 1, dashes, 0, white);
  pieces.canvas().dashed_line({77.25, 5}, {190.5, 5}, 1, dashes, 77.25 - 10.5, white);
  for (int x = 0; x < 200; ++x) {
    EXPECT_NEAR(pieces.covered(x, 5), whole.covered(x, 5), 1.5 / 255) << x;
  }
  // 18 dashes of 4 with round ends of radius 1, each 4 × 2 + π, and one of
  // no length where the line ends, a dot.
  const double dashed_area = 18 * (8 + std::numbers::pi) + std::numbers::pi;
  EXPECT_NEAR(whole.total(), dashed_area, 0.05 * dashed_area);
  // On the pattern: a dash from 10.5 to 14.5, a gap to 20.5.
  EXPECT_EQ(whole.covered(12, 5), 1.0);
  EXPECT_EQ(whole.covered(17, 5), 0.0);
  // Each dash ends where its gap begins, with a round end: around the
  // first, the line of its length, in either way of drawing dashes (one
  // pass where no pixel is near two dashes, else dash by dash).
  for (const dash_pattern pattern : {dashes, dash_pattern{4, 2.9}}) {
    SCOPED_TRACE(pattern.gap);
    image dashed(200, 10), one(200, 10);
    dashed.canvas().dashed_line({10.25, 5}, {190.25, 5}, 1, pattern, 0, white);
    one.canvas().line({10.25, 5}, {14.25, 5}, 1, white);
    // Up to the pixels the next dash reaches: its round start reaches
    // back a pixel, from 17.15 or 20.25.
    const int last = pattern.gap > 3 ? 18 : 15;
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x <= last; ++x) {
        EXPECT_NEAR(dashed.covered(x, y), one.covered(x, y), 1.5 / 255) << x << "," << y;
      }
    }
  }
  // Without a gap the line is solid.
  image solid(200, 10);
  solid.canvas().dashed_line({10.5, 5}, {190.5, 5}, 1, {4, 0}, 0, white);
  EXPECT_NEAR(solid.total(), 180 * 2 + std::numbers::pi, 2);
}

// A stroke's segments add up as one shape: a straight line in short
// pieces covers what the line drawn whole covers, its corners are not
// laid twice, and threads side by side one width apart leave no fabric
// between them, as a fill does not.
TEST(PixelCanvas, StrokesAddUpAsOneShape) {
  const auto stroke = [](image& drawn, const std::vector<pixel_point>& points, double half) {
    stroke_buffer room(drawn.width, drawn.height);
    pixel_canvas canvas = drawn.canvas();
    canvas.begin_stroke(room);
    for (std::size_t i = 1; i < points.size(); ++i) {
      const pixel_point* next = i + 1 < points.size() ? &points[i + 1] : nullptr;
      canvas.stroke_segment(points[i - 1], points[i], half, i == 1, next);
    }
    canvas.end_stroke(white);
  };
  image whole(80, 20), pieces(80, 20);
  whole.canvas().line({5, 10.3}, {75, 10.3}, 0.75, white);
  std::vector<pixel_point> short_stitches;
  for (int i = 0; i <= 40; ++i) short_stitches.push_back({5 + 1.75 * i, 10.3});
  stroke(pieces, short_stitches, 0.75);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 80; ++x) {
      EXPECT_NEAR(pieces.covered(x, y), whole.covered(x, y), 2.0 / 255) << x << "," << y;
    }
  }
  // Satin: rows 1.5 apart, threads 1.5 wide, the needle going back and
  // forth; between the first and the last row, every pixel is thread.
  image satin(60, 40);
  std::vector<pixel_point> rows;
  for (int row = 0; row <= 16; ++row) {
    const double y = 7.2 + 1.5 * row;
    rows.push_back({row % 2 == 0 ? 10.0 : 50.0, y});
    rows.push_back({row % 2 == 0 ? 50.0 : 10.0, y});
  }
  // Each row a segment of its own: the needle crosses at the row's end.
  std::vector<pixel_point> path;
  for (std::size_t i = 0; i < rows.size(); i += 2) {
    path.push_back(rows[i]);
    path.push_back(rows[i + 1]);
  }
  stroke(satin, path, 0.75);
  for (int y = 9; y <= 29; ++y) {
    for (int x = 15; x <= 45; ++x) EXPECT_EQ(satin.covered(x, y), 1.0) << x << "," << y;
  }
}

// A stroke's ends are round, its first too, and its long flat segments
// meet without a gap or a seam: two segments along a row cover, pixel for
// pixel, what one line from end to end does, thin or wide, in bands too.
TEST(PixelCanvas, StrokesOfLongFlatSegmentsAreOneLine) {
  for (const double half : {0.75, 3.0, 9.0}) {
    for (const int band_rows : {40, 7}) {
      SCOPED_TRACE(::testing::Message() << "half width " << half << ", bands of " << band_rows);
      image line(100, 40), stroke(100, 40);
      line.canvas().line({12, 20.3}, {88, 20.3}, half, white);
      const std::vector<pixel_point> points{{12, 20.3}, {47.6, 20.3}, {88, 20.3}};
      for (int first = 0; first < 40; first += band_rows) {
        const int end = std::min(first + band_rows, 40);
        stroke_buffer room(100, end - first);
        pixel_canvas canvas = stroke.band(first, end);
        canvas.begin_stroke(room);
        canvas.stroke_segment(points[0], points[1], half, true, &points[2]);
        canvas.stroke_segment(points[1], points[2], half, false, nullptr);
        canvas.end_stroke(white);
      }
      double most = 0;
      for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 100; ++x)
          most = std::max(most, std::abs(stroke.covered(x, y) - line.covered(x, y)));
      }
      EXPECT_LE(most, 2.0 / 255);
      EXPECT_GT(stroke.covered(static_cast<int>(12 - half / 2), 20), 0.2)
          << "the first end is round";
    }
  }
}

// A stroke's coverage is cleared as its color is laid, the last columns of
// a row that are not a whole eight too: the next stroke in the same room
// lays nothing of it where it does not reach.
TEST(PixelCanvas, StrokeCoverageIsClearedForTheNext) {
  const std::uint32_t red = opaque_pixel(200, 0, 0), blue = opaque_pixel(0, 0, 200);
  std::vector<std::uint32_t> alone(61 * 12, 0), both(61 * 12, 0);
  stroke_buffer room(61, 12);
  for (auto* pixels : {&alone, &both}) {
    pixel_canvas canvas(pixels->data(), 61, 0, 12, 61);
    // Over the last columns, 56 to 60, its edge through row 3.
    canvas.begin_stroke(room);
    canvas.stroke_segment({40, 5.4}, {70, 5.4}, 2, true, nullptr);
    canvas.end_stroke(red);
    if (pixels == &alone) continue;
    // In the same rows, reaching column 57 only.
    canvas.begin_stroke(room);
    canvas.stroke_segment({57.5, 3.4}, {57.5, 7.4}, 0.4, true, nullptr);
    canvas.end_stroke(blue);
  }
  for (int y = 0; y < 12; ++y) {
    for (const int x : {59, 60}) {
      EXPECT_EQ(both[y * 61 + x], alone[y * 61 + x])
          << x << "," << y << std::hex << " " << both[y * 61 + x];
    }
  }
  EXPECT_NE(alone[3 * 61 + 60] >> 24, 255u) << "an edge pixel, not opaque";
}

// Where a stroke's coverage is whole already, what its later segments lay
// there is passed over; next to it, they still add theirs. A stroke is
// compared, share for share, with the sum of its segments drawn each as a
// stroke of its own, up to whole: what the stroke's coverage is, where
// nothing is passed over. White on a transparent image keeps the share in
// each channel. Drawn whole and in bands of a few rows, as pictures are.
TEST(PixelCanvas, StrokeAddsWhatItsSegmentsAdd) {
  const auto segment = [](pixel_canvas& canvas, const std::vector<pixel_point>& points,
                          std::size_t i, double half) {
    const pixel_point* next = i + 1 < points.size() ? &points[i + 1] : nullptr;
    canvas.stroke_segment(points[i - 1], points[i], half, i == 1, next);
  };
  const auto compare = [&segment](int width, int height, const std::vector<pixel_point>& points,
                                  double half) {
    image sum(width, height);
    std::vector<unsigned> shares(sum.pixels.size(), 0);
    for (std::size_t i = 1; i < points.size(); ++i) {
      image alone(width, height);
      stroke_buffer room(width, height);
      pixel_canvas canvas = alone.canvas();
      canvas.begin_stroke(room);
      segment(canvas, points, i, half);
      canvas.end_stroke(white);
      for (std::size_t p = 0; p < shares.size(); ++p) shares[p] += alone.pixels[p] & 0xff;
    }
    for (std::size_t p = 0; p < shares.size(); ++p) {
      const std::uint32_t share = std::min(shares[p], 255u);
      sum.pixels[p] = share << 24 | share << 16 | share << 8 | share;
    }
    for (const int band_rows : {height, 7}) {
      SCOPED_TRACE(::testing::Message() << "bands of " << band_rows << " rows");
      image drawn(width, height);
      for (int first = 0; first < height; first += band_rows) {
        const int end = std::min(first + band_rows, height);
        stroke_buffer room(width, end - first);
        pixel_canvas canvas = drawn.band(first, end);
        canvas.begin_stroke(room);
        for (std::size_t i = 1; i < points.size(); ++i) segment(canvas, points, i, half);
        canvas.end_stroke(white);
      }
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          ASSERT_EQ(drawn.pixels[y * width + x], sum.pixels[y * width + x]) << x << "," << y;
        }
      }
    }
  };
  {
    SCOPED_TRACE("a wide stitch, back over it, then out of it on each side");
    compare(120, 64, {{10, 30.2}, {110, 30.2}, {60.4, 29.8}, {5, 12.3}, {115, 50.6}}, 12);
  }
  {
    // Stitches far apart: threads as wide as their spacing, each stitch
    // across the whole design; by the ends, each adds a little of its own
    // round end to the edge of what is whole.
    SCOPED_TRACE("a zig-zag of wide threads");
    std::vector<pixel_point> zigzag;
    zigzag.reserve(240);
    for (int i = 0; i < 240; ++i) {
      zigzag.push_back({i % 2 == 0 ? 9.0 + 0.37 * (i % 5) : 55.0 - 0.29 * (i % 7), 6 + 0.21 * i});
    }
    compare(64, 64, zigzag, 7.5);
    compare(64, 64, zigzag, 0.8);
  }
}

// Drawn band by band, the image is the image drawn whole, pixel for pixel.
TEST(PixelCanvas, BandsMakeTheWholeImage) {
  image whole(64, 64), banded(64, 64);
  const auto draw = [](pixel_canvas canvas) {
    canvas.line({3, 2}, {60, 61}, 2, opaque_pixel(200, 10, 30));
    canvas.dashed_line({60, 5}, {4, 40}, 0.5, {3, 4}, 1, opaque_pixel(10, 200, 30));
    canvas.disc({32, 32}, 6, opaque_pixel(10, 30, 200));
    canvas.ring({20, 44}, 9, 1, opaque_pixel(250, 250, 0));
  };
  draw(whole.canvas());
  for (int first = 0; first < 64; first += 7) draw(banded.band(first, std::min(first + 7, 64)));
  EXPECT_EQ(banded.pixels, whole.pixels);
}

// A shape goes under what is there, alpha too: a line on a transparent
// image leaves it opaque where covered and premultiplied at its edges.
TEST(PixelCanvas, LaysUnderTransparentPixels) {
  std::vector<std::uint32_t> pixels(20 * 20, 0);
  pixel_canvas canvas(pixels.data(), 20, 0, 20, 20);
  canvas.line({2, 10.25}, {18, 10.25}, 1.5, opaque_pixel(200, 100, 50));
  EXPECT_EQ(pixels[10 * 20 + 10], opaque_pixel(200, 100, 50));
  bool partial = false;
  for (const std::uint32_t pixel : pixels) {
    const std::uint32_t alpha = pixel >> 24;
    EXPECT_LE(pixel >> 16 & 0xff, alpha) << std::hex << pixel;
    partial = partial || (alpha > 0 && alpha < 255);
  }
  EXPECT_TRUE(partial) << "the line's edges are antialiased";
  EXPECT_EQ(pixels[0], 0u);
}

// A share of a pixel is laid to the nearest of 255, alpha and each
// channel: a quarter of an edge pixel (64 of 255) of (200, 100, 50) under
// a transparent pixel is alpha 64 and 50.2, 25.1, 12.5 of its channels,
// the last rounded up; and then under it another quarter of what is left,
// 47.8, of the same. Laid by a line, pixel by pixel, and by a stroke,
// eight pixels at a time.
TEST(PixelCanvas, EdgePixelsRoundToTheNearest) {
  const std::uint32_t color = opaque_pixel(200, 100, 50);
  for (const bool as_stroke : {false, true}) {
    SCOPED_TRACE(as_stroke ? "a stroke" : "a line");
    std::vector<std::uint32_t> pixels(24 * 20, 0);
    pixel_canvas canvas(pixels.data(), 24, 0, 20, 24);
    stroke_buffer room(24, 20);
    const auto draw = [&] {
      // From 8.75 to 11.75: a quarter of row 8, three quarters of row 11.
      if (!as_stroke) {
        canvas.line({2, 10.25}, {18, 10.25}, 1.5, color);
        return;
      }
      canvas.begin_stroke(room);
      canvas.stroke_segment({2, 10.25}, {18, 10.25}, 1.5, true, nullptr);
      canvas.end_stroke(color);
    };
    draw();
    EXPECT_EQ(pixels[8 * 24 + 10], 0x4032190du) << std::hex << pixels[8 * 24 + 10];
    EXPECT_EQ(pixels[11 * 24 + 10] >> 24, 191u);
    draw();
    // 191 × 64 / 255 = 47.9 more: alpha 112, red 50 + 37.6.
    EXPECT_EQ(pixels[8 * 24 + 10], 0x70582c16u) << std::hex << pixels[8 * 24 + 10];
  }
}

// The picture is painted from its top down: a shape drawn later lies
// under those drawn before, shows only where they do not cover wholly,
// and the fabric, laid last, shows only where nothing covers.
TEST(PixelCanvas, LaterShapesLieUnder) {
  const std::uint32_t red = opaque_pixel(220, 0, 0), blue = opaque_pixel(0, 0, 220),
                      fabric = opaque_pixel(250, 250, 240);
  std::vector<std::uint32_t> pixels(40 * 40, nothing);
  pixel_canvas canvas(pixels.data(), 40, 0, 40, 40);
  canvas.line({5, 20.5}, {35, 20.5}, 3, red);  // on top, its edges through pixels
  canvas.line({20, 5}, {20, 35}, 3, blue);  // under it
  canvas.lay_fabric(fabric);
  EXPECT_EQ(pixels[20 * 40 + 20], red) << "where they cross, the one on top";
  EXPECT_EQ(pixels[8 * 40 + 20], blue);
  EXPECT_EQ(pixels[2 * 40 + 2], fabric);
  // Half a pixel of each at the red line's edge: the red covers half, and
  // the blue half of what is left, then the fabric the rest.
  const std::uint32_t edge = pixels[23 * 40 + 20];
  EXPECT_EQ(edge >> 24, 255u);
  EXPECT_NEAR(static_cast<int>(edge >> 16 & 0xff), 110, 2) << std::hex << edge;
  EXPECT_NEAR(static_cast<int>(edge & 0xff), 110, 2) << std::hex << edge;
}

// Columns whose pixels are all covered wholly are seen to be, after a few
// shapes, so that what would lie under them is not drawn; columns with a
// pixel left uncovered are not.
TEST(PixelCanvas, SeesWhereAllIsCovered) {
  constexpr int enough = 10000;  // shapes, far more than are laid between looks
  std::vector<std::uint32_t> pixels(96 * 8, nothing);
  pixel_canvas canvas(pixels.data(), 96, 0, 8, 96);
  EXPECT_FALSE(canvas.hidden(0, 31)) << "nothing is covered yet";
  for (int shape = 0; shape < enough && !canvas.hidden(0, 31); ++shape) {
    canvas.line({-2, 4}, {36, 4}, 6, white);
  }
  EXPECT_TRUE(canvas.hidden(0, 31));
  EXPECT_TRUE(canvas.hidden(-5, 10)) << "columns outside the canvas hide nothing";
  EXPECT_FALSE(canvas.hidden(20, 40)) << "columns 42 on are not covered";
}

}  // namespace
}  // namespace stichel
