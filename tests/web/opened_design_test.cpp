#include "web/opened_design.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/html_page.h"
#include "support/memory_run.h"
#include "support/test_design.h"
#include "web/player_drawing.h"

namespace stichel {
namespace {

using testing::html_page;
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
    ASSERT_EQ(opened.plan_picture,
              draw_in_memory(bytes, picture_options{.look = picture_look::plan}, named).listing)
        << length;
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
// A folder's card, at every length the file could be cut to: the record
// of the gallery's search data, alike with and without the drawing, in
// the state and with the message the open design has, without the name;
// its drawing the player's.
TEST(OpenedDesign, ACardsRecordIsTheDesignsAtEveryLength) {
  const std::string rose = example("rose.pcd");
  const auto fields = [](const std::string& record) {
    std::vector<std::string> found(1);
    for (const char c : record) {
      if (c == '\x1f') {
        found.emplace_back();
      } else if (c != '\x1e') {
        found.back() += c;
      }
    }
    return found;
  };
  for (std::size_t length = 0; length <= rose.size(); ++length) {
    SCOPED_TRACE(length);
    const auto bytes = bytes_of(rose).first(length);
    const web::opened_design opened = web::open_design(bytes, "flowers/rose.pcd");
    const web::catalogued_design card = web::catalogue_design(bytes, "flowers/rose.pcd", true);
    ASSERT_EQ(web::catalogue_design(bytes, "flowers/rose.pcd", false).record, card.record);
    ASSERT_EQ(card.drawing, opened.drawing);
    const std::vector<std::string> record = fields(card.record);
    ASSERT_EQ(record.size(), 10u);
    EXPECT_EQ(record[0], "flowers/rose.pcd");
    EXPECT_EQ(record[3], opened.message.empty() ? "w" : opened.picture.empty() ? "x" : "d");
    if (!opened.message.empty()) {
      EXPECT_TRUE(opened.message == "flowers/rose.pcd: " + record[4] ||
                  opened.message == "flowers/rose.pcd " + record[4])
          << opened.message << " | " << record[4];
    }
    // Numbers to sort by where the header was read.
    EXPECT_EQ(record[5].empty(), opened.picture.empty());
  }
  const std::vector<std::string> whole =
      fields(web::catalogue_design(bytes_of(rose), "rose.pcd", false).record);
  // As the gallery's search data holds it: its text escaped for a script.
  EXPECT_EQ(whole, (std::vector<std::string>{
                       "rose.pcd", "ROSE.BMP",
                       "A rose in three colors.\\nSample design of the Stichel sources.", "w",
                       "6 stitches, 3 color changes, 3 strange records", "6", "3", "3", "89.625",
                       "182.582"}));
  EXPECT_EQ(fields(web::catalogue_design(bytes_of("GIF89a"), "a\nb.pcd", false).record)[4],
            "does not appear to be a design file.");
}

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
  const auto header = web::player_drawing::header_size, size = web::player_drawing::shape_size;
  // Each shape's kind, first stitch and stitches, its points checked.
  const auto shapes_of = [&](const std::vector<float>& d) {
    std::vector<std::vector<std::uint32_t>> seen;
    EXPECT_GE(d.size(), header);
    if (d.size() < header) return seen;
    EXPECT_EQ(d[7], 8);  // stitches
    const auto shapes = static_cast<std::size_t>(d[8]);
    const std::size_t points = header + shapes * size;
    std::size_t point_floats = 0;
    for (std::size_t i = 0; i < shapes; ++i) {
      const float* s = &d[header + i * size];
      const auto kind = static_cast<std::uint32_t>(s[0]), first = static_cast<std::uint32_t>(s[8]),
                 stitches = static_cast<std::uint32_t>(s[9]);
      seen.push_back({kind, first, stitches});
      // A stroke's points are those of its stitches, one after another; a
      // sheen has its thread's.
      const bool line = kind == 0 || kind == 3;
      const std::size_t first_point = static_cast<std::size_t>(s[10]) * 2 + points;
      const std::size_t stitches_at = d.size() - 8 * 2;
      if (line) {
        for (std::uint32_t k = 0; k < stitches; ++k) {
          EXPECT_EQ(d[first_point + 2 * k], d[stitches_at + 2 * (first + k)]);
          EXPECT_EQ(d[first_point + 2 * k + 1], d[stitches_at + 2 * (first + k) + 1]);
        }
      }
      const bool sheen = i > 0 && s[10] == s[10 - static_cast<std::ptrdiff_t>(size)] && kind == 0;
      if (!sheen) point_floats += line ? stitches * 2 : 2;
    }
    EXPECT_EQ(d.size(), points + point_floats + 8 * 2);
    return seen;
  };
  // The plan: run 1, a thread and a jump piece; run 2, a dot of two
  // stitches; run 3, a thread and the knot over it, shown from its second
  // stitch; then the ring at the strange record, stitch 7.
  EXPECT_EQ(shapes_of(opened.plan_drawing),
            (std::vector<std::vector<std::uint32_t>>{
                {0, 0, 2}, {0, 1, 2}, {1, 3, 2}, {0, 5, 3}, {1, 6, 1}, {2, 7, 1}}));
  // Sewn: each thread and its sheen, the jump trimmed (shown only while it
  // is sewn), the dot; no knot, no ring; and the shadow in the header.
  EXPECT_EQ(shapes_of(opened.drawing),
            (std::vector<std::vector<std::uint32_t>>{
                {0, 0, 2}, {0, 0, 2}, {3, 1, 2}, {1, 3, 2}, {0, 5, 3}, {0, 5, 3}}));
  const std::vector<float>& d = opened.drawing;
  ASSERT_GE(d.size(), header);
  EXPECT_GT(d[10], 0);  // the shadow's blur
  EXPECT_GT(d[12], 0);  // cast down
  EXPECT_GT(d[13], 0);  // its opacity
  EXPECT_EQ(opened.plan_drawing[13], 0);
  for (const std::vector<float>* drawing : {&opened.drawing, &opened.plan_drawing}) {
    EXPECT_TRUE(std::equal(d.end() - 16, d.end(), drawing->end() - 16)) << "the same stitches";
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

// A shape of the picture as the SVG draws it or the player's drawing holds
// it: kind (0 stroke, 1 dot, 2 ring), width, radius, dash, gap and whether
// it is the edge under a thread.
struct drawn_shape {
  int kind;
  float width, radius, dash, gap;
  bool edge;
  bool operator==(const drawn_shape&) const = default;
};

std::ostream& operator<<(std::ostream& out, const drawn_shape& s) {
  return out << "{kind " << s.kind << ", width " << s.width << ", radius " << s.radius << ", dash "
             << s.dash << " " << s.gap << (s.edge ? ", edge}" : "}");
}

std::string svg_attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string text(value != nullptr ? reinterpret_cast<const char*>(value) : "");
  xmlFree(value);
  return text;
}

// The shapes of the SVG's drawing, in order, with the widths its group
// gives those that have none of their own.
std::vector<drawn_shape> svg_shapes(const std::string& svg) {
  const std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> document(
      xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "picture.svg", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  std::vector<drawn_shape> shapes;
  if (document == nullptr) return shapes;
  const auto number = [](const std::string& text) { return text.empty() ? 0.0F : std::stof(text); };
  for (xmlNode* group = xmlDocGetRootElement(document.get())->children; group != nullptr;
       group = group->next) {
    if (group->type != XML_ELEMENT_NODE ||
        std::string_view(reinterpret_cast<const char*>(group->name)) != "g") {
      continue;
    }
    const float group_width = number(svg_attribute(group, "stroke-width"));
    for (xmlNode* node = group->children; node != nullptr; node = node->next) {
      if (node->type != XML_ELEMENT_NODE) continue;
      const std::string name(reinterpret_cast<const char*>(node->name));
      const std::string type = svg_attribute(node, "class");
      const std::string width = svg_attribute(node, "stroke-width");
      const bool ring = type.find("strange") != std::string::npos;
      const int kind = name == "polyline" ? 0 : ring ? 2 : 1;
      drawn_shape shape{.kind = kind,
                        .width = kind == 1 ? 0 : width.empty() ? group_width : number(width),
                        .radius = number(svg_attribute(node, "r")),
                        .dash = 0,
                        .gap = 0,
                        .edge = type.find("outline") != std::string::npos};
      std::istringstream dashes(svg_attribute(node, "stroke-dasharray"));
      dashes >> shape.dash >> shape.gap;
      shapes.push_back(shape);
    }
  }
  return shapes;
}

// The player draws each shape of the plan's picture as the SVG does, with
// its widths resolved at the SVG's size, whichever of its sides is the
// longer: a white thread's edges under it, a jump's too, a knot and a ring.
TEST(OpenedDesign, PlayerShapesAreThePicturesAtItsSize) {
  for (const bool tall : {true, false}) {
    test_design design;
    design.header(1, 2).color(255, 255, 255).color(200, 16, 46).stitch_count(7);
    const auto stitch = [&](std::uint16_t across, std::uint16_t along, std::uint8_t kind = 0) {
      if (tall) {
        design.stitch(across, 0, along, 0, kind);
      } else {
        design.stitch(along, 0, across, 0, kind);
      }
    };
    design.color_change(0);
    stitch(10, 10);
    stitch(11, 40);
    stitch(12, 80, 2);
    stitch(13, 120);
    design.color_change(1);
    stitch(14, 130);
    stitch(14, 130);
    // A strange record, 15 across and 140 along either way.
    design.record({.x_fraction = 0,
                   .x_whole = static_cast<std::uint16_t>(tall ? 15 : 140),
                   .x_top = 1,
                   .y_fraction = 0,
                   .y_whole = static_cast<std::uint16_t>(tall ? 140 : 15),
                   .y_top = 0,
                   .kind = 0});
    design.bmp_name("");
    const web::opened_design opened = web::open_design(design.bytes(), "long.pcd");
    ASSERT_EQ(opened.message, "") << tall;
    const std::string plan =
        draw_in_memory(design.bytes(), picture_options{.look = picture_look::plan},
                       {.path = "long.pcd"})
            .listing;
    const std::vector<drawn_shape> expected = svg_shapes(plan);
    const std::vector<float>& d = opened.plan_drawing;
    const auto header = web::player_drawing::header_size, size = web::player_drawing::shape_size;
    ASSERT_GE(d.size(), header);
    std::vector<drawn_shape> drawn;
    for (std::size_t i = 0; i < static_cast<std::size_t>(d[8]); ++i) {
      const float* s = &d[header + i * size];
      drawn.push_back({static_cast<int>(s[0]), s[4], s[5], s[6], s[7], s[11] == 1});
    }
    // The edge under the white thread's jump is among them.
    ASSERT_TRUE(std::any_of(expected.begin(), expected.end(),
                            [](const drawn_shape& s) { return s.edge && s.dash > 0; }))
        << plan;
    EXPECT_EQ(drawn, expected) << (tall ? "tall" : "wide");
  }
}

// A design of `stops` stops whose cells take texts of many shapes: from 1
// to 150 stitches a stop, some of them jumps, color numbers of one to
// three digits, most not in the map, and two in it of one color; every
// fifth stop is of the same color number as the stop before.
test_design varied_stops(std::uint32_t stops) {
  std::uint32_t stitches = 0;
  const auto stop_size = [](std::uint32_t stop) { return 1 + stop * 37 % 150; };
  for (std::uint32_t stop = 0; stop < stops; ++stop) stitches += stop_size(stop);
  test_design design;
  design.header(1, 3).color(200, 16, 46).color(30, 90, 45).color(200, 16, 46);
  design.stitch_count(static_cast<std::uint16_t>(stitches));
  std::uint32_t x = 100, y = 100;
  for (std::uint32_t stop = 0; stop < stops; ++stop) {
    design.color_change(static_cast<std::uint8_t>((stop % 5 == 4 ? stop - 1 : stop) * 7 % 256));
    for (std::uint32_t stitch = 0; stitch < stop_size(stop); ++stitch) {
      const bool jump = stitch > 0 && (stitch + stop) % 9 == 0;
      x = (x + (jump ? 500 : 1 + (stitch * 13 + stop) % 40)) % 60000;
      y = (y + 3) % 60000;
      design.stitch(static_cast<std::uint16_t>(x), 0, static_cast<std::uint16_t>(y), 0,
                    jump ? 2 : 0);
    }
  }
  design.bmp_name("").raw(std::string(1, '\0'));
  return design;
}

std::vector<std::string> cell_texts(const html_page& page, xmlNode* row) {
  std::vector<std::string> texts;
  for (xmlNode* cell : page.nodes("td", row)) texts.push_back(html_page::content(cell));
  return texts;
}

// Where the page is told each row of the color sequence is, the table has
// that row whole: each piece read alone is the row of its stop as the
// whole table is read, and what is around the pieces holds no row. The
// rows that size the columns are the first with each text of each column,
// its digits taken as one, but for the color's: its text itself, or where
// it says the stop is of the same thread as the one before, whether it is
// in the map with that stop's digits (the page sets each such color as
// wide), as the rows are read.
TEST(OpenedDesign, SaysWhereEachRowOfTheSequenceIsAndWhichSizeItsColumns) {
  for (const std::uint32_t stops : {3U, 600U}) {
    const web::opened_design opened = web::open_design(varied_stops(stops).bytes(), "stops.pcd");
    ASSERT_EQ(opened.message, "") << stops;
    const std::string& html = opened.sequence;
    const std::vector<std::uint32_t>& at = opened.sequence_rows;
    const html_page table(html);
    const std::vector<xmlNode*> rows = table.nodes("//table[@class='stops']/tbody/tr");
    ASSERT_EQ(rows.size(), stops);
    ASSERT_EQ(at.size(), stops + 1);
    ASSERT_LE(at.back(), html.size());
    EXPECT_TRUE(html.substr(0, at.front()).ends_with("<tbody>\n")) << stops;
    EXPECT_TRUE(html.substr(at.back()).starts_with("</tbody>")) << stops;
    const html_page around(html.substr(0, at.front()) + html.substr(at.back()));
    EXPECT_TRUE(around.nodes("//tr/td").empty()) << stops;
    std::set<std::string> seen;
    std::vector<std::uint32_t> sizing;
    for (std::uint32_t row = 0; row < stops; ++row) {
      ASSERT_LT(at[row], at[row + 1]) << row;
      const std::string piece = html.substr(at[row], at[row + 1] - at[row]);
      EXPECT_TRUE(piece.starts_with("<tr>") && piece.ends_with("</tr>\n")) << piece;
      const html_page alone("<table><tbody>" + piece + "</tbody></table>");
      const std::vector<xmlNode*> found = alone.nodes("//tr");
      ASSERT_EQ(found.size(), 1U) << piece;
      const std::vector<std::string> texts = cell_texts(table, rows[row]);
      EXPECT_EQ(cell_texts(alone, found[0]), texts) << row;
      bool new_shape = false;
      for (std::size_t column = 0; column < texts.size(); ++column) {
        std::string shape = texts[column];
        const auto digit = [](char c) { return c >= '0' && c <= '9'; };
        const std::size_t mark = shape.find(" (same thread as stop ");
        if (column == 1 && mark != std::string::npos && shape.find('#') != std::string::npos) {
          shape = "#rrggbb" + shape.substr(mark);
        }
        if (column != 1 || mark != std::string::npos) {
          std::replace_if(shape.begin(), shape.end(), digit, '0');
        }
        new_shape |= seen.insert(std::to_string(column) + ":" + shape).second;
      }
      if (new_shape) sizing.push_back(row);
    }
    EXPECT_EQ(opened.sizing_rows, sizing) << stops;
  }
}

// The stitch player's own walk gives exactly what opening the design
// gives it, the message, both drawings and the stops, whole, damaged or
// no design at all, and nothing else.
TEST(OpenedDesign, SewingGivesThePlayerWhatOpeningGivesIt) {
  const std::string rose = example("rose.pcd");
  const std::string stops = varied_stops(40).str();
  struct sewn_case {
    const char* what;
    std::string bytes;
    bool whole, drawn;
  };
  const sewn_case cases[] = {
      {"whole", rose, true, true},
      {"many stops", stops, true, true},
      {"damaged in its stitches", rose.substr(0, 60), false, true},
      {"cut in its color map", rose.substr(0, 12), false, true},
      {"cut in its header", rose.substr(0, 1), false, false},
      {"no design", "GIF89a", false, false},
      {"empty", "", false, false},
  };
  for (const sewn_case& c : cases) {
    SCOPED_TRACE(c.what);
    const web::opened_design opened = web::open_design(bytes_of(c.bytes), "rose.pcd");
    const web::opened_design sewn = web::sew_design(bytes_of(c.bytes), "rose.pcd");
    EXPECT_EQ(sewn.message, opened.message);
    EXPECT_EQ(sewn.message.empty(), c.whole);
    EXPECT_EQ(sewn.drawing, opened.drawing);
    EXPECT_EQ(sewn.plan_drawing, opened.plan_drawing);
    EXPECT_EQ(sewn.stops, opened.stops);
    EXPECT_EQ(!sewn.drawing.empty(), c.drawn);
    EXPECT_EQ(sewn.drawing.empty(), sewn.plan_drawing.empty());
    EXPECT_TRUE(sewn.listing.empty() && sewn.picture.empty() && sewn.plan_picture.empty() &&
                sewn.json_lines.empty() && sewn.facts.empty() && sewn.sequence.empty() &&
                sewn.sequence_rows.empty() && sewn.sizing_rows.empty());
  }
}

}  // namespace
}  // namespace stichel
