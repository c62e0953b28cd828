#include "web/opened_design.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/memory_run.h"
#include "support/test_design.h"
#include "web/player_drawing.h"

namespace stichel {
namespace {

using testing::test_design;

std::string example(const char* name) {
  std::ifstream in(std::string(STICHEL_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// What the page opens is what the tools' own runs write for the same bytes
// and name, for every length the file could be cut to: the listing, the
// picture and the JSON Lines, and a message just when the tools fail.
TEST(OpenedDesign, EveryTextIsTheToolsAtEveryLength) {
  const std::string rose = example("rose.pcd");
  const memory_run_options named{.path = "rose.pcd"};
  for (std::size_t length = 0; length <= rose.size(); ++length) {
    const auto bytes = bytes_of(rose).first(length);
    const web::opened_design opened = web::open_design(bytes, "rose.pcd");
    const listing_result listing = list_in_memory(bytes, named);
    ASSERT_EQ(opened.listing, listing.listing) << length;
    ASSERT_EQ(opened.picture, draw_in_memory(bytes, picture_options{}, named).listing) << length;
    ASSERT_EQ(opened.json_lines, dump_in_memory(bytes, named).listing) << length;
    ASSERT_EQ(opened.message.empty(), listing.status == 0) << length;
    // The sheet for a design whose header was read: the picture's.
    ASSERT_EQ(opened.facts.empty(), opened.picture.empty()) << length;
  }
  EXPECT_EQ(web::open_design(bytes_of(rose).first(60), "rose.pcd").message,
            "rose.pcd: read stitch: unexpected end of file");
  EXPECT_EQ(web::open_design(bytes_of("GIF89a"), "a\nb.pcd").message,
            "a\\nb.pcd does not appear to be a design file.");
}

// The player's drawing: every stitch placed where the picture shows it,
// each shape with the stitches it shows, the stops where the sheet has
// them.
TEST(OpenedDesign, PlayerDrawingNamesTheStitchesOfEveryShape) {
  test_design design;
  design.header(1, 2).color(200, 16, 46).color(30, 90, 45).stitch_count(8);
  design.color_change(0).stitch(10, 0, 20, 0).stitch(12, 128, 24, 0).stitch(14, 0, 20, 0, 2);
  // A run in one place is a dot; a strange record a ring.
  design.color_change(1).stitch(30, 0, 30, 0).stitch(30, 0, 30, 0);
  // A knot: two stitches in one place within a run.
  design.color_change(0).stitch(40, 0, 10, 0).stitch(40, 0, 10, 0).record({.x_fraction = 0, .x_whole = 41, .x_top = 1,
                                                      .y_fraction = 0, .y_whole = 12, .y_top = 0,
                                                      .kind = 0});
  design.bmp_name("").raw(std::string(1, '\0'));
  const web::opened_design opened = web::open_design(design.bytes(), "runs.pcd");
  ASSERT_EQ(opened.message, "");
  const std::vector<float>& d = opened.drawing;
  const auto header = web::player_drawing::header_size, size = web::player_drawing::shape_size;
  ASSERT_GE(d.size(), header);
  ASSERT_EQ(d[7], 8);  // stitches
  const auto shapes = static_cast<std::size_t>(d[8]);
  const std::size_t points = header + shapes * size;
  std::size_t point_floats = 0;
  struct seen_shape {
    int kind;
    std::uint32_t first, stitches;
  };
  std::vector<seen_shape> seen;
  for (std::size_t i = 0; i < shapes; ++i) {
    const float* s = &d[header + i * size];
    seen.push_back({static_cast<int>(s[0]), static_cast<std::uint32_t>(s[8]),
                    static_cast<std::uint32_t>(s[9])});
    // A stroke's points are those of its stitches, one after another.
    const std::size_t first_point = static_cast<std::size_t>(s[10]) * 2 + points;
    const std::size_t stitches_at = d.size() - 8 * 2;
    if (s[0] == 0) {
      for (std::uint32_t k = 0; k < seen.back().stitches; ++k) {
        EXPECT_EQ(d[first_point + 2 * k], d[stitches_at + 2 * (seen.back().first + k)]);
        EXPECT_EQ(d[first_point + 2 * k + 1], d[stitches_at + 2 * (seen.back().first + k) + 1]);
      }
    }
    point_floats += s[0] == 0 ? seen.back().stitches * 2 : 2;
  }
  ASSERT_EQ(d.size(), points + point_floats + 8 * 2);
  // Run 1: a thread and a jump piece; run 2: a dot of two stitches; run 3:
  // a thread and the knot over it, shown from its second stitch; then the
  // ring at the strange record, stitch 7.
  const std::vector<std::vector<std::uint32_t>> expected = {
      {0, 0, 2}, {0, 1, 2}, {1, 3, 2}, {0, 5, 3}, {1, 6, 1}, {2, 7, 1}};
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(static_cast<std::uint32_t>(seen[i].kind), expected[i][0]) << i;
    EXPECT_EQ(seen[i].first, expected[i][1]) << i;
    EXPECT_EQ(seen[i].stitches, expected[i][2]) << i;
  }
  // With y up, y is shown turned over within the design's extent: the
  // first stitch (10, 20) and the last (41, 12), extent y 10 to 30.
  const float* stitches = &d[d.size() - 8 * 2];
  EXPECT_EQ(stitches[0], 10);
  EXPECT_EQ(stitches[1], 40 - 20);
  EXPECT_EQ(stitches[2], 12.5F);
  EXPECT_EQ(stitches[14], 41);
  EXPECT_EQ(stitches[15], 40 - 12);
  // Three stops: first stitch, color number and color.
  EXPECT_EQ(opened.stops, (std::vector<std::uint32_t>{0, 0, 0xc8102e, 3, 1, 0x1e5a2d, 5, 0,
                                                       0xc8102e}));
}

}  // namespace
}  // namespace stichel
