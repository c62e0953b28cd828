// The picture: its runs, colors, frame and text, read back with a real XML
// parser; the tool end to end; and the picture as a browser and librsvg
// show it.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/browser_run.h"
#include "support/memory_run.h"
#include "support/test_design.h"
#include "support/tool_run.h"

namespace stichel {
namespace {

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

const std::string outline_on_light = "#202020";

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

void collect(xmlNode* node, picture& seen) {
  for (; node != nullptr; node = node->next) {
    if (named(node, "polyline") || named(node, "circle")) {
      seen.lengths.push_back(attribute(node, "class") + ": " + attribute(node, "stroke-width") +
                             " " + attribute(node, "stroke-dasharray") + " " +
                             attribute(node, "r"));
    }
    if (named(node, "polyline")) {
      seen.runs.push_back(
          {attribute(node, "class"), attribute(node, "stroke"), attribute(node, "points")});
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
    } else if (named(node, "g")) {
      seen.transform = attribute(node, "transform");
      seen.thread_width = attribute(node, "stroke-width");
    }
    collect(node->children, seen);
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

picture draw(const test_design& design, const picture_options& options = {}) {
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

// A thread that would vanish on the fabric gets an outline under it, drawn
// first, in a color that stands out from the fabric.
TEST(Picture, PaleThreadsGetAnOutline) {
  const struct {
    const char* name;
    rgb_color thread, fabric;
    std::string outline;  // empty: none
  } cases[] = {
      {"white on the default fabric", {255, 255, 255}, default_background, outline_on_light},
      {"pale yellow", {255, 250, 160}, default_background, outline_on_light},
      {"light gray, contrast 1.48", {208, 208, 208}, default_background, outline_on_light},
      {"a little darker gray, contrast 1.54, stands out", {204, 204, 204}, default_background, ""},
      {"sky blue stands out", {110, 180, 230}, default_background, ""},
      {"red stands out", {200, 0, 0}, default_background, ""},
      {"navy on black", {0, 0, 60}, {0, 0, 0}, "#e0e0e0"},
      {"white on black stands out", {255, 255, 255}, {0, 0, 0}, ""},
      {"a thread of the fabric's own color", {10, 120, 40}, {10, 120, 40}, "#e0e0e0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_design design;
    design.header(1, 1).color(c.thread.red, c.thread.green, c.thread.blue).stitch_count(4);
    design.stitch(1, 0, 1, 0).stitch(2, 0, 1, 0).stitch(3, 0, 1, 0, 2).color_change(0);
    design.stitch(9, 0, 9, 0).bmp_name("");
    const picture seen = draw(design, {.background = c.fabric});
    const std::string color = hex_text(c.thread);
    std::vector<drawn_run> expected;
    if (!c.outline.empty()) {
      expected.push_back({"outline", c.outline, "1,1 2,1"});
      expected.push_back({"kind-2 outline", c.outline, "2,1 3,1"});
    }
    expected.push_back({"", color, "1,1 2,1"});
    expected.push_back({"kind-2", color, "2,1 3,1"});
    if (!c.outline.empty()) expected.push_back({"dot outline", c.outline, "9,9"});
    expected.push_back({"dot", color, "9,9"});
    EXPECT_EQ(seen.runs, expected);
    EXPECT_EQ(seen.fabric, hex_text(c.fabric));
  }
}

// Every length is in design units, from the frame: the same number of
// pixels at the picture's size whatever the design's size.
TEST(Picture, LengthsArePixelsAtThePicturesSize) {
  const struct {
    std::uint16_t side;  // of a square of stitches from 0,0
    std::string thread;
    std::vector<std::string> lengths;
    picture_options options = {};
  } cases[] = {
      // A frame of 220 units over 800 pixels: a pixel is 0.275 units.
      {200, "0.4140625",
       {":   ", "kind-2: 0.19140625 0.82421875 1.1015625 ", "dot:   0.6875",
        "strange: 0.4140625  1.1015625"}},
      // 2200 units: ten times as much, to the nearest 1/256.
      {2000, "4.125",
       {":   ", "kind-2: 1.92578125 8.25 11 ", "dot:   6.875", "strange: 4.125  11"}},
      // The gray thread on a gray fabric: outlines 1.5 pixels wider, a dot's
      // 0.75 pixels wider all round.
      {200, "0.4140625",
       {"outline: 0.828125  ", "kind-2 outline: 0.60546875 0.82421875 1.1015625 ", ":   ",
        "kind-2: 0.19140625 0.82421875 1.1015625 ", "dot outline:   0.89453125", "dot:   0.6875",
        "strange: 0.4140625  1.1015625"},
       {.background = missing_color}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    test_design design;
    design.header(1, 0).stitch_count(4).stitch(0, 0, 0, 0).stitch(c.side, 0, c.side, 0);
    design.stitch(0, 0, c.side, 0, 2).color_change(0);
    design.record({.x_fraction = 0, .x_whole = 5, .x_top = 1, .y_fraction = 0, .y_whole = 5,
                   .y_top = 0, .kind = 0});
    design.bmp_name("");
    const picture seen = draw(design, c.options);
    EXPECT_EQ(seen.width, "800");
    EXPECT_EQ(seen.thread_width, c.thread);
    EXPECT_EQ(seen.lengths, c.lengths);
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
    "usage: stichel-svg [--y-down] [--plain] [--background '#rrggbb'] PCD-file\n";

TEST(PictureTool, Arguments) {
  const std::string rose = examples + "/rose.pcd";
  const struct {
    std::vector<std::string> arguments;
    std::string message;  // the end of the line before the usage
  } wrong[] = {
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
  };
  for (const auto& c : wrong) {
    std::vector<std::string> argv{svg_tool};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const tool_run result = run_tool(argv);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.ends_with(c.message + svg_usage)) << result.err;
    EXPECT_EQ(result.status, 1);
  }
  // Options may follow the file, as getopt_long permutes them.
  const struct {
    std::vector<std::string> arguments;
    std::string transform, fabric;
  } right[] = {
      {{"--y-down", rose}, "", "#fbfaf5"},
      {{rose, "--y-down"}, "", "#fbfaf5"},
      {{"--background", "#A0b0C0", rose}, "matrix(1 0 0 -1 0 218.08203125)", "#a0b0c0"},
      {{rose, "--plain", "--background=#000000", "--y-down"}, "", "#000000"},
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
  EXPECT_EQ(drawn.runs, (std::vector<drawn_run>{{"", "#c80000", "1,1 2,2"}}));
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
// image viewers and thumbnailers of many desktops draw with).
struct renderer {
  std::string name, program;  // program: empty or NAME-NOTFOUND when missing
  std::string (*command)(const std::string& program, const std::string& svg,
                         const std::string& png);
};

std::ostream& operator<<(std::ostream& out, const renderer& r) { return out << r.name; }

const renderer renderers[] = {
    {"chromium-headless-shell", STICHEL_BROWSER,
     [](const std::string& program, const std::string& svg, const std::string& png) {
       return "'" + program +
              "' --no-sandbox --disable-gpu --hide-scrollbars --window-size=800,800"
              " --screenshot='" + png + "' 'file://" + svg + "'";
     }},
    {"rsvg-convert", STICHEL_RSVG_CONVERT,
     [](const std::string& program, const std::string& svg, const std::string& png) {
       return "'" + program + "' --output='" + png + "' '" + svg + "'";
     }},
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
  // renderer shows it.
  image render(const test_design& design, const std::vector<std::string>& options) {
    const std::string pcd = dir_ + "/design.pcd", svg = dir_ + "/design.svg",
                      png = dir_ + "/design.png", log = dir_ + "/renderer.log";
    std::ofstream(pcd, std::ios::binary) << design.str();
    std::vector<std::string> argv{svg_tool};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(pcd);
    const tool_run drawn = run_tool(argv);
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    std::ofstream(svg) << drawn.out;
    std::filesystem::remove(png);
    const std::string command =
        GetParam().command(GetParam().program, svg, png) + " >'" + log + "' 2>&1 </dev/null";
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

  // The share of pixels in a quarter of the image that are near `rgb`, or,
  // with `near` false, that are not.
  static double share(const image& shot, unsigned quarter_x, unsigned quarter_y,
                      std::uint32_t rgb, bool near = true) {
    unsigned hits = 0, total = 0;
    for (unsigned y = quarter_y * shot.height / 2; y < (quarter_y + 1) * shot.height / 2; ++y) {
      for (unsigned x = quarter_x * shot.width / 2; x < (quarter_x + 1) * shot.width / 2; ++x) {
        const std::uint8_t* p = &shot.rgba[4 * (static_cast<std::size_t>(y) * shot.width + x)];
        const auto close = [](int value, int wanted) { return std::abs(value - wanted) < 60; };
        const bool is_near = close(p[0], static_cast<int>(rgb >> 16)) &&
                             close(p[1], static_cast<int>((rgb >> 8) & 255)) &&
                             close(p[2], static_cast<int>(rgb & 255));
        hits += is_near == near;
        ++total;
      }
    }
    return total == 0 ? 0 : static_cast<double>(hits) / total;
  }

  std::string dir_;
};

// Zigzag rows 2 units apart across a square of 90 units at x0, y0.
void zigzag(test_design& design, int x0, int y0) {
  for (int y = 0; y <= 90; y += 2) {
    design.stitch(static_cast<std::uint16_t>(x0 + (y % 4 == 0 ? 0 : 90)), 0,
                  static_cast<std::uint16_t>(y0 + y), 0);
    design.stitch(static_cast<std::uint16_t>(x0 + (y % 4 == 0 ? 90 : 0)), 0,
                  static_cast<std::uint16_t>(y0 + y), 0);
  }
}

constexpr std::uint16_t zigzag_stitches = 92;

// Each color shows where the design puts it, in both orientations, in
// threads as thin as drawn: rows 2 units apart stay apart.
TEST_P(Rendering, ColorsShowWhereTheDesignPutsThem) {
  // Two squares: red near the origin, blue far from it.
  test_design design;
  design.header(1, 3).color(230, 0, 0).color(0, 0, 230).color(0, 170, 0);
  design.stitch_count(2 * zigzag_stitches).color_change(0);
  zigzag(design, 0, 0);
  design.color_change(1);
  zigzag(design, 110, 110);
  design.bmp_name("SQUARES.BMP");
  const std::uint32_t red_rgb = 0xe60000, blue_rgb = 0x0000e6;
  for (const bool y_down : {false, true}) {
    SCOPED_TRACE(y_down ? "y down" : "y up");
    const image shot = render(design, y_down ? std::vector<std::string>{"--y-down"}
                                             : std::vector<std::string>{});
    ASSERT_EQ(shot.width, 800u);
    // Rows from the top of the screen: y up puts the red square, at small
    // y, in the bottom-left quarter; y down puts it in the top-left.
    const unsigned red_row = y_down ? 0 : 1, blue_row = 1 - red_row;
    // Threads 1.5 pixels wide, rows 7.3 pixels apart: about a fifth of a
    // square; threads 1.5 units wide would cover it.
    for (const auto& [quarter_x, row, rgb] :
         {std::tuple{0u, red_row, red_rgb}, std::tuple{1u, blue_row, blue_rgb}}) {
      EXPECT_GT(share(shot, quarter_x, row, rgb), 0.04);
      EXPECT_LT(share(shot, quarter_x, row, rgb), 0.25);
    }
    EXPECT_LT(share(shot, 0, red_row, blue_rgb), 0.001);
    EXPECT_LT(share(shot, 1, blue_row, red_rgb), 0.001);
    EXPECT_LT(share(shot, 1, red_row, red_rgb) + share(shot, 1, red_row, blue_rgb), 0.001);
    EXPECT_LT(share(shot, 0, blue_row, red_rgb) + share(shot, 0, blue_row, blue_rgb), 0.001);
  }
}

// A thread of the fabric's own lightness still shows; the fabric is the
// one chosen.
TEST_P(Rendering, PaleThreadsShowOnTheirFabric) {
  const struct {
    const char* name;
    std::uint32_t thread;
    std::vector<std::string> options;
    std::uint32_t fabric;
  } cases[] = {
      {"white", 0xffffff, {}, 0xfbfaf5},
      {"pale yellow", 0xfff5a0, {}, 0xfbfaf5},
      {"navy on black", 0x000040, {"--background", "#000000"}, 0x000000},
      {"green on green", 0x3c8c3c, {"--background", "#3c8c3c"}, 0x3c8c3c},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_design design;
    design.header(1, 1).color(c.thread >> 16, (c.thread >> 8) & 255, c.thread & 255);
    design.stitch_count(zigzag_stitches);
    zigzag(design, 0, 0);
    design.bmp_name("");
    const image shot = render(design, c.options);
    ASSERT_EQ(shot.width, 800u);
    for (unsigned quarter = 0; quarter < 4; ++quarter) {
      SCOPED_TRACE(quarter);
      // The fabric between the rows, and something apart from it on them.
      EXPECT_GT(share(shot, quarter % 2, quarter / 2, c.fabric), 0.5);
      EXPECT_GT(share(shot, quarter % 2, quarter / 2, c.fabric, false), 0.04);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Renderers, Rendering, ::testing::ValuesIn(renderers),
                         [](const ::testing::TestParamInfo<renderer>& info) {
                           return info.param.name == "rsvg-convert" ? std::string("Librsvg")
                                                                    : std::string("Chromium");
                         });

}  // namespace
}  // namespace stichel
