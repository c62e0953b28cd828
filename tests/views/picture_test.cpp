// The picture: its runs, colors, frame and text, read back with a real XML
// parser; the tool end to end; and the picture as a browser and librsvg
// show it.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/browser_run.h"
#include "support/design_parts.h"
#include "support/memory_run.h"
#include "support/test_design.h"
#include "support/tool_run.h"
#include "views/thread_width.h"

namespace stichel {
namespace {

using testing::design_of;
using testing::design_part;
using testing::placed_stitch;
using testing::read_file;
using testing::read_png;
using testing::run_tool;
using testing::test_design;
using testing::tool_run;

// A piece of a run: a polyline or a dot, with its class ("" for thread,
// "kind-2", "dot", and " outline" for an outline under one), its color and
// its points.
struct drawn_run {
  std::string shape, color, points;
  bool operator==(const drawn_run&) const = default;
};

std::ostream& operator<<(std::ostream& out, const drawn_run& run) {
  return out << "{" << run.shape << " " << run.color << " [" << run.points << "]}";
}

// What a picture holds, as an XML parser reads it.
struct picture {
  bool well_formed = false;
  std::string width, height, view_box, transform, title, desc, fabric;
  std::string thread_width;  // the group's stroke width
  std::vector<drawn_run> runs;
  // Each polyline's and circle's lengths: "class: stroke-width dasharray r",
  // empty where the group's apply
  std::vector<std::string> lengths;
  std::vector<std::string> strange_marks;  // "cx,cy"
};

std::string attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (value == nullptr) return "";
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

std::string content(xmlNode* node) {
  xmlChar* value = xmlNodeGetContent(node);
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

bool named(xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE &&
         xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// `stroke` is the color a polyline takes where it has none of its own: its
// group's, as the sewn look gives it.
void collect(xmlNode* node, picture& seen, const std::string& stroke = "") {
  for (; node != nullptr; node = node->next) {
    std::string inner_stroke = stroke;
    if (named(node, "polyline") || named(node, "circle")) {
      seen.lengths.push_back(attribute(node, "class") + ": " + attribute(node, "stroke-width") +
                             " " + attribute(node, "stroke-dasharray") + " " +
                             attribute(node, "r"));
    }
    if (named(node, "polyline")) {
      const std::string own = attribute(node, "stroke");
      seen.runs.push_back(
          {attribute(node, "class"), own.empty() ? stroke : own, attribute(node, "points")});
    } else if (named(node, "circle") && attribute(node, "class") == "strange") {
      seen.strange_marks.push_back(attribute(node, "cx") + "," + attribute(node, "cy"));
    } else if (named(node, "circle")) {
      seen.runs.push_back({attribute(node, "class"), attribute(node, "fill"),
                           attribute(node, "cx") + "," + attribute(node, "cy")});
    } else if (named(node, "rect")) {
      seen.fabric = attribute(node, "fill");
    } else if (named(node, "title")) {
      seen.title = content(node);
    } else if (named(node, "desc")) {
      seen.desc = content(node);
    } else if (named(node, "g") && !attribute(node, "stroke-width").empty()) {
      seen.transform = attribute(node, "transform");
      seen.thread_width = attribute(node, "stroke-width");
    } else if (named(node, "g")) {
      inner_stroke = attribute(node, "stroke");
    }
    collect(node->children, seen, inner_stroke);
  }
}

picture parse_picture(const std::string& svg) {
  picture seen;
  const std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> document(
      xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "picture.svg", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  if (document == nullptr) return seen;
  xmlNode* root = xmlDocGetRootElement(document.get());
  seen.well_formed = root != nullptr && named(root, "svg");
  if (!seen.well_formed) return seen;
  seen.width = attribute(root, "width");
  seen.height = attribute(root, "height");
  seen.view_box = attribute(root, "viewBox");
  collect(root->children, seen);
  return seen;
}

// In the plan's look unless `look` says otherwise: most of what the
// picture decides is seen there.
picture draw(const test_design& design, picture_options options = {},
             picture_look look = picture_look::plan) {
  options.look = look;
  const listing_result result = draw_in_memory(design.bytes(), options);
  EXPECT_EQ(result.status, 0) << result.message;
  picture seen = parse_picture(result.listing);
  EXPECT_TRUE(seen.well_formed) << result.listing;
  return seen;
}

// A design of one color entry per number, 256 of them, each its own gray
// but for 255, which is blue.
test_design every_color_number() {
  test_design design;
  design.header(1, 256);
  for (unsigned number = 0; number < 255; ++number) {
    design.color(static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number), 0);
  }
  design.color(0, 0, 200);
  return design;
}

TEST(Picture, RunsAndTheirColors) {
  const picture_options plain{.plain = true};
  const struct {
    const char* name;
    test_design design;
    std::vector<drawn_run> runs;
    picture_options options = {};
  } cases[] = {
      {"before any color change, entry 0",
       test_design().header(1, 2).color(255, 0, 0).color(0, 0, 255).stitch_count(2)
           .stitch(1, 0, 2, 0).stitch(3, 128, 4, 64).bmp_name(""),
       {{"", "#ff0000", "1,2 3.5,4.25"}}},
      {"a color change ends the run; consecutive ones make no empty run",
       test_design().header(1, 2).color(255, 0, 0).color(0, 0, 255).stitch_count(4)
           .stitch(1, 0, 1, 0).stitch(2, 0, 2, 0).color_change(1).color_change(0)
           .color_change(1).stitch(3, 0, 3, 0).stitch(4, 0, 4, 0).bmp_name(""),
       {{"", "#ff0000", "1,1 2,2"}, {"", "#0000ff", "3,3 4,4"}}},
      {"a single stitch is a dot",
       test_design().header(1, 1).color(1, 2, 3).stitch_count(1).color_change(0)
           .stitch(7, 0, 8, 0).bmp_name(""),
       {{"dot", "#010203", "7,8"}}},
      {"stitches all in one place are a dot",
       test_design().header(1, 1).color(1, 2, 3).stitch_count(4).stitch(7, 0, 8, 0)
           .stitch(7, 0, 8, 0, 2).stitch(7, 0, 8, 0).color_change(0).stitch(7, 0, 9, 0)
           .bmp_name(""),
       {{"dot", "#010203", "7,8"}, {"dot", "#010203", "7,9"}}},
      {"a vertical run is a line, not a dot",
       test_design().header(1, 1).color(1, 2, 3).stitch_count(2).stitch(1, 0, 1, 0)
           .stitch(1, 0, 10, 0).bmp_name(""),
       {{"", "#010203", "1,1 1,10"}}},
      {"stitches in one place within a run are a knot, drawn over the thread",
       test_design().header(1, 1).color(1, 2, 3).stitch_count(7).stitch(1, 0, 1, 0)
           .stitch(2, 0, 1, 0).stitch(2, 0, 1, 0).stitch(2, 0, 1, 0, 2).stitch(3, 0, 1, 0)
           .stitch(4, 0, 1, 0).stitch(4, 0, 1, 0).bmp_name(""),
       {{"", "#010203", "1,1 2,1 2,1"}, {"kind-2", "#010203", "2,1 2,1"},
        {"", "#010203", "2,1 3,1 4,1 4,1"}, {"knot", "#010203", "2,1"},
        {"knot", "#010203", "4,1"}}},
      {"a number with no entry, and no map at all",
       test_design().header(1, 1).color(1, 2, 3).stitch_count(2).color_change(1)
           .stitch(1, 0, 1, 0).color_change(0).stitch(2, 0, 2, 0).bmp_name(""),
       {{"dot", "#808080", "1,1"}, {"dot", "#010203", "2,2"}}},
      {"color 255 of 256 keeps its color",
       every_color_number().stitch_count(2).color_change(255).stitch(1, 0, 1, 0)
           .stitch(2, 0, 2, 0).bmp_name(""),
       {{"", "#0000c8", "1,1 2,2"}}},
      {"no color map",
       test_design().header(1, 0).stitch_count(2).stitch(1, 0, 1, 0).stitch(65535, 255, 9999, 255)
           .bmp_name(""),
       {{"", "#808080", "1,1 65535.99609375,9999.99609375"}}},
      {"a point is drawn where it is, not rounded as the listing writes it",
       test_design().header(1, 1).color(9, 9, 9).stitch_count(2).stitch(50000, 1, 40000, 255)
           .stitch(50000, 129, 40000, 3).bmp_name(""),
       {{"", "#090909", "50000.00390625,40000.99609375 50000.50390625,40000.01171875"}}},
      {"other records and a color change at the end do not split a run",
       test_design().header(1, 1).color(9, 9, 9).stitch_count(2).stitch(1, 0, 1, 0)
           .record({.x_fraction = 0, .x_whole = 0, .x_top = 0, .y_fraction = 0, .y_whole = 0,
                    .y_top = 0, .kind = 7})
           .stitch(2, 0, 2, 0).bmp_name(""),
       {{"", "#090909", "1,1 2,2"}}},
      {"segments that end at kind 2 are drawn apart, each stretch in one piece",
       test_design().header(1, 1).color(9, 9, 9).stitch_count(6).stitch(1, 0, 1, 0, 2)
           .stitch(2, 0, 1, 0).stitch(3, 0, 1, 0, 2).stitch(4, 0, 1, 0, 2)
           .stitch(5, 0, 1, 0).stitch(6, 0, 1, 0).bmp_name(""),
       {{"", "#090909", "1,1 2,1"},
        {"kind-2", "#090909", "2,1 3,1 4,1"},
        {"", "#090909", "4,1 5,1 6,1"}}},
      {"kind 2 after a color change begins the run as thread",
       test_design().header(1, 1).color(9, 9, 9).stitch_count(3).stitch(1, 0, 1, 0)
           .color_change(0).stitch(2, 0, 1, 0, 2).stitch(3, 0, 1, 0, 2).bmp_name(""),
       {{"dot", "#090909", "1,1"}, {"kind-2", "#090909", "2,1 3,1"}}},
      {"plain: kind 2 as thread",
       test_design().header(1, 1).color(9, 9, 9).stitch_count(3).stitch(1, 0, 1, 0)
           .stitch(2, 0, 1, 0, 2).stitch(3, 0, 1, 0).bmp_name(""),
       {{"", "#090909", "1,1 2,1 3,1"}}, plain},
      {"no stitch: no run", test_design().header(1, 0).stitch_count(0).bmp_name(""), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(draw(c.design, c.options).runs, c.runs);
  }
}

std::string hex_text(rgb_color color) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text = "#";
  for (const std::uint8_t channel : {color.red, color.green, color.blue}) {
    text += digits[channel >> 4];
    text += digits[channel & 15];
  }
  return text;
}

rgb_color color_of(const std::string& hex) {
  const std::optional<rgb_color> color = parse_hex_color(hex);
  EXPECT_TRUE(color) << hex;
  return color.value_or(rgb_color{});
}

// Contrast as the web measures it (relative luminance of sRGB), worked out
// here on its own.
double contrast_ratio(rgb_color a, rgb_color b) {
  const auto luminance = [](rgb_color c) {
    double sum = 0;
    const double weights[] = {0.2126, 0.7152, 0.0722};
    const std::uint8_t channels[] = {c.red, c.green, c.blue};
    for (int i = 0; i < 3; ++i) {
      const double v = channels[i] / 255.0;
      sum += weights[i] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return sum + 0.05;
  };
  const double la = luminance(a), lb = luminance(b);
  return std::max(la, lb) / std::min(la, lb);
}

// A thread of less than 3:1 contrast with the fabric has its edge marked:
// the same pieces under it, in the thread's color made just dark enough on
// a light fabric, or light enough on a dark one, to stand out by 3:1.
TEST(Picture, ThreadsOfLowContrastHaveTheirEdgeMarked) {
  enum side { none, darker, lighter };
  const struct {
    const char* name;
    rgb_color thread, fabric;
    side edge;
  } cases[] = {
      {"white on the default fabric", {255, 255, 255}, default_background, darker},
      {"pale yellow", {255, 250, 160}, default_background, darker},
      {"pink, contrast 2.5", {240, 120, 170}, default_background, darker},
      {"green, contrast 3.5, stands out", {70, 150, 60}, default_background, none},
      {"red stands out", {200, 0, 0}, default_background, none},
      {"navy on black", {0, 0, 96}, {0, 0, 0}, lighter},
      {"black on a dark blue", {0, 0, 0}, {16, 16, 48}, lighter},
      {"white on black stands out", {255, 255, 255}, {0, 0, 0}, none},
      {"mid-gray on mid-gray: the dark side", {128, 128, 128}, {128, 128, 128}, darker},
      {"a dark green on itself: the light side", {10, 120, 40}, {10, 120, 40}, lighter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_design design;
    design.header(1, 1).color(c.thread.red, c.thread.green, c.thread.blue).stitch_count(4);
    design.stitch(1, 0, 1, 0).stitch(2, 0, 1, 0).stitch(3, 0, 1, 0, 2).color_change(0);
    design.stitch(9, 0, 9, 0).bmp_name("");
    const picture seen = draw(design, {.background = c.fabric});
    EXPECT_EQ(seen.fabric, hex_text(c.fabric));
    const std::string color = hex_text(c.thread);
    std::vector<drawn_run> expected;
    std::string edge = color;
    if (c.edge != none) {
      ASSERT_EQ(seen.runs.size(), 6u);
      edge = seen.runs[0].color;
      expected.push_back({"outline", edge, "1,1 2,1"});
      expected.push_back({"kind-2 outline", edge, "2,1 3,1"});
    }
    expected.push_back({"", color, "1,1 2,1"});
    expected.push_back({"kind-2", color, "2,1 3,1"});
    if (c.edge != none) expected.push_back({"dot outline", edge, "9,9"});
    expected.push_back({"dot", color, "9,9"});
    EXPECT_EQ(seen.runs, expected);
    if (c.edge == none) continue;
    const rgb_color mark = color_of(edge);
    EXPECT_GE(contrast_ratio(mark, c.fabric), 3.0);
    EXPECT_LT(contrast_ratio(mark, c.fabric), 3.2) << "no more than it needs";
    for (const auto& [thread, marked] : {std::pair{c.thread.red, mark.red},
                                         {c.thread.green, mark.green},
                                         {c.thread.blue, mark.blue}}) {
      if (c.edge == darker) {
        EXPECT_LE(marked, thread) << edge;
      } else {
        EXPECT_GE(marked, thread) << edge;
      }
    }
  }
}

// A disc in satin stitch: the needle goes from side to side, `step` further
// along each time, so that stitches in one direction lie 2 × step apart.
std::vector<placed_stitch> satin_disc(double cx, double cy, double radius, double step) {
  std::vector<placed_stitch> stitches;
  const int rows = static_cast<int>(std::ceil(2 * radius / step));
  for (int i = 0; i <= rows; ++i) {
    const double y = -radius + 2 * radius * i / rows;
    const double half = std::sqrt(std::max(0.0, radius * radius - y * y));
    stitches.push_back({cx + (i % 2 == 0 ? half : -half), cy + y});
  }
  return stitches;
}

// Rows of fill stitches `length` long, `spacing` apart, each row going back
// the other way, every other row's stitches shifted by a third of one.
std::vector<placed_stitch> fill_rows(double width, double height, double spacing, double length) {
  std::vector<placed_stitch> stitches;
  const int rows = static_cast<int>(height / spacing);
  for (int row = 0; row <= rows; ++row) {
    std::vector<double> xs{0};
    const double first = row % 2 == 0 ? length : length / 3;
    for (int i = 0; first + i * length < width; ++i) xs.push_back(first + i * length);
    xs.push_back(width);
    if (row % 2 == 1) std::reverse(xs.begin(), xs.end());
    for (const double x : xs) stitches.push_back({x, row * spacing});
  }
  return stitches;
}

// Running stitches along a line from (x0, y0) to (x1, y1), `length` apart.
std::vector<placed_stitch> running(double x0, double y0, double x1, double y1, double length,
                                   std::uint8_t first_kind = 0) {
  const int count = static_cast<int>(std::ceil(std::hypot(x1 - x0, y1 - y0) / length));
  std::vector<placed_stitch> stitches;
  for (int i = 0; i <= count; ++i) {
    const double t = static_cast<double>(i) / count;
    stitches.push_back({x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, i == 0 ? first_kind : std::uint8_t{0}});
  }
  return stitches;
}

double number(const std::string& text) { return std::stod(text); }

// The thread is as wide as the design's own: the spacing of stitches that
// lie side by side in its dense areas, or the width asked for; at least a
// pixel, and without a dense area 1.5 pixels.
TEST(Picture, ThreadWidthIsTheDesigns) {
  const rgb_color red{200, 16, 46};
  const struct {
    const char* name;
    test_design design;
    double width;  // in design units
    picture_options options = {};
  } cases[] = {
      {"satin, stitches 1 apart", design_of({red}, {{0, satin_disc(50, 50, 40, 0.5)}}), 1},
      {"satin, stitches 0.6 apart", design_of({red}, {{0, satin_disc(50, 50, 40, 0.3)}}), 0.6},
      {"fill rows 0.4 apart", design_of({red}, {{0, fill_rows(60, 40, 0.4, 3)}}), 0.4},
      {"satin with running stitches and jumps about it",
       design_of({red, {0, 0, 0}},
                 {{0, satin_disc(50, 50, 30, 0.5)},
                  {1, running(0, 0, 100, 0, 2, 2)},
                  {1, running(100, 0, 100, 100, 2)},
                  {1, running(0, 100, 0, 0, 2, 2)}}),
       1},
      {"running stitches only: 1.5 pixels of 800",
       design_of({red}, {{0, running(0, 0, 100, 0, 2)}, {0, running(0, 20, 100, 20, 2, 2)}}),
       110 * 1.5 / 800},
      {"a large satin: a pixel of 800",
       design_of({red}, {{0, satin_disc(30000, 30000, 25000, 2)}}), 55000.0 / 800},
      {"chosen", design_of({red}, {{0, satin_disc(50, 50, 40, 0.5)}}), 2.5,
       {.thread_width = 640}},
      {"chosen, still a pixel at least", design_of({red}, {{0, satin_disc(50, 50, 40, 0.5)}}),
       88.0 / 800, {.thread_width = 1}},
      {"chosen, a sixteenth of the frame at most",
       design_of({red}, {{0, satin_disc(50, 50, 40, 0.5)}}), 88.0 / 16, {.thread_width = 20 * 256}},
      {"the design's own, a sixteenth of the frame at most",
       design_of({red}, {{0, satin_disc(50, 50, 40, 4)}}), 88.0 / 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const picture seen = draw(c.design, c.options);
    ASSERT_FALSE(seen.thread_width.empty());
    EXPECT_NEAR(number(seen.thread_width), c.width, c.width / 50);
  }
}

// A picture shown smaller than its size gets the lengths that size gives,
// by a rule for each smaller size at which a length changes: by its width
// where it is at least as wide as it is tall (a square too), else by its
// height; a rule too where only the dots' radii change.
TEST(Picture, SmallerSizesHaveTheirRules) {
  const auto design_to = [](std::uint16_t x, std::uint16_t y) {
    test_design design;
    design.header(1, 0).stitch_count(2).stitch(0, 0, 0, 0).stitch(x, 0, y, 0).bmp_name("");
    return design;
  };
  test_design dot;
  dot.header(1, 0).stitch_count(1).stitch(10, 0, 10, 0).bmp_name("");
  const struct {
    const char* name;
    test_design design;
    std::string rule, not_rule;
  } cases[] = {
      {"wide", design_to(100, 50), "@media (max-width: 599px) {\ng { stroke-width: ", "max-height"},
      {"tall", design_to(50, 100), "@media (max-height: 599px) {\ng { stroke-width: ", "max-width"},
      {"square", design_to(100, 100),
       "@media (max-width: 599px) {\ng { stroke-width: ", "max-height"},
      {"a dot only", std::move(dot), "px) {\n.dot { r: ", "stroke-width: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const listing_result result = draw_in_memory(c.design.bytes(), {.look = picture_look::plan});
    ASSERT_EQ(result.status, 0) << result.message;
    const std::string_view svg = result.listing;
    const std::string_view style = svg.substr(std::min(svg.find("<style>"), svg.size()));
    EXPECT_NE(style.find(c.rule), std::string_view::npos) << style;
    EXPECT_EQ(style.find(c.not_rule), std::string_view::npos) << style;
  }
}

// Where the width is taken from: stitches lie beside each other within 20
// degrees, and it takes 16 of them; the median spacing, to the nearest
// 1/256 unit. Stitches 4 units apart, 100 long, each turned the other way
// from the one before by an angle, with a jump between them: within 20
// degrees, the spacing is the next one's; beyond, the next but one's.
TEST(Picture, ThreadWidthsThresholds) {
  const struct {
    const char* name;
    std::uint32_t stitches;
    std::uint32_t rise;  // of each half stitch, 50 units long, in 1/256 units
    std::int64_t width;  // in 1/256 units
    // How far along each other stitch is moved, in 1/256 units: a stitch
    // moved more than half its length along is not beside the other.
    std::uint32_t along = 0;
  } cases[] = {
      // 4 units across stitches 18.9998 degrees apart: 1024 × 12800 / 12977.99 = 1009.96.
      {"16 stitches side by side", 16, 2142, 1010},
      {"15 stitches: too few", 15, 2142, 0},
      {"neighbours within 20 degrees", 40, 2142, 1010},
      // 21.0003 degrees: the next but one, 2048 × 12800 / 13017.93 = 2013.7.
      {"neighbours beyond 20 degrees", 40, 2372, 2014},
      // Flat stitches: 4 units apart, or 8 where each other one is moved
      // along by more than half its length, 50 units.
      {"neighbours moved along by less than half", 40, 0, 1024, 49 * 256},
      {"neighbours moved along by more than half", 40, 0, 2048, 51 * 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<picture_point> points;
    std::bitset<picture_model::most_stitches> stitch_segment;
    for (std::uint32_t k = 0; k < c.stitches; ++k) {
      const std::uint32_t y = 10000 + k * 1024;
      const bool up = k % 2 == 0;
      const std::uint32_t x = 20000 + (up ? 0 : c.along);
      points.push_back({x - 12800, up ? y - c.rise : y + c.rise});
      points.push_back({x + 12800, up ? y + c.rise : y - c.rise});
      stitch_segment.set(points.size() - 1);
    }
    EXPECT_EQ(estimate_thread_width(points, stitch_segment), c.width);
  }
}

// Every length follows the thread: jumps half as wide and dashed, dots and
// knots three threads across, rings of strange records around them; each
// at least its least size in pixels at the picture's 800.
TEST(Picture, LengthsFollowTheThread) {
  const struct {
    const char* name;
    std::uint16_t side;  // of a square of stitches from 0,0
    std::int64_t thread;  // in 1/256 units
    picture_options options = {};
  } cases[] = {
      // A frame of 220 units over 800 pixels: 4 units are 14.5 pixels, and
      // nothing is at its least size.
      {"a thread of 4 units", 200, 4 * 256, {.background = missing_color, .thread_width = 4 * 256}},
      // A frame of 22,000 units: a pixel is 27.5 units, and every length is
      // at its least size.
      {"a thread of 4 units far too thin to see", 20000, 4 * 256, {.thread_width = 4 * 256}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_design design;
    design.header(1, 0).stitch_count(7).stitch(0, 0, 0, 0).stitch(c.side, 0, c.side, 0);
    design.stitch(c.side, 0, c.side, 0).stitch(0, 0, c.side, 0, 2).color_change(0);
    design.record({.x_fraction = 0, .x_whole = 5, .x_top = 1, .y_fraction = 0, .y_whole = 5,
                   .y_top = 0, .kind = 0});
    design.stitch(9, 0, 9, 0).stitch(9, 0, 9, 0).bmp_name("");
    const picture seen = draw(design, c.options);
    EXPECT_EQ(seen.width, "800");
    const double pixel = c.side * 1.1 / 800, thread = std::max(static_cast<double>(c.thread) / 256, pixel);
    const bool edged = c.options.background == missing_color;
    EXPECT_NEAR(number(seen.thread_width), thread, 0.01);
    std::map<std::string, std::vector<double>> lengths;  // class: width, dash, gap, radius
    for (const std::string& line : seen.lengths) {
      const std::string name = line.substr(0, line.find(':'));
      if (lengths.contains(name)) continue;
      std::istringstream fields(line.substr(line.find(':') + 1));
      std::vector<double>& numbers = lengths[name];
      for (double value; fields >> value;) numbers.push_back(value);
    }
    const double jump = std::max(thread / 2, 0.7 * pixel);
    const double dash = std::max(3 * thread, 3 * pixel), gap = std::max(4 * thread, 4 * pixel);
    const double dot = std::max(1.5 * thread, 1.5 * pixel);
    std::map<std::string, std::vector<double>> expected = {
        {"", {}},
        {"kind-2", {jump, dash, gap}},
        {"knot", {dot}},
        {"strange", {std::max(thread / 2, 1.5 * pixel), std::max(2 * thread, 4 * pixel)}},
    };
    if (edged) {
      // The edge a pixel wider on either side.
      expected["outline"] = {thread + 2 * pixel};
      expected["kind-2 outline"] = {jump + 2 * pixel, dash, gap};
      expected["knot outline"] = {dot + pixel};
    }
    ASSERT_EQ(lengths.size(), expected.size());
    for (const auto& [name, values] : expected) {
      SCOPED_TRACE(name);
      ASSERT_EQ(lengths[name].size(), values.size());
      for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_NEAR(lengths[name][i], values[i], 0.01) << i;
      }
    }
  }
}

TEST(Picture, FrameAndOrientation) {
  test_design design;
  design.header(1, 0).stitch_count(3).stitch(0, 0, 0, 0).stitch(100, 0, 50, 0).stitch(20, 0, 10, 0);
  design.bmp_name("");
  // A margin of 5% of the longer side; 800 pixels along it.
  const picture up = draw(design, {.axis = y_axis::up});
  EXPECT_EQ(up.view_box, "-5 -5 110 60");
  EXPECT_EQ(up.width, "800");
  EXPECT_EQ(up.height, "436");
  EXPECT_EQ(up.transform, "matrix(1 0 0 -1 0 50)");  // y' = 50 - y
  const picture down = draw(design, {.axis = y_axis::down});
  EXPECT_EQ(down.view_box, up.view_box);
  EXPECT_EQ(down.transform, "");
  EXPECT_EQ(down.runs, up.runs) << "the points are the same in both";
  // Each side in whole pixels, to the nearest: 61 of 110 is 443.6 of 800.
  for (const bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide" : "tall");
    test_design rounded;
    rounded.header(1, 0).stitch_count(2).stitch(0, 0, 0, 0);
    rounded.stitch(wide ? 100 : 51, 0, wide ? 51 : 100, 0).bmp_name("");
    const picture seen = draw(rounded);
    EXPECT_EQ(wide ? seen.height : seen.width, "444");
    EXPECT_EQ(wide ? seen.width : seen.height, "800");
  }

  // A single point still gets a margin of one unit.
  test_design point;
  point.header(1, 0).stitch_count(1).stitch(10, 128, 20, 0).bmp_name("");
  const picture dot = draw(point);
  EXPECT_EQ(dot.view_box, "9.5 19 2 2");
  EXPECT_EQ(dot.width, "800");
  EXPECT_EQ(dot.height, "800");
  // A frame that begins at 0 says 0, never -0.
  test_design at_one;
  at_one.header(1, 0).stitch_count(1).stitch(1, 0, 1, 0).bmp_name("");
  EXPECT_EQ(draw(at_one).view_box, "0 0 2 2");

  // No stitch at all: a small empty picture.
  test_design empty;
  empty.header(1, 0).stitch_count(0).bmp_name("");
  const picture nothing = draw(empty);
  EXPECT_EQ(nothing.view_box, "0 0 64 64");
  EXPECT_EQ(nothing.width, "64");
  EXPECT_EQ(nothing.height, "64");
  EXPECT_EQ(nothing.fabric, "#fbfaf5");
}

TEST(Picture, StrangeRecordsAreMarkedAndCounted) {
  test_design design;
  design.header(1, 0)
      .stitch_count(2)
      .record({.x_fraction = 128, .x_whole = 4660, .x_top = 1, .y_fraction = 32,
               .y_whole = 30000, .y_top = 0, .kind = 2})  // strange, still a stitch
      .record({.x_fraction = 12, .x_whole = 7, .x_top = 0, .y_fraction = 0, .y_whole = 300,
               .y_top = 0, .kind = 171})  // strange, not a stitch
      .color_change(0)
      .stitch(1, 0, 1, 0)
      .bmp_name("");
  const picture seen = draw(design);
  EXPECT_EQ(seen.runs, (std::vector<drawn_run>{{"dot", "#808080", "4660.5,30000.125"},
                                               {"dot", "#808080", "1,1"}}));
  EXPECT_EQ(seen.strange_marks, std::vector<std::string>{"4660.5,30000.125"});
  EXPECT_EQ(seen.desc,
            "stitches: 2, color changes: 1, strange records: 2, other records: 1");
}

TEST(Picture, TitleAndDescriptionHoldAnyBytes) {
  test_design named;
  named.header(1, 0).stitch_count(0).bmp_name("A&B<1>\x01\xff").raw(
      std::string("Line\tone\n\"two\" \xc3\xa9 \x80\x1b end\0hidden", 31));
  const picture seen = draw(named);
  EXPECT_EQ(seen.title, "A&B<1>\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(seen.desc,
            "stitches: 0, color changes: 0, strange records: 0, other records: 0\nRemark:\n"
            "Line\tone\n\"two\" \xc3\xa9 \xEF\xBF\xBD\xEF\xBF\xBD end");

  // A carriage return stays one: a raw one would be read as a line feed.
  test_design with_returns;
  with_returns.header(1, 0).stitch_count(0).bmp_name("A\rB").raw("one\r\ntwo\r");
  const listing_result returns = draw_in_memory(with_returns.bytes(), {});
  EXPECT_NE(returns.listing.find("<title>A&#13;B</title>"), std::string::npos) << returns.listing;
  const picture returned = parse_picture(returns.listing);
  EXPECT_EQ(returned.title, "A\rB");
  EXPECT_TRUE(returned.desc.ends_with("\nRemark:\none\r\ntwo\r")) << returned.desc;

  test_design unnamed;
  unnamed.header(1, 0).stitch_count(0).bmp_name("");
  memory_run_options options;
  options.path = "designs/Rose & Co.pcd";
  const picture file_named = parse_picture(draw_in_memory(unnamed.bytes(), {}, options).listing);
  EXPECT_EQ(file_named.title, "Rose & Co.pcd");
}

// The remark reaches the description whole, however it is read, and a
// read error in it still leaves one picture, of the text read before it.
TEST(Picture, RemarkInTheDescription) {
  const std::string remark = "A remark of more than one read, read five bytes at a time.";
  const std::string counts = "stitches: 1, color changes: 0, strange records: 0, other records: 0";
  const struct {
    const char* name;
    std::string remark;
    memory_run_options options;
    std::string desc, message;
  } cases[] = {
      {"a file", remark, {.read_size_limit = 5}, counts + "\nRemark:\n" + remark, ""},
      {"a pipe", remark + std::string("\0after", 6), {.read_size_limit = 5, .pipe = true},
       counts + "\nRemark:\n" + remark, ""},
      {"half a character at the end", "abc\xC3", {}, counts + "\nRemark:\nabc\xEF\xBF\xBD", ""},
      {"a read error", remark, {.read_size_limit = 5}, counts + "\nRemark:\nA rema",
       "read remark: Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_design design;
    design.header(1, 0).stitch_count(1).stitch(1, 0, 1, 0).bmp_name("").raw(c.remark);
    memory_run_options options = c.options;
    if (!c.message.empty()) {
      options.fail_read_at = design.str().size() - c.remark.size() + 6;
      options.read_error = EIO;
    }
    const listing_result result = draw_in_memory(design.bytes(), {}, options);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(result.status, c.message.empty() ? 0 : 1);
    const picture seen = parse_picture(result.listing);
    EXPECT_TRUE(seen.well_formed) << result.listing;
    EXPECT_EQ(seen.desc, c.desc);
    EXPECT_EQ(seen.runs, (std::vector<drawn_run>{{"dot", "#808080", "1,1"}}));
  }
}

// A damaged design is drawn as far as it was read, with the listing's
// message; a file that is no design gives no picture at all.
TEST(Picture, EveryShorterFileGivesAWellFormedPictureAndTheListingsMessage) {
  test_design design;
  design.header(0, 2).color(10, 20, 30).color(40, 50, 60).stitch_count(2).color_change(1);
  design.stitch(1, 128, 2, 64).record({.x_fraction = 0, .x_whole = 3, .x_top = 0,
                                      .y_fraction = 0, .y_whole = 4, .y_top = 0, .kind = 1});
  design.stitch(5, 0, 6, 0, 2).bmp_name("A.BMP").raw("notes & more");
  for (std::size_t length = 0; length <= design.str().size(); ++length) {
    SCOPED_TRACE(length);
    const auto bytes = design.bytes().first(length);
    const listing_result listed = list_in_memory(bytes);
    const listing_result drawn = draw_in_memory(bytes, {});
    EXPECT_EQ(drawn.message, listed.message);
    EXPECT_EQ(drawn.status, listed.status);
    if (length < design_header_size) {
      EXPECT_EQ(drawn.listing, "");
      continue;
    }
    EXPECT_TRUE(parse_picture(drawn.listing).well_formed) << drawn.listing;
  }
  test_design not_a_design;
  not_a_design.header(1, 0, 49).stitch_count(0).bmp_name("");
  const listing_result refused = draw_in_memory(not_a_design.bytes(), {});
  EXPECT_EQ(refused.listing, "");
  EXPECT_EQ(refused.message, "design.pcd does not appear to be a design file.");
}

const std::string svg_tool = STICHEL_SVG_BINARY;
const std::string examples = std::string(STICHEL_SOURCE_DIR) + "/examples";

// The samples beside the sources are what the tool draws of them.
TEST(PictureTool, SampleDesignsGiveTheirPictures) {
  for (const char* name : {"rose", "garden"}) {
    SCOPED_TRACE(name);
    const tool_run result = run_tool({svg_tool, examples + "/" + name + ".pcd"});
    EXPECT_EQ(result.out, read_file(examples + "/" + name + ".svg"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(parse_picture(result.out).well_formed);
  }
}

// The larger sample is made by its script, byte for byte.
TEST(PictureTool, GardenIsMadeByItsScript) {
  const std::string python = STICHEL_PYTHON3;
  if (python.empty() || python.ends_with("-NOTFOUND")) {
    GTEST_SKIP() << "python3 was not found when the tests were configured";
  }
  const tool_run made = run_tool({python, examples + "/make-garden.py"});
  EXPECT_EQ(made.err, "");
  EXPECT_EQ(made.status, 0);
  EXPECT_TRUE(made.out == read_file(examples + "/garden.pcd"))
      << "examples/garden.pcd differs from what examples/make-garden.py makes";
}

const std::string svg_usage =
    "usage: stichel-svg [-s SIZE] [--look sewn|plan] [--y-down] [--plain] "
    "[--background '#rrggbb'] [--thread-width UNITS] PCD-file\n";

TEST(PictureTool, Arguments) {
  const std::string rose = examples + "/rose.pcd";
  struct wrong_arguments {
    std::vector<std::string> arguments;
    std::string message;  // the end of the line before the usage
  };
  std::vector<wrong_arguments> wrong = {
      {{}, ""},
      {{"--y-down"}, ""},
      {{"--y-up", rose}, "unrecognized option '--y-up'\n"},
      {{"--", "--y-down", rose}, ""},
      {{"--y-down", rose, rose}, ""},
      {{rose, "--background"}, "option '--background' requires an argument\n"},
      {{"--background", "red", rose},
       "stichel-svg: --background takes a color as #rrggbb, not 'red'\n"},
      {{"--background=#12345", rose},
       "stichel-svg: --background takes a color as #rrggbb, not '#12345'\n"},
      {{"--background", "#1234567", rose},
       "stichel-svg: --background takes a color as #rrggbb, not '#1234567'\n"},
      {{"--background", "#12345g", rose},
       "stichel-svg: --background takes a color as #rrggbb, not '#12345g'\n"},
      {{"--background", "", rose}, "stichel-svg: --background takes a color as #rrggbb, not ''\n"},
      {{"--background", "x000000", rose},
       "stichel-svg: --background takes a color as #rrggbb, not 'x000000'\n"},
      // An argument is shown on one line, its control characters escaped.
      {{"--background", "#00\n\x1b[2J", rose},
       "stichel-svg: --background takes a color as #rrggbb, not '#00\\n\\u001b[2J'\n"},
      {{"--thread-width", "1\r2", rose},
       "stichel-svg: --thread-width takes a width in design units above 0 and up to 65535, not "
       "'1\\r2'\n"},
      {{rose, "--thread-width"}, "option '--thread-width' requires an argument\n"},
      {{"--look", "sewed", rose}, "stichel-svg: --look takes sewn or plan, not 'sewed'\n"},
      {{"--look=Plan", rose}, "stichel-svg: --look takes sewn or plan, not 'Plan'\n"},
      {{rose, "--look"}, "option '--look' requires an argument\n"},
      {{"-s", "15", rose}, "stichel-svg: -s takes a size of 16 to 4096 pixels, not '15'\n"},
      {{"-s", "4097", rose}, "stichel-svg: -s takes a size of 16 to 4096 pixels, not '4097'\n"},
      {{"-s", "2e2", rose}, "stichel-svg: -s takes a size of 16 to 4096 pixels, not '2e2'\n"},
      {{"-s", "", rose}, "stichel-svg: -s takes a size of 16 to 4096 pixels, not ''\n"},
  };
  for (const char* width : {"0", "-1", "0.0", "", "abc", "1.5x", " 1", "1e2", "inf", "nan",
                            "65535.5", "0x10"}) {
    wrong.push_back({{"--thread-width", width, rose},
                     std::string("stichel-svg: --thread-width takes a width in design units above 0 "
                                 "and up to 65535, not '") +
                         width + "'\n"});
  }
  for (const auto& c : wrong) {
    std::vector<std::string> argv{svg_tool};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const tool_run result = run_tool(argv);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.ends_with(c.message + svg_usage)) << result.err;
    EXPECT_EQ(result.status, 1);
  }
  // Options may follow the file, as getopt_long permutes them. The garden
  // has jumps, which the plan shows apart and --plain draws as thread, and
  // the sewn look, the default, does not draw.
  const std::string garden = examples + "/garden.pcd";
  const struct {
    std::vector<std::string> arguments;
    std::string transform, fabric;
    bool jumps_apart = true;
    std::string thread_width = "0.88671875";  // the garden's own
    std::string size = "800 581";
    // Pieces of thread: between the jumps, or the runs where --plain.
    std::ptrdiff_t thread_pieces = 50;
  } right[] = {
      {{"--look=plan", "--y-down", garden}, "", "#fbfaf5"},
      {{garden, "--y-down", "--look", "plan"}, "", "#fbfaf5"},
      {{"--look=plan", "--background", "#A0b0C0", garden}, "matrix(1 0 0 -1 0 212)", "#a0b0c0"},
      {{"--look=plan", garden, "--plain"},
       "matrix(1 0 0 -1 0 212)",
       "#fbfaf5",
       false,
       "0.88671875",
       "800 581",
       9},
      {{garden, "--plain", "--look=plan", "--background=#000000", "--y-down"},
       "",
       "#000000",
       false,
       "0.88671875",
       "800 581",
       9},
      {{"--look=plan", "--thread-width", "1.5", garden},
       "matrix(1 0 0 -1 0 212)",
       "#fbfaf5",
       true,
       "1.5"},
      {{"--thread-width=.5", "--look=plan", garden},
       "matrix(1 0 0 -1 0 212)",
       "#fbfaf5",
       true,
       "0.5"},
      // At least a pixel: 321.203125 / 800 units.
      {{"--thread-width=.25", "--look=plan", garden},
       "matrix(1 0 0 -1 0 212)",
       "#fbfaf5",
       true,
       "0.40234375"},
      // A width of less than 1/512 unit is the thinnest there is, not the
      // garden's own.
      {{"--thread-width=0.001", "--look=plan", garden},
       "matrix(1 0 0 -1 0 212)",
       "#fbfaf5",
       true,
       "0.40234375"},
      // At least a pixel of 256: 321.203125 / 256 units.
      {{"--look=plan", "-s", "256", garden},
       "matrix(1 0 0 -1 0 212)",
       "#fbfaf5",
       true,
       "1.25390625",
       "256 186"},
      // The sewn look: its pieces of thread between the jumps, none drawn.
      {{garden}, "matrix(1 0 0 -1 0 212)", "#fbfaf5", false},
      {{"--look", "sewn", "-s96", "--y-down", garden}, "", "#fbfaf5", false, "3.34765625", "96 70"},
      {{"--look=sewn", "--plain", garden},
       "matrix(1 0 0 -1 0 212)",
       "#fbfaf5",
       false,
       "0.88671875",
       "800 581",
       9},
  };
  for (const auto& c : right) {
    std::vector<std::string> argv{svg_tool};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const tool_run drawn = run_tool(argv);
    EXPECT_EQ(drawn.status, 0);
    const picture seen = parse_picture(drawn.out);
    EXPECT_EQ(seen.transform, c.transform);
    EXPECT_EQ(seen.fabric, c.fabric);
    EXPECT_EQ(seen.thread_width, c.thread_width);
    EXPECT_EQ(seen.width + " " + seen.height, c.size);
    EXPECT_EQ(std::count_if(seen.runs.begin(), seen.runs.end(),
                            [](const drawn_run& r) { return r.shape.empty(); }),
              c.thread_pieces);
    const bool jumps_apart = std::any_of(seen.runs.begin(), seen.runs.end(),
                                         [](const drawn_run& r) { return r.shape == "kind-2"; });
    EXPECT_EQ(jumps_apart, c.jumps_apart);
  }
}

// The listing's message for the same file, named "PATH: MESSAGE" where it
// does not name the file already, and its status; nothing on standard
// output for a file that cannot be opened or is no design.
TEST(PictureTool, FilesThatCannotBeDrawn) {
  const std::string dir = ::testing::TempDir();
  const std::string prefix = dir + "/stichel-" + std::to_string(getpid());
  const std::string not_a_design = prefix + "-no-design.pcd", cut = prefix + "-cut.pcd";
  std::ofstream(not_a_design, std::ios::binary) << "not a design at all";
  std::ofstream(cut, std::ios::binary) << read_file(examples + "/rose.pcd").substr(0, 60);
  for (const std::string& path : {prefix + "-missing.pcd", not_a_design, dir, cut}) {
    SCOPED_TRACE(path);
    const tool_run listed = run_tool({STICHEL_BINARY, path});
    const tool_run drawn = run_tool({svg_tool, path});
    EXPECT_EQ(drawn.err, path == not_a_design ? listed.err : path + ": " + listed.err);
    EXPECT_EQ(drawn.status, 1);
    if (path == cut) {
      EXPECT_TRUE(parse_picture(drawn.out).well_formed) << drawn.out;
    } else {
      EXPECT_EQ(drawn.out, "");
    }
  }
  std::filesystem::remove(not_a_design);
  std::filesystem::remove(cut);
}

// A pipe whose writer does not stop: the picture is whole, and delivered,
// once the remark's text has ended, while the tool goes on draining.
TEST(PictureTool, EndlessPipeGetsThePictureAtOnce) {
  test_design design;
  design.header(1, 1).color(200, 0, 0).stitch_count(2).stitch(1, 0, 1, 0).stitch(2, 0, 2, 0);
  design.bmp_name("").raw(std::string("abc\0", 4));
  testing::piped_tool tool(svg_tool);
  ASSERT_TRUE(tool.started());
  ASSERT_TRUE(tool.write(design.str()));
  std::string seen;
  while (!seen.ends_with("</svg>\n") && tool.read_some(seen, 4096)) {
  }
  const picture drawn = parse_picture(seen);
  EXPECT_TRUE(drawn.well_formed) << seen;
  // The thread of #c80000 in the sewn look: darker, with its sheen.
  EXPECT_EQ(drawn.runs, (std::vector<drawn_run>{{"", "#a40000", "1,1 2,2"}}));
  EXPECT_TRUE(tool.write(std::string(4096, 'x')));
  tool.close_input();
  char rest[16];
  EXPECT_EQ(read(tool.output_fd(), rest, sizeof rest), 0) << "nothing after the picture";
  EXPECT_EQ(tool.finish(), 0);
}

// Output lost while a damaged design is drawn: both reports, the loss and
// then the damage.
TEST(PictureTool, LostOutputOfADamagedDesign) {
  const std::string cut =
      ::testing::TempDir() + "/stichel-" + std::to_string(getpid()) + "-damaged.pcd";
  std::ofstream(cut, std::ios::binary) << read_file(examples + "/rose.pcd").substr(0, 60);
  const tool_run drawn = run_tool({svg_tool, cut}, "< /dev/null > /dev/full");
  EXPECT_EQ(drawn.err,
            "write picture: No space left on device\n" + cut + ": read stitch: unexpected end of file\n");
  EXPECT_EQ(drawn.status, 1);
  std::filesystem::remove(cut);
}

// The sample cut at every length, through both tools: the picture fails as
// the listing does, naming the file, and whatever it writes is a
// well-formed picture.
TEST(PictureTool, SampleCutAtEveryLength) {
  const std::string design = read_file(examples + "/rose.pcd");
  const std::string cut = ::testing::TempDir() + "/stichel-" + std::to_string(getpid()) + "-rose.pcd";
  for (std::size_t length = 0; length < design.size(); ++length) {
    SCOPED_TRACE(length);
    std::ofstream(cut, std::ios::binary) << design.substr(0, length);
    const tool_run listed = run_tool({STICHEL_BINARY, cut});
    const tool_run drawn = run_tool({svg_tool, cut});
    EXPECT_EQ(drawn.err, listed.err.empty() ? "" : cut + ": " + listed.err);
    EXPECT_EQ(drawn.status, listed.status);
    if (length >= design_header_size) {
      EXPECT_TRUE(parse_picture(drawn.out).well_formed) << drawn.out;
    } else {
      EXPECT_EQ(drawn.out, "");
    }
  }
  std::filesystem::remove(cut);
}

// The picture as a person sees it, in a browser and in librsvg (which the
// image viewers and thumbnailers of many desktops draw with), at its own
// size and as a gallery's card shows it; and as stichel-png paints it,
// at its own size and as file managers' thumbnails show it.
struct renderer {
  std::string name, program;  // program: empty or NAME-NOTFOUND when missing
  // The command that renders `svg` `width` × `height` pixels into `png`, in
  // the folder `dir`; none for stichel-png, which paints the design itself.
  std::string (*command)(const std::string& program, const std::string& dir,
                         const std::string& svg, const std::string& png, unsigned width,
                         unsigned height);
  std::vector<unsigned> sizes;  // of the longer side
};

std::ostream& operator<<(std::ostream& out, const renderer& r) { return out << r.name; }

const renderer renderers[] = {
    {"chromium-headless-shell", STICHEL_BROWSER,
     [](const std::string& program, const std::string& dir, const std::string& svg,
        const std::string& png, unsigned width, unsigned height) {
       // As a page shows it: an image of that size.
       const std::string page = dir + "/page.html", size = std::to_string(width) + "," +
                                                            std::to_string(height);
       std::ofstream(page) << "<!DOCTYPE html><body style=\"margin:0\"><img src=\"file://" << svg
                           << "\" width=\"" << width << "\" height=\"" << height << "\">";
       return testing::browser_command(program) +
              " --headless --disable-quic --no-first-run"
              " --disable-background-networking --disable-component-update --disable-sync"
              " --hide-scrollbars --user-data-dir='" + dir + "/profile' --window-size=" + size +
              " --screenshot='" + png + "' 'file://" + page + "'";
     },
     {800, 200}},
    {"rsvg-convert", STICHEL_RSVG_CONVERT,
     [](const std::string& program, const std::string&, const std::string& svg,
        const std::string& png, unsigned width, unsigned) {
       return "'" + program + "' --width=" + std::to_string(width) + " --output='" + png + "' '" +
              svg + "'";
     },
     {800, 200}},
    {"stichel-png", STICHEL_PNG_BINARY, nullptr, {800, 256, 128, 64}},
};

class Rendering : public ::testing::TestWithParam<renderer> {
 protected:
  using image = testing::browser_image;

  void SetUp() override {
    const renderer& r = GetParam();
    if (r.program.empty() || r.program.ends_with("-NOTFOUND")) {
      GTEST_SKIP() << r.name << " was not found when the tests were configured; "
                   << "bash .ci/install-deps installs it";
    }
    dir_ = ::testing::TempDir() + "stichel-render-" + std::to_string(getpid());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // The picture that stichel-svg draws of `design` with `options`, as the
  // renderer shows it with the longer side `size` pixels.
  image render(const test_design& design, const std::vector<std::string>& options,
               unsigned size) {
    const std::string pcd = dir_ + "/design.pcd", svg = dir_ + "/design.svg",
                      png = dir_ + "/design.png", log = dir_ + "/renderer.log";
    std::ofstream(pcd, std::ios::binary) << design.str();
    std::vector<std::string> argv{svg_tool};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(pcd);
    const tool_run drawn = run_tool(argv);
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    std::ofstream(svg) << drawn.out;
    const picture seen = parse_picture(drawn.out);
    const unsigned width = std::stoul(seen.width), height = std::stoul(seen.height);
    const unsigned longer = std::max(width, height);
    std::filesystem::remove(png);
    std::string command;
    if (GetParam().command != nullptr) {
      command = GetParam().command(GetParam().program, dir_, svg, png, width * size / longer,
                                   height * size / longer);
    } else {
      command = "'" + GetParam().program + "' -s " + std::to_string(size) + " -o '" + png + "'";
      for (const std::string& option : options) command += " '" + option + "'";
      command += " '" + pcd + "'";
    }
    command += " >'" + log + "' 2>&1 </dev/null";
    const int status = std::system(command.c_str());
    image result;
    std::string problem;
    if (status != 0 || !read_png(png, result, problem)) {
      ADD_FAILURE() << command << "\n"
                    << (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                          : "ended by a signal")
                    << ", no image (" << problem << "); what it wrote:\n"
                    << read_file(log);
    }
    return result;
  }

  // stichel-png's picture, within 4 of 255 per channel on average of the
  // SVG drawn last as librsvg draws it at its own size.
  void expect_like_librsvg(const image& painted) {
    const std::string rsvg = STICHEL_RSVG_CONVERT;
    if (rsvg.empty() || rsvg.ends_with("-NOTFOUND")) return;
    const std::string drawn = dir_ + "/librsvg.png";
    ASSERT_EQ(run_tool({rsvg, "--output=" + drawn, dir_ + "/design.svg"}).status, 0);
    image seen;
    std::string problem;
    ASSERT_TRUE(read_png(drawn, seen, problem)) << problem;
    ASSERT_EQ(seen.width, painted.width);
    ASSERT_EQ(seen.height, painted.height);
    double difference = 0;
    for (std::size_t i = 0; i < seen.rgba.size(); ++i) {
      if (i % 4 != 3) difference += std::abs(seen.rgba[i] - painted.rgba[i]);
    }
    EXPECT_LE(difference / (static_cast<double>(seen.rgba.size()) * 3 / 4), 4.0);
  }

  std::string dir_;
};

// Where a design's points are in a picture of it: the frame of its stitches
// (the extent, and a margin of 5% of the longer side), y up.
struct picture_place {
  double left, top, scale;  // design units, pixels per unit

  picture_place(const std::vector<design_part>& parts, const testing::browser_image& shot) {
    const placed_stitch& first = parts.front().stitches.front();
    double min_x = first.x, min_y = first.y, max_x = first.x, max_y = first.y;
    for (const design_part& part : parts) {
      for (const placed_stitch& s : part.stitches) {
        min_x = std::min(min_x, s.x);
        max_x = std::max(max_x, s.x);
        min_y = std::min(min_y, s.y);
        max_y = std::max(max_y, s.y);
      }
    }
    const double longer = std::max(max_x - min_x, max_y - min_y);
    const double margin = std::max(longer * 0.05, 1.0);
    left = min_x - margin;
    top = max_y + margin;
    scale = std::max(shot.width, shot.height) / (longer + 2 * margin);
  }
  double x(double design_x) const { return (design_x - left) * scale; }
  double y(double design_y) const { return (top - design_y) * scale; }
};

rgb_color pixel_color(const testing::browser_image& shot, int x, int y) {
  x = std::clamp(x, 0, static_cast<int>(shot.width) - 1);
  y = std::clamp(y, 0, static_cast<int>(shot.height) - 1);
  const std::uint8_t* p = shot.pixel(static_cast<unsigned>(x), static_cast<unsigned>(y));
  return {p[0], p[1], p[2]};
}

// How far a pixel is from the fabric toward the thread: 0 fabric, 1 the
// thread's own color (by the channel that differs most between them).
double ink(rgb_color pixel, rgb_color thread, rgb_color fabric) {
  double best = 0, share = 0;
  for (const auto& [p, t, f] : {std::tuple{pixel.red, thread.red, fabric.red},
                                {pixel.green, thread.green, fabric.green},
                                {pixel.blue, thread.blue, fabric.blue}}) {
    const double span = static_cast<double>(t) - f;
    if (std::abs(span) > best) {
      best = std::abs(span);
      share = (static_cast<double>(p) - f) / span;
    }
  }
  return share;
}

// In the plan's look, every design of the table is seen as the embroidery
// would be, in both renderers, at the picture's 800 pixels and as a
// 200-pixel card:
// - a fill is solid: inside it, every channel's mean is within 8 of the
//   thread's and its spread small (no stripes, no moiré);
// - a thread of low contrast with the fabric is told from the fabric at
//   its edge, and its fill keeps its color;
// - knots are dots at least as large as the dot of a single stitch;
// - lettering joined by jumps stays seen, and the jumps are thin and
//   dashed.
TEST_P(Rendering, PicturesLookLikeTheEmbroidery) {
  const bool librsvg = GetParam().name == "rsvg-convert";
  const rgb_color red{0xc8, 0x10, 0x2e}, black{0, 0, 0}, navy{0, 0, 96}, white{255, 255, 255},
      lettering{35, 45, 115};
  struct disc {
    double x, y, radius;
  };
  // Lettering: three strokes 30 high, each joined to the next by a jump.
  std::vector<placed_stitch> letters = running(10, 0, 10, 30, 2, 2);
  letters.push_back({30, 30, 2});
  for (const placed_stitch& s : running(30, 30, 30, 0, 2)) {
    if (s.y < 30) letters.push_back(s);
  }
  letters.push_back({50, 0, 2});
  for (const placed_stitch& s : running(50, 0, 50, 30, 2)) {
    if (s.y > 0) letters.push_back(s);
  }
  // A line with a knot of five stitches in its middle, and a single stitch.
  std::vector<placed_stitch> knotted = running(10, 50, 50, 50, 2);
  knotted.insert(knotted.end(), 4, {50, 50});
  for (const placed_stitch& s : running(50, 50, 90, 50, 2)) knotted.push_back(s);
  const struct {
    const char* name;
    rgb_color thread;
    std::string fabric;  // empty: the default
    std::vector<design_part> parts;
    std::vector<disc> fills;
    bool low_contrast = false;
  } cases[] = {
      {"a satin fill", red, "", {{0, satin_disc(50, 50, 40, 0.5)}}, {{50, 50, 40}}},
      {"a dark fill on a dark fabric", black, "#101030", {{0, satin_disc(50, 50, 40, 0.5)}},
       {{50, 50, 40}}, true},
      {"navy on black", navy, "#000000", {{0, satin_disc(50, 50, 40, 0.5)}}, {{50, 50, 40}},
       true},
      {"a pale fill on the default fabric", white, "", {{0, satin_disc(50, 50, 40, 0.5)}},
       {{50, 50, 40}}, true},
      {"knots", lettering, "", {{0, knotted}, {0, {{50, 80}}}}, {}},
      {"lettering joined by jumps", lettering, "", {{0, letters}}, {}},
      {"a very large design", black, "", {{0, satin_disc(30000, 30000, 25000, 2)}},
       {{30000, 30000, 25000}}},
      {"a very small design", red, "", {{0, satin_disc(10, 10, 2, 0.05)}}, {{10, 10, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test_design design = design_of({c.thread}, c.parts);
    const rgb_color fabric = c.fabric.empty() ? default_background : color_of(c.fabric);
    ASSERT_EQ(contrast_ratio(c.thread, fabric) < 3, c.low_contrast);
    for (const unsigned size : GetParam().sizes) {
      SCOPED_TRACE(size);
      std::vector<std::string> options{"--look=plan"};
      if (!c.fabric.empty()) options.insert(options.end(), {"--background", c.fabric});
      const image shot = render(design, options, size);
      ASSERT_FALSE(shot.rgba.empty());
      ASSERT_EQ(std::max(shot.width, shot.height), size);
      if (GetParam().command == nullptr && size == 800) expect_like_librsvg(shot);
      const picture_place place(c.parts, shot);
      // Away from every stitch: the fabric.
      const rgb_color corner = pixel_color(shot, 1, 1);
      EXPECT_EQ(corner, fabric) << hex_text(corner);
      for (const disc& fill : c.fills) {
        // The middle of the fill, half its radius each way.
        const int cx = static_cast<int>(place.x(fill.x)), cy = static_cast<int>(place.y(fill.y));
        const int half = static_cast<int>(fill.radius * place.scale / 2);
        double sum[3] = {}, squares[3] = {};
        int count = 0;
        for (int y = cy - half; y <= cy + half; ++y) {
          for (int x = cx - half; x <= cx + half; ++x) {
            const rgb_color p = pixel_color(shot, x, y);
            const double channels[] = {static_cast<double>(p.red), static_cast<double>(p.green),
                                       static_cast<double>(p.blue)};
            for (int i = 0; i < 3; ++i) {
              sum[i] += channels[i];
              squares[i] += channels[i] * channels[i];
            }
            ++count;
          }
        }
        const double wanted[] = {static_cast<double>(c.thread.red),
                                 static_cast<double>(c.thread.green),
                                 static_cast<double>(c.thread.blue)};
        for (int i = 0; i < 3; ++i) {
          SCOPED_TRACE(i);
          const double mean = sum[i] / count;
          EXPECT_NEAR(mean, wanted[i], 8);
          EXPECT_LT(std::sqrt(std::max(0.0, squares[i] / count - mean * mean)), 4);
        }
        if (c.low_contrast) {
          // Out from the fill's right side: something that stands out from
          // the fabric before the fabric.
          double most = 1;
          const int edge = static_cast<int>(place.x(fill.x + fill.radius));
          for (int x = edge - 6; x <= edge + 6; ++x) {
            most = std::max(most, contrast_ratio(pixel_color(shot, x, cy), fabric));
          }
          // librsvg draws the picture's own lengths smaller at 200 pixels.
          EXPECT_GT(most, size == 800 || !librsvg ? 2.0 : 1.05);
        }
      }
      if (std::string(c.name) == "knots") {
        // Thread across a column, in pixels of the thread's color.
        const auto across = [&](double x, double y) {
          const int column = static_cast<int>(place.x(x)), middle = static_cast<int>(place.y(y));
          double length = 0;
          for (int row = middle - 20; row <= middle + 20; ++row) {
            length += std::max(0.0, ink(pixel_color(shot, column, row), c.thread, fabric));
          }
          return length;
        };
        const double knot = across(50, 50), single = across(50, 80), line = across(30, 50);
        EXPECT_GT(knot, single * 0.9);
        EXPECT_GT(knot, line * 2) << "the knot shows as a dot on its line";
        EXPECT_GT(single, size == 800 || !librsvg ? 2.5 : 0.3);
      }
      if (std::string(c.name) == "lettering joined by jumps") {
        // Each letter's stroke is seen: thread across a row through it, at
        // most and in all (in pixels of the thread's color).
        const auto stroke = [&](double x, double y, bool vertical) {
          double most = 0, total = 0;
          for (int step = -8; step <= 8; ++step) {
            const int px = static_cast<int>(place.x(x)) + (vertical ? 0 : step);
            const int py = static_cast<int>(place.y(y)) + (vertical ? step : 0);
            const double amount = std::max(0.0, ink(pixel_color(shot, px, py), c.thread, fabric));
            most = std::max(most, amount);
            total += amount;
          }
          return std::pair{most, total};
        };
        double thread_across = 0;
        for (const double x : {10.0, 30.0, 50.0}) {
          const auto [most, total] = stroke(x, 15, false);
          EXPECT_GT(most, size == 800 || !librsvg ? 0.45 : 0.15) << x;
          EXPECT_GT(total, size == 800 || !librsvg ? 0.9 : 0.3) << x;
          thread_across = total;
        }
        if (size == 800) {
          // Along the jump from the first letter to the second: dashes, and
          // thinner than the thread.
          int inked = 0, samples = 0;
          double jump_across = 0;
          for (int tenth = 160; tenth <= 240; ++tenth, ++samples) {
            const auto [most, total] = stroke(tenth / 10.0, 30, true);
            inked += most > 0.3;
            jump_across = std::max(jump_across, total);
          }
          EXPECT_GT(inked, samples / 5);
          EXPECT_LT(inked, samples * 4 / 5);
          EXPECT_LT(jump_across, thread_across * 0.75);
        }
      }
    }
  }
}

// The mean of each channel over the square of pixels `half` on either side
// of (cx, cy), and the pixel least bright in any channel.
struct square_colors {
  double mean[3] = {};
  int least = 255;
};
square_colors colors_about(const testing::browser_image& shot, int cx, int cy, int half) {
  square_colors seen;
  int count = 0;
  for (int y = cy - half; y <= cy + half; ++y) {
    for (int x = cx - half; x <= cx + half; ++x) {
      const rgb_color p = pixel_color(shot, x, y);
      seen.mean[0] += p.red;
      seen.mean[1] += p.green;
      seen.mean[2] += p.blue;
      seen.least = std::min({seen.least, int{p.red}, int{p.green}, int{p.blue}});
      ++count;
    }
  }
  for (double& mean : seen.mean) mean /= count;
  return seen;
}

double luminance_of(rgb_color c) { return 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue; }

// The sewn look, the default, shows the piece as it comes off the machine,
// in both renderers and stichel-png, at 800, 256 and 96 pixels (librsvg,
// which applies no media query, draws the SVG that stichel-svg -s makes
// for the size):
// - a jump between two filled discs leaves the fabric between them bare,
//   where the plan draws it dashed;
// - a knot is as wide as its thread;
// - a satin disc of horizontal rows shows its rows: its luminance changes
//   across them at least 1.5 times as much as along them; it averages
//   within 40 of its thread's color, and shows the fabric at most in 2% of
//   it; a fill of rows closer than a pixel keeps its thread's color;
// - a white disc on the light default fabric is seen at its edge (1.25:1
//   at least), by its shadow below and to the right and not by an outline
//   all round, and stays white: 215 or more in every channel in its
//   middle.
TEST_P(Rendering, SewnLookShowsThePieceAsSewn) {
  const bool librsvg = GetParam().name == "rsvg-convert";
  const rgb_color red{0xc8, 0x10, 0x2e}, white{255, 255, 255}, navy{35, 45, 115};
  const rgb_color fabric = default_background;
  const auto options_at = [librsvg](unsigned size, std::vector<std::string> options) {
    if (librsvg) options.insert(options.end(), {"-s", std::to_string(size)});
    return options;
  };
  // Two discs 15 across, joined by a jump along y = 50 from x = 44 to 76.
  std::vector<placed_stitch> jumped = satin_disc(30, 50, 15, 0.5);
  jumped.push_back({44, 50});
  jumped.push_back({76, 50, 2});
  for (const placed_stitch& s : satin_disc(90, 50, 15, 0.5)) jumped.push_back(s);
  const std::vector<design_part> jump_parts{{0, jumped}};
  const test_design jump_design = design_of({red}, jump_parts);
  // A line with a knot of five stitches in its middle.
  std::vector<placed_stitch> knotted = running(10, 50, 50, 50, 2);
  knotted.insert(knotted.end(), 4, {50, 50});
  for (const placed_stitch& s : running(50, 50, 90, 50, 2)) knotted.push_back(s);
  const std::vector<design_part> knot_parts{{0, knotted}};
  const std::vector<design_part> red_disc{{0, satin_disc(50, 50, 40, 0.5)}};
  for (const unsigned size : {800u, 256u, 96u}) {
    SCOPED_TRACE(size);
    {
      SCOPED_TRACE("a jump between two discs");
      for (const bool plan : {false, true}) {
        const image shot =
            render(jump_design, options_at(size, plan ? std::vector<std::string>{"--look=plan"}
                                                      : std::vector<std::string>{}),
                   size);
        ASSERT_FALSE(shot.rgba.empty());
        const picture_place place(jump_parts, shot);
        int inked = 0, samples = 0, not_bare = 0;
        for (int quarter = 52 * 4; quarter <= 68 * 4; ++quarter, ++samples) {
          const double x = quarter / 4.0;
          const rgb_color p = pixel_color(shot, static_cast<int>(place.x(x)),
                                          static_cast<int>(place.y(50)));
          not_bare += p != fabric;
          inked += ink(p, red, fabric) > 0.3;
        }
        if (!plan) {
          EXPECT_EQ(not_bare, 0) << "the fabric between the discs is bare";
        } else if (size == 800) {
          EXPECT_GT(inked, samples / 5) << "the plan's jump is drawn";
          EXPECT_LT(inked, samples * 4 / 5) << "in dashes";
        }
      }
    }
    if (size == 800) {
      SCOPED_TRACE("a knot");
      // Once, at 3200 pixels, where the thread is many pixels wide.
      const image shot = render(design_of({navy}, knot_parts), options_at(3200, {}), 3200);
      ASSERT_FALSE(shot.rgba.empty());
      const picture_place place(knot_parts, shot);
      const auto width_across = [&](double x) {
        const int column = static_cast<int>(place.x(x)), middle = static_cast<int>(place.y(50));
        double width = 0;
        for (int row = middle - 60; row <= middle + 60; ++row) {
          width += std::clamp(ink(pixel_color(shot, column, row), navy, fabric), 0.0, 1.0);
        }
        return width;
      };
      const double knot = width_across(50), thread = width_across(31);
      EXPECT_GT(thread, 3);
      EXPECT_NEAR(knot, thread, 1) << "the knot is as wide as its thread";
    }
    {
      SCOPED_TRACE("a satin disc");
      const image shot = render(design_of({red}, red_disc), options_at(size, {}), size);
      ASSERT_FALSE(shot.rgba.empty());
      const picture_place place(red_disc, shot);
      const int cx = static_cast<int>(place.x(50)), cy = static_cast<int>(place.y(50));
      const int half = static_cast<int>(40 * place.scale / 2);
      const square_colors seen = colors_about(shot, cx, cy, half);
      const double wanted[] = {static_cast<double>(red.red), static_cast<double>(red.green),
                               static_cast<double>(red.blue)};
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(seen.mean[i], wanted[i], 40) << i;
      double across = 0, along = 0;
      int fabric_shown = 0, count = 0;
      for (int y = cy - half; y <= cy + half; ++y) {
        for (int x = cx - half; x <= cx + half; ++x, ++count) {
          const rgb_color p = pixel_color(shot, x, y);
          const double l = luminance_of(p);
          across += std::abs(luminance_of(pixel_color(shot, x, y + 1)) - l);
          along += std::abs(luminance_of(pixel_color(shot, x + 1, y)) - l);
          fabric_shown += ink(p, red, fabric) < 0.5;
        }
      }
      EXPECT_LE(fabric_shown, count * 2 / 100);
      // Rows a few pixels apart are seen at 800 pixels.
      if (size == 800) {
        EXPECT_GT(across / count, 2) << "the rows show";
        EXPECT_GE(across, 1.5 * along);
      }
    }
    {
      SCOPED_TRACE("a fill of rows 0.4 apart, less than a pixel at a thumbnail's size");
      // Rows of stitches 3 long, to and fro, 80 by 80: they keep their
      // thread's color at every size. Navy is shaded as much either way,
      // so that only the share of the sheen moves the fill's mean; white
      // can be no lighter, and stays within a quarter step of white.
      std::vector<placed_stitch> rows;
      for (int row = 0; row <= 200; ++row) {
        const double y = 10 + 0.4 * row;
        for (const placed_stitch& s :
             row % 2 == 0 ? running(10, y, 90, y, 3) : running(90, y, 10, y, 3)) {
          rows.push_back(s);
        }
      }
      const std::vector<design_part> dense{{0, rows}};
      for (const rgb_color thread : {navy, white}) {
        const image shot = render(design_of({thread}, dense), options_at(size, {}), size);
        ASSERT_FALSE(shot.rgba.empty());
        const picture_place place(dense, shot);
        const square_colors seen =
            colors_about(shot, static_cast<int>(place.x(50)), static_cast<int>(place.y(50)),
                         static_cast<int>(30 * place.scale));
        const double wanted[] = {static_cast<double>(thread.red),
                                 static_cast<double>(thread.green),
                                 static_cast<double>(thread.blue)};
        // Chromium covers a sheen much less than a pixel wide by a little
        // less than its width.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(seen.mean[i], wanted[i], 14) << i;
      }
    }
    {
      SCOPED_TRACE("a white disc");
      const image shot = render(design_of({white}, red_disc), options_at(size, {}), size);
      ASSERT_FALSE(shot.rgba.empty());
      const picture_place place(red_disc, shot);
      const int cx = static_cast<int>(place.x(50)), cy = static_cast<int>(place.y(50));
      EXPECT_GE(colors_about(shot, cx, cy, static_cast<int>(40 * place.scale / 2)).least, 215);
      // The most contrast with the fabric across its edge, toward (dx, dy)
      // as shown.
      const auto edge_contrast = [&](double dx, double dy) {
        double most = 1;
        for (int quarter = -4; quarter <= 20; ++quarter) {
          const double out = quarter / 4.0;
          const int x = static_cast<int>(place.x(50 + 40 * dx) + out * dx),
                    y = static_cast<int>(place.y(50 - 40 * dy) + out * dy);
          most = std::max(most, contrast_ratio(pixel_color(shot, x, y), fabric));
        }
        return most;
      };
      // Below and to the right, where its shadow falls, it is seen.
      EXPECT_GE(std::max({edge_contrast(1, 0), edge_contrast(0, 1), edge_contrast(0.7, 0.7)}),
                1.25);
      // Above and to the left it has no outline of another color, which
      // the plan draws all round it at 3:1.
      EXPECT_LT(std::max({edge_contrast(-1, 0), edge_contrast(0, -1), edge_contrast(-0.7, -0.7)}),
                1.6)
          << "seen by its relief, not by an outline";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Renderers, Rendering, ::testing::ValuesIn(renderers),
                         [](const ::testing::TestParamInfo<renderer>& info) {
                           return info.param.name == "rsvg-convert"  ? std::string("Librsvg")
                                  : info.param.name == "stichel-png" ? std::string("StichelPng")
                                                                     : std::string("Chromium");
                         });

}  // namespace
}  // namespace stichel
