// stichel-pack: lines written by hand pack as the rules say, and each
// refusal names its line and leaves the target as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/memory_run.h"
#include "support/folder_test_fixture.h"
#include "support/test_design.h"
#include "support/tool_run.h"

namespace stichel {
namespace {

using testing::read_file;
using testing::run_tool;
using testing::test_design;
using testing::tool_run;

// The path comes from the build as a macro. Holding it as a std::string lets the tests both hand
// it to run_tool as an argument and join it into shell scripts with +.
const std::string pack_tool = STICHEL_PACK_BINARY;

constexpr const char* header = R"({"type":"header","mode":1})"
                               "\n";
// Ends in its own line feed as the header does. Both are plain char pointers, so one side of a +
// must be a std::string before the two can be joined.
constexpr const char* end = R"({"type":"end"})"
                            "\n";

// Reads of at most this many bytes, as a pipe may give them: lines then
// end anywhere in a read, and the first read of a window may end none.
constexpr std::size_t pipe_read_size = 1000;

// The design of `lines`, the same into a file and into a pipe, and read
// from a pipe.
std::string packed(const std::string& lines) {
  // The second argument says whether the output can be patched after it is written, as a file can
  // and a pipe cannot. The counts stand ahead of the records they count, so the two kinds of
  // output have to be produced differently and still agree byte for byte. Only this first run has
  // its message checked; the other two are held to its bytes.
  const listing_result into_file = pack_in_memory(lines, true);
  const listing_result into_pipe = pack_in_memory(lines, false);
  const listing_result from_pipe = pack_in_memory(lines, true, pipe_read_size);
  EXPECT_EQ(into_file.message, "");
  EXPECT_EQ(into_pipe.listing, into_file.listing);
  EXPECT_EQ(from_pipe.listing, into_file.listing);
  return into_file.listing;
}

// A design without colors, up to its stitch count.
test_design design_of(std::uint16_t stitch_count, std::uint8_t mode = 1) {
  // The second argument of header is the number of colors, 0 here, so the stitch count follows at
  // once. Cases with colors build their design from test_design directly, with the colors between
  // the two. The caller still has to add the records and the BMP name.
  test_design design;
  design.header(mode, 0).stitch_count(stitch_count);
  return design;
}

// A remark line whose object is `length` bytes, then `after` and the line
// feed.
std::string remark_line_of(std::size_t length, const std::string& after = "") {
  // The object's frame is 25 bytes before the text and 2 after it, so a length of 1024 * 1024
  // leaves 1024 * 1024 - 27 letters, the number the expected designs use. A length below 27 would
  // wrap the unsigned subtraction. What is passed as after does not count towards length.
  const std::string start = R"({"type":"remark","text":")", finish = "\"}";
  return start + std::string(length - start.size() - finish.size(), 'r') + finish + after + "\n";
}

// Each case pairs input lines with the exact bytes expected. A record is 9 bytes: x fraction, x
// whole (low byte first), x top, the same three for y, then kind. So "00aabbccddeeff0003" gives
// x_whole 0xbbaa, and "color":5 replaces the x fraction. The stitch count leaves out color changes
// and other records: four records there, count 2. In the case of exact values, x is a hair over
// 0.5/256 and gives 1, y a hair under 1.5/256 and gives 1; rounded to doubles first, both would be
// ties and give 0 and 2.
TEST(Pack, LinesWrittenByHand) {
  const struct {
    const char* what;
    std::string lines;
    std::string design;
  } cases[] = {
      {"header and end alone", std::string(header) + end, design_of(0).bmp_name("").str()},
      {"version given, blank lines, no final line feed",
       "\n{\"type\":\"header\",\"version\":1,\"mode\":3}\n \n\t\n{\"type\":\"end\"}",
       design_of(0, 3).bmp_name("").str()},
      {"lines that end in CR LF", "{\"type\":\"header\",\"mode\":1}\r\n{\"type\":\"end\"}\r\n",
       design_of(0).bmp_name("").str()},
      {"fields in any order, escapes in keys and text",
       "{\"mode\":2,\"type\":\"header\"}\n{\"t\\u0079pe\":\"remark\",\"text\":\"\\u00e9\\n\"}\n" +
           std::string(end),
       design_of(0, 2).bmp_name("").raw("\xc3\xa9\n").str()},
      {"colors: either case, spare",
       std::string(header) +
           R"({"type":"color","index":0,"rgb":"#A0b1C2"})"
           "\n" +
           R"({"type":"color","rgb":"#000001","index":1,"spare":255})"
           "\n" +
           end,
       test_design()
           .header(1, 2)
           .color(0xa0, 0xb1, 0xc2)
           .color(0, 0, 1, 255)
           .stitch_count(0)
           .bmp_name("")
           .str()},
      {"coordinates to the nearest 1/256, halves to even",
       std::string(header) +
           // 0.5/256 and 1.5/256, 2.5/256 as 0.009765625, 1e1, 0.3 (76.8/256)
           R"({"type":"stitch","x":0.001953125,"y":0.005859375})"
           "\n" +
           R"({"type":"stitch","x":0.009765625,"y":1e1,"kind":2})"
           "\n" +
           R"({"type":"stitch","x":65535.99609375,"y":0.3})"
           "\n" +
           end,
       design_of(3)
           .stitch(0, 0, 0, 2)
           .stitch(0, 2, 10, 0, 2)
           .stitch(65535, 255, 0, 77)
           .bmp_name("")
           .str()},
      {"a number within a double's precision of a half, by its exact value",
       std::string(header) +
           R"({"type":"stitch","x":0.0019531250000000000000000001,"y":0.0058593749999999999999999999})"
           "\n" +
           R"({"type":"stitch","x":1953125000000000000000000001e-30,"y":65535.9980468749999999999999})"
           "\n" +
           end,
       design_of(2).stitch(0, 1, 0, 1).stitch(0, 1, 65535, 255).bmp_name("").str()},
      {"a number of more digits than a double holds",
       std::string(header) +
           R"({"type":"stitch","x":0.12345678901234567890123,"y":0.0008900081265391562672311})"
           "\n" +
           end,
       design_of(1).stitch(0, 32, 0, 0).bmp_name("").str()},
      {"bytes, then each field given over them",
       std::string(header) +
           R"({"type":"stitch","bytes":"ffffffffffffffff02","x":1})"
           "\n" +
           R"({"type":"color_change","color":5,"bytes":"00aabbccddeeff0003"})"
           "\n" +
           R"({"type":"other","kind":9,"bytes":"010203040506070809"})"
           "\n" +
           R"({"type":"stitch","x":2,"y_top":7})"
           "\n" +
           end,
       design_of(2)
           .record({.x_fraction = 0,
                    .x_whole = 1,
                    .x_top = 0xff,
                    .y_fraction = 0xff,
                    .y_whole = 0xffff,
                    .y_top = 0xff,
                    .kind = 2})
           .record({.x_fraction = 5,
                    .x_whole = 0xbbaa,
                    .x_top = 0xcc,
                    .y_fraction = 0xdd,
                    .y_whole = 0xffee,
                    .y_top = 0,
                    .kind = 3})
           .record({.x_fraction = 1,
                    .x_whole = 0x0302,
                    .x_top = 4,
                    .y_fraction = 5,
                    .y_whole = 0x0706,
                    .y_top = 8,
                    .kind = 9})
           .record({.x_fraction = 0,
                    .x_whole = 2,
                    .x_top = 0,
                    .y_fraction = 0,
                    .y_whole = 0,
                    .y_top = 7,
                    .kind = 0})
           .bmp_name("")
           .str()},
      {"a color change before the first stitch, a BMP name over bytes",
       std::string(header) +
           R"({"type":"color_change","color":2})"
           "\n" +
           R"({"type":"stitch","x":1,"y":1})"
           "\n" +
           R"({"type":"bmp_name","bytes":"ffffffffffffffffffffffffff","name":"AB"})"
           "\n" +
           end,
       design_of(1)
           .color_change(2)
           .stitch(1, 0, 1, 0)
           .raw(std::string("AB\0\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 13))
           .str()},
      {"names, colors and bytes written with escapes, as if written plainly",
       std::string(header) +
           R"({"type":"c\u006flor","index":0,"rgb":"\u0023a0B1c2"})"
           "\n" +
           R"({"t\u0079pe":"color_change","x\u005ftop":1,"bytes":"0\u00300000000000000003"})"
           "\n" +
           R"({"type":"\u0073titch","\u0078":1,"y":2})"
           "\n" +
           end,
       test_design()
           .header(1, 1)
           .color(0xa0, 0xb1, 0xc2)
           .stitch_count(1)
           .record({.x_fraction = 0,
                    .x_whole = 0,
                    .x_top = 1,
                    .y_fraction = 0,
                    .y_whole = 0,
                    .y_top = 0,
                    .kind = 3})
           .stitch(1, 0, 2, 0)
           .bmp_name("")
           .str()},
      {"a line of 1 MiB, the longest",
       std::string(header) + remark_line_of(1024 * 1024) + end,
       design_of(0).bmp_name("").raw(std::string(1024 * 1024 - 27, 'r')).str()},
      {"a line of blanks longer than any other may be",
       std::string(header) + std::string(5 * 1024 * 1024 + 3, ' ') + "\r\n" + end,
       design_of(0).bmp_name("").str()},
      // The blanks that overflow the buffer are dropped from a read that
      // holds more of the lines after them than blanks.
      {"a line of blanks longer than the buffer, then a line longer than its rest",
       std::string(header) + std::string(2 * 1024 * 1024 + 1000, ' ') + "\n" +
           remark_line_of(100 * 1024) + end,
       design_of(0).bmp_name("").raw(std::string(100 * 1024 - 27, 'r')).str()},
      {"no BMP name before the remark: 13 NULs; pieces of text and bytes",
       std::string(header) +
           R"({"type":"remark","text":"a\u0000b"})"
           "\n" +
           R"({"type":"remark","bytes":"FF00"})"
           "\n" +
           R"({"type":"remark","text":""})"
           "\n" +
           end,
       design_of(0).bmp_name("").raw(std::string("a\0b\xff\0", 5)).str()},
  };
  // Taken by reference because several cases hold lines of a megabyte or more.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The helper packs the lines three ways and reports any difference itself, under the same
    // trace, so this comparison with the expected bytes covers the three runs.
    EXPECT_EQ(packed(c.lines), c.design);
  }
}

// Both counts are 16-bit fields, so 65535 is the largest number of colors or stitches a design can
// state. The test fills both at once, then goes one over in each and checks that the refusal names
// the line that goes over, not the end of the input.
TEST(Pack, LargestCounts) {
  std::string lines = header;
  test_design design;
  design.header(1, 65535);
  // The lines and the expected design grow in step. The index has to be written out because colors
  // must count up from 0 without gaps; here it ends at 65534.
  for (int i = 0; i < 65535; ++i) {
    lines += R"({"type":"color","index":)" + std::to_string(i) +
             R"(,"rgb":"#010203"})"
             "\n";
    design.color(1, 2, 3);
  }
  design.stitch_count(65535);
  for (int i = 0; i < 65535; ++i) {
    lines += R"({"type":"stitch","x":1,"y":2})"
             "\n";
    design.stitch(1, 0, 2, 0);
  }
  // The end line is added to a temporary, so lines itself stays open and can take one more stitch
  // below.
  EXPECT_EQ(packed(lines + end), design.bmp_name("").str());
  const std::string one_more_stitch = R"({"type":"stitch","x":1,"y":2})"
                                      "\n";
  EXPECT_EQ(pack_in_memory(lines + one_more_stitch).message, "-:131072: more than 65535 stitches");
  // Takes the color lines out of the long input: from just after the header's line feed up to the
  // first stitch, hence the difference of the two positions less one. The added color has index
  // 65535, which is both in range and next in order, so the count is the one rule it breaks.
  const std::string one_more_color =
      std::string(header) +
      lines.substr(lines.find('\n') + 1, lines.find(R"({"type":"stitch")") - lines.find('\n') - 1) +
      R"({"type":"color","index":65535,"rgb":"#010203"})"
      "\n";
  EXPECT_EQ(pack_in_memory(one_more_color).message, "-:65537: more than 65535 colors");
}

TEST(Pack, RefusalsNameTheirLine) {
  // A std::string copy of the header, so that a case can join it to a literal with +, which two
  // char pointers do not allow.
  const std::string h = header;
  // Putting this before a record matters in the cases about order: it closes the color map, and a
  // record after it is one after the last stitch unless another stitch follows.
  const std::string stitch = R"({"type":"stitch","x":1,"y":1})"
                             "\n";
  const struct {
    std::string lines;
    std::string message;
  } cases[] = {
      {"", "-:1: the input ends without the end line"},
      {h, "-:2: the input ends without the end line"},
      {end, "-:1: the first line must be the header"},
      {"not json\n", "-:1: a line must be a JSON object"},
      {h + "[1]\n", "-:2: a line must be a JSON object"},
      // Blank lines before a line that is parsed on its own count once.
      {h + "\n \t\r\nnot json\n", "-:4: a line must be a JSON object"},
      {h + "\n{\"type\":\"end\"} x\n",
       "-:3: not valid JSON: JSON document ended early in the middle of an object or array."},
      {h + "{\"type\":\"end\"\n",
       "-:2: not valid JSON: JSON document ended early in the middle of an object or array."},
      {h + "\n{\"type\":\"end\"} {\"type\":\"end\"}\n",
       "-:3: a line must hold one JSON object and nothing else"},
      // Text after the object that is no whole document, on the last line
      // the buffer holds.
      {h + "{\"type\":\"end\"} {]}\n", "-:2: a line must hold one JSON object and nothing else"},
      {h + "{\"type\":\"end\"} [}", "-:2: a line must hold one JSON object and nothing else"},
      {h + "{\"type\":\"end\"} \"\\u00\"}\n",
       "-:2: a line must hold one JSON object and nothing else"},
      {h + "{\"type\":\n\"end\"}\n",
       "-:2: not valid JSON: JSON document ended early in the middle of an object or array."},
      {h + "{\"type\":\"bogus\"}\n", "-:2: unknown type \"bogus\""},
      {h + "{\"mode\":1}\n", "-:2: a line needs \"type\""},
      {"{\"type\":\"header\",\"mode\":1,\"colour\":1}\n", "-:1: unknown field \"colour\""},
      {"{\"type\":\"header\",\"mode\":1,\"mode\":1}\n", "-:1: \"mode\" is given twice"},
      {"{\"type\":\"header\",\"mode\":1,\"x\":1}\n", "-:1: a header line has no field \"x\""},
      {"{\"type\":\"header\"}\n", "-:1: the header needs \"mode\""},
      {"{\"type\":\"header\",\"mode\":256}\n", "-:1: \"mode\" must be an integer from 0 to 255"},
      {"{\"type\":\"header\",\"mode\":1.5}\n", "-:1: \"mode\" must be an integer from 0 to 255"},
      {"{\"type\":\"header\",\"mode\":\"1\"}\n", "-:1: \"mode\" must be an integer from 0 to 255"},
      {"{\"type\":\"header\",\"mode\":1,\"version\":2}\n", "-:1: only version 1 is known"},
      {"{\"type\":\"header\",\"mode\":1,\"version\":0}\n", "-:1: only version 1 is known"},
      {h + h, "-:2: a second header"},
      {h + end + end, "-:3: nothing may follow the end line"},
      {h + "{\"type\":\"color\",\"index\":1,\"rgb\":\"#000000\"}\n",
       "-:2: \"index\" must be 0: the colors count 0, 1, 2, ... in order"},
      {h + "{\"type\":\"color\",\"index\":0,\"rgb\":\"000000\"}\n",
       "-:2: \"rgb\" must be # and six hexadecimal digits"},
      {h + "{\"type\":\"color\",\"index\":0}\n", "-:2: a color line needs \"index\" and \"rgb\""},
      {h + stitch + "{\"type\":\"color\",\"index\":0,\"rgb\":\"#000000\"}\n",
       "-:3: a color line after the color map"},
      {h + "{\"type\":\"stitch\",\"x\":-0.5}\n",
       "-:2: \"x\" must be a number from 0 to 65535.99609375"},
      {h + "{\"type\":\"stitch\",\"y\":65535.998046875}\n",  // rounds up to 65536
       "-:2: \"y\" must be a number from 0 to 65535.99609375"},
      {h + "{\"type\":\"stitch\",\"x\":null}\n",
       "-:2: \"x\" must be a number from 0 to 65535.99609375"},
      {h + "{\"type\":\"stitch\",\"kind\":3}\n", "-:2: a stitch has kind 0 or 2"},
      {h + "{\"type\":\"stitch\",\"bytes\":\"000000000000000001\"}\n",
       "-:2: a stitch has kind 0 or 2"},
      {h + "{\"type\":\"stitch\",\"bytes\":\"00\"}\n",
       "-:2: \"bytes\" of a record must be 18 hexadecimal digits"},
      {h + "{\"type\":\"stitch\",\"bytes\":\"0g0000000000000000\"}\n",
       "-:2: \"bytes\" must be hexadecimal digits, two for each byte"},
      {h + "{\"type\":\"color_change\",\"bytes\":\"000000000000000000\"}\n",
       "-:2: a color_change has kind 3"},
      {h + "{\"type\":\"other\",\"kind\":5}\n", "-:2: an other record needs \"bytes\""},
      {h + "{\"type\":\"other\",\"bytes\":\"000000000000000002\"}\n",
       "-:2: an other record has a kind other than 0, 2 and 3"},
      {h + "{\"type\":\"color_change\",\"color\":1}\n" + end,
       "-:2: a color_change record after the last stitch cannot be stored: the stitch list ends "
       "with its last stitch"},
      {h + stitch + "{\"type\":\"other\",\"bytes\":\"000000000000000009\"}\n" + stitch +
           "{\"type\":\"color_change\"}\n{\"type\":\"other\",\"bytes\":\"000000000000000009\"}\n" +
           "{\"type\":\"bmp_name\"}\n",
       "-:5: a color_change record after the last stitch cannot be stored: the stitch list ends "
       "with its last stitch"},
      {h + "{\"type\":\"bmp_name\"}\n" + stitch, "-:3: a stitch record after the BMP name"},
      {h + "{\"type\":\"bmp_name\"}\n{\"type\":\"other\",\"bytes\":\"000000000000000009\"}\n",
       "-:3: an other record after the BMP name"},
      {h + "{\"type\":\"end\",\"x\":1}\n", "-:2: an end line has no field \"x\""},
      {h + stitch + "{\"type\":\"other\",\"bytes\":\"000000000000000009\"}\n" + end,
       "-:3: an other record after the last stitch cannot be stored: the stitch list ends with "
       "its last stitch"},
      {h + "{\"type\":\"bmp_name\"}\n{\"type\":\"bmp_name\"}\n", "-:3: a second bmp_name line"},
      {h + "{\"type\":\"remark\",\"text\":\"a\"}\n{\"type\":\"bmp_name\"}\n",
       "-:3: a bmp_name line after the remark"},
      {h + "{\"type\":\"bmp_name\",\"name\":\"ABCDEFGHIJKLM\"}\n",
       "-:2: \"name\" must be at most 12 bytes, to leave room for its NUL"},
      {h + "{\"type\":\"bmp_name\",\"name\":\"A\\u0000B\"}\n", "-:2: \"name\" holds a NUL"},
      {h + "{\"type\":\"bmp_name\",\"bytes\":\"00\"}\n",
       "-:2: \"bytes\" of a bmp_name must be 26 hexadecimal digits"},
      {h + "{\"type\":\"remark\"}\n", "-:2: a remark line has either \"text\" or \"bytes\""},
      {h + "{\"type\":\"remark\",\"text\":\"\\ud800\"}\n",
       "-:2: not valid JSON: Problem while parsing a string"},
      {h + "{\"type\":\"remark\",\"text\":\"\xff\"}\n",
       "-:2: not valid JSON: The input is not valid UTF-8"},
      {h + std::string(2 * 1024 * 1024 + 1, 'x') + "\n", "-:2: the line is longer than 1 MiB"},
      {h + remark_line_of(1024 * 1024 + 1), "-:2: the line is longer than 1 MiB"},
      {h + std::string(3 * 1024 * 1024, ' ') + end, "-:2: the line is longer than 1 MiB"},
      // A line that fills the buffer without its end, then blanks: the
      // blanks after it are no line of blanks of their own.
      {h + std::string(2 * 1024 * 1024, 'x') + "  \n" + end, "-:2: the line is longer than 1 MiB"},
      {h + std::string(2 * 1024 * 1024, 'x') + "  ", "-:2: the line is longer than 1 MiB"},
      // A line of blanks longer than the buffer is one line.
      {h + std::string(3 * 1024 * 1024, ' ') + "\nnot json\n", "-:3: a line must be a JSON object"},
      {h + "\n\n", "-:4: the input ends without the end line"},
      {h + "\n \t\n", "-:4: the input ends without the end line"},
      // Text after the object on a line longer than a batch of the parser.
      {h + remark_line_of(300 * 1024, " {}"),
       "-:2: a line must hold one JSON object and nothing else"},
      {"{\"type\":\"header\",\"mxde\":1}\n", "-:1: unknown field \"mxde\""},
      // Names that begin or end as another does.
      {h + "{\"type\":\"stitch\",\"x_to\":1}\n", "-:2: unknown field \"x_to\""},
      {h + "{\"type\":\"stitch\",\"xx\":1}\n", "-:2: unknown field \"xx\""},
      {h + "{\"typ\":\"stitch\"}\n", "-:2: unknown field \"typ\""},
      {h + "{\"type\":\"stitch\",\"kinds\":1}\n", "-:2: unknown field \"kinds\""},
      {h + "{\"type\":\"colors\"}\n", "-:2: unknown type \"colors\""},
      {h + "{\"type\":\"color_chang\"}\n", "-:2: unknown type \"color_chang\""},
      {h + "{\"type\":\"en\"}\n", "-:2: unknown type \"en\""},
      {"{\"type\":1}\n", "-:1: \"type\" must be a string"},
      {"{\"type\":\"header\",\"mode\":1,\"version\":256}\n", "-:1: only version 1 is known"},
      {h + "{\"type\":\"color\",\"index\":65536,\"rgb\":\"#000000\"}\n",
       "-:2: \"index\" must be an integer from 0 to 65535"},
      {h + "{\"type\":\"color\",\"index\":0,\"rgb\":\"x00ff00\"}\n",
       "-:2: \"rgb\" must be # and six hexadecimal digits"},
      {h + "{\"type\":\"remark\",\"text\":\"a\",\"bytes\":\"61\"}\n",
       "-:2: a remark line has either \"text\" or \"bytes\""},
      // What the input holds is quoted on one line, at most 40 bytes of it.
      {h + "{\"\\u001b[2J\\n\":1}\n", "-:2: unknown field \"\\u001b[2J\\n\""},
      {h + "{\"type\":\"" + std::string(39, 'k') + "\\u00e9\"}\n",
       "-:2: unknown type \"" + std::string(39, 'k') + "...\""},
  };
  for (const auto& c : cases) {
    // Some inputs run to several megabytes, so a failure shows just the first 200 bytes.
    SCOPED_TRACE(c.lines.substr(0, 200));
    // A refusal must not depend on the kind of output: a pipe and a file have to give the same
    // message and status, although their designs are written differently.
    for (const bool patchable : {true, false}) {
      const listing_result result = pack_in_memory(c.lines, patchable);
      EXPECT_EQ(result.message, c.message);
      EXPECT_EQ(result.status, 1);
    }
    // Reads of 1000 bytes split long lines and long runs of blanks over many reads, so this checks
    // that line numbers and the length limit are worked out across reads, not within one.
    EXPECT_EQ(pack_in_memory(c.lines, true, pipe_read_size).message, c.message);
  }
}

// The fixture gives each test a folder of its own at dir_. Its file() writes a file there and
// returns the path, and folder() gives the names in it, which the tests compare with lists in
// sorted order. A stray temporary file would therefore show up as an extra name.
class PackTool : public testing::folder_test {};

// First the refused runs with -o, then a good one over the same target, then standard output in
// its several forms. The order matters: the target must still hold its old bytes and mode when the
// good run replaces it.
TEST_F(PackTool, OutputAppearsWholeOrNotAtAll) {
  const std::string lines = std::string(header) +
                            R"({"type":"stitch","x":1,"y":2})"
                            "\n" +
                            end;
  const std::string design = packed(lines);
  const std::string good = file("good.jsonl", lines);
  const std::string bad = file("bad.jsonl", std::string(header) + R"({"type":"stitch","x":1,"y":2})"
                                                                  "\n");
  const std::string target = file("target.pcd", "old bytes");
  // A mode unlike the usual one for a new file, so that the check after the good run can tell
  // whether the replaced file kept it.
  chmod(target.c_str(), 0640);

  tool_run result = run_tool({pack_tool, "-o", target, bad});
  EXPECT_EQ(result.err, bad + ":3: the input ends without the end line\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(read_file(target), "old bytes");
  // The target does not exist this time. The listing below must show neither it nor a temporary
  // file.
  result = run_tool({pack_tool, "-o", dir_ + "/new.pcd", bad});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(folder(), (std::vector<std::string>{"bad.jsonl", "good.jsonl", "target.pcd"}));

  result = run_tool({pack_tool, "-o", target, good});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_file(target), design);
  // Replacing the content must carry over the target's permission bits; the mask 0777 leaves out
  // the file type that st_mode also holds.
  struct stat info {};
  stat(target.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);

  // Standard output: a file, patched in place; a pipe; a lost output.
  const std::string out = dir_ + "/out.pcd";
  EXPECT_EQ(run_tool({pack_tool}, "< " + good + " > " + out).status, 0);
  EXPECT_EQ(read_file(out), design);
  // The shell empties the file before the tool starts, so after a refused run it must be empty
  // again, with no part of a design left in it.
  EXPECT_EQ(run_tool({pack_tool, bad}, "> " + out).status, 1);
  EXPECT_EQ(read_file(out), "");
  // The status of a pipeline is that of its last command, here cat, so the 0 says nothing about
  // the tool. The comparison of the bytes below is what tests it. The "-" names standard input
  // explicitly, where the run above left the argument out.
  EXPECT_EQ(run_tool({"sh", file("pipe.sh",
                                 "'" + pack_tool + "' - < '" + good + "' | cat > '" + out + "'")})
                .status,
            0);
  EXPECT_EQ(read_file(out), design);
  // On Linux a write to /dev/full fails with "No space left on device". The message has no file
  // name in front, because a design on standard output has no name to give.
  result = run_tool({pack_tool, good}, "> /dev/full");
  EXPECT_EQ(result.err, "write design: No space left on device\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(run_tool({pack_tool, good, good}).err,
            "usage: stichel-pack [-o PCD-file] [JSON-file]\n");

  // A new file of -o gets what the umask leaves of rw-rw-rw-.
  EXPECT_EQ(run_tool({"sh", file("umask.sh", "umask 027; '" + pack_tool + "' -o '" + dir_ +
                                                 "/masked.pcd' '" + good + "'")})
                .status,
            0);
  stat((dir_ + "/masked.pcd").c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// Every message names the file it is about, on one line whatever the name
// holds.
TEST_F(PackTool, MessagesNameTheFile) {
  const std::string good = file("good.jsonl", std::string(header) + end);
  const std::string odd_name = file("odd\n\x1b[2J.jsonl", end);
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{pack_tool, dir_ + "/nofile.jsonl"},
       dir_ + "/nofile.jsonl: open file: No such file or directory\n"},
      {{pack_tool, dir_ + "/no\xff\n"}, dir_ + "/no\\xff\\n: open file: No such file or directory\n"},
      {{pack_tool, "-o", dir_ + "/out.pcd", odd_name},
       dir_ + "/odd\\n\\u001b[2J.jsonl:1: the first line must be the header\n"},
      {{pack_tool, "-o", dir_ + "/no/such/folder.pcd", good},
       dir_ + "/no/such/folder.pcd: write design: No such file or directory\n"},
      {{pack_tool, "-o", dir_ + "/no/such\tfolder.pcd", good},
       dir_ + "/no/such\\tfolder.pcd: write design: No such file or directory\n"},
      {{pack_tool, "-o", dir_ + "/", good}, dir_ + "/: write design: Is a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const tool_run result = run_tool(c.args);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, 1);
  }
  // A folder is refused before the input is read, which here never ends.
  const std::string held = dir_ + "/held";
  // Opening a FIFO waits for the other end, so a tool that opened or read it before checking the
  // output would stall, and the test could tell.
  ASSERT_EQ(mkfifo(held.c_str(), 0600), 0);
  // The sleep would hold the writing end for 30 seconds without sending a byte. If the tool waited
  // for input, timeout would stop it after 10 seconds with status 124 instead of the tool's own 1.
  // The status is saved before the writer is killed, since kill would overwrite it.
  const tool_run refused = run_tool(
      {"sh", file("refused.sh", "sleep 30 > '" + held + "' & writer=$!\ntimeout 10 '" +
                                    pack_tool + "' -o '" + dir_ + "/' '" + held +
                                    "'; status=$?; kill $writer; exit $status")});
  EXPECT_EQ(refused.err, dir_ + "/: write design: Is a directory\n");
  EXPECT_EQ(refused.status, 1);
}

// A path quoted for the shell.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

// More than 2 MiB of lines, 90,000 records, and no end line: a run reads
// and writes for a while before its input ends.
std::string lines_without_end() {
  std::string lines = header;
  for (int i = 0; i < 60'000; ++i) lines += "{\"type\":\"stitch\",\"x\":1,\"y\":2}\n";
  // These follow the last stitch, so adding an end line does not make the whole a valid input: the
  // stitch list cannot store them.
  for (int i = 0; i < 30'000; ++i) lines += "{\"type\":\"color_change\",\"color\":1}\n";
  return lines;
}

// The file on standard output keeps what it held before the design: what
// the shell wrote first, or what >> appends to. A run that fails after
// writing more than a buffer of its design leaves just that.
TEST_F(PackTool, StandardOutputKeepsWhatWasThereBefore) {
  const std::string lines = std::string(header) +
                            R"({"type":"stitch","x":1,"y":2})"
                            "\n" +
                            end;
  const std::string good = file("good.jsonl", lines);
  const std::string bad = file("bad.jsonl", lines_without_end());
  const std::string out = quoted(dir_ + "/out.pcd");
  // In the second and third case the design starts at byte 3 of the file, not at 0, so whatever is
  // patched or cut back must be counted from there.
  const struct {
    std::string script;  // PACK runs the tool
    std::string before;
  } cases[] = {
      {"PACK > " + out, ""},
      {"{ printf old; PACK; } > " + out, "old"},
      {"printf old > " + out + "; PACK >> " + out, "old"},
  };
  for (const auto& c : cases) {
    for (const std::string& input : {good, bad}) {
      std::string script = c.script;
      // Each script holds the placeholder once; its 4 letters give way to the quoted tool and
      // input.
      script.replace(script.find("PACK"), 4, quoted(pack_tool) + " " + quoted(input));
      SCOPED_TRACE(script);
      const tool_run result = run_tool({"sh", file("run.sh", script)});
      if (input == good) {
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(read_file(dir_ + "/out.pcd"), c.before + packed(lines));
      } else {
        // By then the tool has written part of its design, so the bytes checked below show that it
        // cut the file back to its old length, not merely that it wrote nothing.
        EXPECT_EQ(result.err, bad + ":90002: the input ends without the end line\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(read_file(dir_ + "/out.pcd"), c.before);
      }
    }
  }
}

// -o names the file that is written, not the path's last link: a symlink
// stays and its file takes the design, made where it does not exist yet,
// through a chain of links too; a FIFO or a device such as /dev/null is
// written into, never replaced by a regular file.
TEST_F(PackTool, OutputFollowsLinksAndWritesIntoSpecialFiles) {
  const std::string lines = std::string(header) +
                            R"({"type":"stitch","x":1,"y":2})"
                            "\n" +
                            end;
  const std::string design = packed(lines);
  const std::string good = file("good.jsonl", lines);
  const std::string linked = file("linked.pcd", "old bytes");
  const std::string link = dir_ + "/link.pcd";
  // A relative link is resolved from the folder the link is in, not from the working directory of
  // the tool.
  ASSERT_EQ(symlink("linked.pcd", link.c_str()), 0);
  std::filesystem::create_directory(dir_ + "/sub");
  // chain.pcd leads to sub/dangling.pcd, which leads to ../new.pcd. That second step starts from
  // sub, so the design belongs in dir_/new.pcd; resolved from the chain's own folder it would land
  // one level too high.
  const std::string dangling = dir_ + "/sub/dangling.pcd", chain = dir_ + "/chain.pcd";
  ASSERT_EQ(symlink("../new.pcd", dangling.c_str()), 0);
  ASSERT_EQ(symlink("sub/dangling.pcd", chain.c_str()), 0);
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string out = dir_ + "/out.pcd";
  // An absolute link, reached through its folder.
  const std::string absolute = dir_ + "/sub/absolute.pcd";
  ASSERT_EQ(symlink((dir_ + "/far.pcd").c_str(), absolute.c_str()), 0);
  // Chains of 40 links, as many as the system follows, and of 41, one too
  // many: links/1 leads to links/2, and so on.
  std::filesystem::create_directory(dir_ + "/links");
  // Link 41 leaves the folder for deep.pcd. Starting at links/1 therefore follows 41 links, and
  // starting at links/2 follows 40.
  for (int i = 1; i <= 41; ++i) {
    const std::string next = i == 41 ? "../deep.pcd" : std::to_string(i + 1);
    ASSERT_EQ(symlink(next.c_str(), (dir_ + "/links/" + std::to_string(i)).c_str()), 0);
  }
  const std::string forty = dir_ + "/links/2", forty_one = dir_ + "/links/1";

  for (const std::string& path : {link, chain, absolute, forty}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(run_tool({pack_tool, "-o", path, good}).status, 0);
    // is_symlink looks at the path itself and does not follow it, so this fails if the link was
    // replaced by a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(path));
  }
  EXPECT_EQ(read_file(linked), design);
  EXPECT_EQ(read_file(dir_ + "/new.pcd"), design);
  EXPECT_EQ(read_file(dir_ + "/far.pcd"), design);
  EXPECT_EQ(read_file(dir_ + "/deep.pcd"), design);
  EXPECT_TRUE(std::filesystem::is_symlink(dangling));
  // The chain of 40 has just made this file. It has to go, or the check below could not show that
  // the chain of 41 made nothing.
  std::filesystem::remove(dir_ + "/deep.pcd");
  const tool_run too_deep = run_tool({pack_tool, "-o", forty_one, good});
  EXPECT_EQ(too_deep.err, forty_one + ": write design: Too many levels of symbolic links\n");
  EXPECT_EQ(too_deep.status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/deep.pcd"));
  // Takes the links out so that the listing at the end of the test need not name them.
  std::filesystem::remove_all(dir_ + "/links");
  // Opening a FIFO for writing waits for a reader, so cat is started in the background first, with
  // a timeout in case nothing arrives. The tool's status is saved before wait, which would replace
  // it, and wait makes sure that cat has finished the copy before the test reads it.
  const tool_run through_fifo =
      run_tool({"sh", file("fifo.sh", "timeout 5 cat '" + fifo + "' > '" + out + "' & '" +
                                          pack_tool + "' -o '" + fifo + "' '" + good +
                                          "'; status=$?; wait; exit $status")});
  EXPECT_EQ(through_fifo.err, "");
  EXPECT_EQ(through_fifo.status, 0);
  EXPECT_EQ(read_file(out), design);
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_EQ(folder(),
            (std::vector<std::string>{"chain.pcd", "far.pcd", "fifo", "fifo.sh", "good.jsonl",
                                      "link.pcd", "linked.pcd", "new.pcd", "out.pcd", "sub"}));
}

// Any name that the file system takes can be written, the longest too:
// the temporary file beside it is named to fit.
TEST_F(PackTool, TheLongestNameCanBeWritten) {
  const std::string lines = std::string(header) + end;
  const std::string good = file("good.jsonl", lines);
  // 127 characters of two bytes and one more letter make 255 bytes, the longest name common Linux
  // file systems take. A name shortened to an odd number of bytes would split one of these
  // characters.
  std::string two_byte_characters;
  for (int i = 0; i < 127; ++i) two_byte_characters += "\xc3\xa9";
  for (const std::string& name : {std::string(255, 'n'), std::string(248, 'n'),
                                  std::string(247, 'n'), two_byte_characters + "x"}) {
    SCOPED_TRACE(name.size());
    const tool_run result = run_tool({pack_tool, "-o", dir_ + "/" + name, good});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(dir_ + "/" + name), packed(lines));
    EXPECT_EQ(folder(), (std::vector<std::string>{"good.jsonl", name}));
    // The listing above expects a single design, so each name has to be gone before the next is
    // tried.
    std::filesystem::remove(dir_ + "/" + name);
  }
}

// A run ended by a signal leaves nothing: no temporary file beside the
// target of -o, which keeps its bytes, and standard output's file cut back
// to what it held. The run still ends by the signal.
TEST_F(PackTool, SignalLeavesNothingBehind) {
  const std::string input = dir_ + "/input";
  ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
  const std::string lines = file("lines.jsonl", lines_without_end());
  const std::string target = file("target.pcd", "old bytes");
  const std::string out = dir_ + "/out.pcd";
  // The tool reads its input from a FIFO, which stays open: it has packed
  // most of its lines and waits for the rest when the signal comes. (A job
  // started with & has SIGINT and SIGQUIT ignored.)
  const auto ended_by = [&](const std::string& signal, const std::string& pack) {
    return run_tool({"sh", file("signal.sh", "{ printf old; " + pack + " " + quoted(input) +
                                                 " & pid=$!\n"
                                                 "exec 3> " + quoted(input) +
                                                 "; cat " + quoted(lines) +
                                                 " >&3; sleep 0.5\n"
                                                 "kill -" + signal +
                                                 " $pid; exec 3>&-; wait $pid; } > " +
                                                 quoted(out))});
  };
  // The real-time signals go to kill as numbers, worked out at run time because glibc's SIGRTMIN
  // and SIGRTMAX are not constants.
  const struct {
    std::string name;  // as kill takes it
    int number;
  } signals[] = {{"TERM", SIGTERM},
                 {"HUP", SIGHUP},
                 {"USR1", SIGUSR1},
                 {"USR2", SIGUSR2},
                 {"ALRM", SIGALRM},
                 {"PIPE", SIGPIPE},
                 // The real-time signals, the first and the last.
                 {std::to_string(SIGRTMIN), SIGRTMIN},
                 {std::to_string(SIGRTMAX), SIGRTMAX}};
  for (const auto& signal : signals) {
    SCOPED_TRACE(signal.name);
    tool_run result = ended_by(signal.name, quoted(pack_tool) + " -o " + quoted(target));
    // A shell reports a child ended by a signal as 128 plus its number: SIGTERM is 15, so 143.
    EXPECT_EQ(result.status, 128 + signal.number);
    EXPECT_EQ(read_file(target), "old bytes");
    // out.pcd is there because the shell's redirection makes it, even though this run writes to
    // the target of -o. A temporary file left beside the target would be one name more.
    EXPECT_EQ(folder(), (std::vector<std::string>{"input", "lines.jsonl", "out.pcd", "signal.sh",
                                                  "target.pcd"}));
    // Without -o the design goes into out.pcd after the 3 bytes of "old", and the signal has to
    // bring the file back to just those.
    result = ended_by(signal.name, quoted(pack_tool));
    EXPECT_EQ(result.status, 128 + signal.number);
    EXPECT_EQ(read_file(out), "old");
  }
  // SIGKILL cannot be caught: what it leaves does not read as a design,
  // whose first byte is written last.
  ASSERT_EQ(run_tool({"sh", file("kill.sh", quoted(pack_tool) + " " + quoted(input) + " > " +
                                                quoted(out) + " & pid=$!\nexec 3> " +
                                                quoted(input) + "; cat " + quoted(lines) +
                                                " >&3\n"
                                                // Killed once it has written, however
                                                // slowly a loaded machine runs it.
                                                "i=0; while [ $(wc -c < " + quoted(out) +
                                                ") -le 262144 ] && [ $i -lt 200 ]; do "
                                                "sleep 0.05; i=$((i+1)); done\n"
                                                "kill -KILL $pid; exec 3>&-; wait $pid")})
                .status,
            128 + SIGKILL);
  // The same bound as in the loop, 262144 bytes. It fails if the loop gave up, so the check below
  // is not passed by an output that was still empty.
  EXPECT_GT(read_file(out).size(), 256u * 1024);
  EXPECT_EQ(run_tool({STICHEL_BINARY, out}).err, out + " does not appear to be a design file.\n");
}

// A job started with & in a script has SIGINT ignored, and so it stays:
// the run goes on to the end.
TEST_F(PackTool, IgnoredInterruptStaysIgnored) {
  const std::string input = dir_ + "/input";
  ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
  const std::string target = file("target.pcd", "old bytes");
  // The header goes in first, the interrupt comes while the tool waits for more, and the end line
  // follows. If the tool put its own handler in place of the ignored SIGINT, the run would end
  // there and the target would keep its old bytes. The line feeds inside header and end pass
  // through the single quotes unchanged.
  const tool_run result = run_tool(
      {"sh", file("interrupt.sh", quoted(pack_tool) + " -o " + quoted(target) + " " +
                                      quoted(input) + " & pid=$!\nexec 3> " + quoted(input) +
                                      "\nprintf '%s' '" + header +
                                      "' >&3; sleep 0.3; kill -INT $pid; sleep 0.2\n"
                                      "printf '%s' '" + end + "' >&3; exec 3>&-; wait $pid")});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_file(target), packed(std::string(header) + end));
}

// A file size limit is a write error like any other: reported, status 1,
// and nothing left of the design.
TEST_F(PackTool, FileSizeLimitIsAWriteError) {
  // The end line is not meant to be reached: the color changes before it would be refused with a
  // message of their own. The records need 810,000 bytes, far more than the limit of 100 blocks,
  // so the write error comes first.
  const std::string lines = lines_without_end() + end;
  const std::string good = file("good.jsonl", lines);
  const std::string target = file("target.pcd", "old bytes");
  const std::string out = dir_ + "/out.pcd";
  const std::string limit = "ulimit -f 100; ";
  // Going over the limit also raises SIGXFSZ, which ends a process by default. The message and
  // status 1 can come about only if the tool outlives that signal and sees the write fail.
  tool_run result =
      run_tool({"sh", file("limit.sh", limit + quoted(pack_tool) + " -o " + quoted(target) +
                                           " " + quoted(good))});
  EXPECT_EQ(result.err, target + ": write design: File too large\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(read_file(target), "old bytes");
  EXPECT_EQ(folder(), (std::vector<std::string>{"good.jsonl", "limit.sh", "target.pcd"}));
  // The limit counts the whole file, "old" included. The part of the design that did fit must be
  // taken off again, back to 3 bytes.
  result = run_tool({"sh", file("limit.sh", limit + "{ printf old; " + quoted(pack_tool) + " " +
                                                quoted(good) + "; } > " + quoted(out))});
  EXPECT_EQ(result.err, "write design: File too large\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(read_file(out), "old");
}

// A design on a terminal would be noise on the screen: refused, as
// compressors refuse, with nothing written.
TEST_F(PackTool, RefusesATerminal) {
  int master, slave;
  // The tool gets the slave end as its standard output, which makes isatty true for it, and the
  // test reads from the master end what a screen would have shown.
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string lines = file("good.jsonl", std::string(header) + end);
  const std::string err = dir_ + "/err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in the order they are added: standard output becomes the
  // terminal, standard error a file the test can read, and the child's copy of the master end is
  // closed.
  posix_spawn_file_actions_adddup2(&actions, slave, 1);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addclose(&actions, master);
  // posix_spawn takes argv as pointers to non-const char, so the arguments are copied into strings
  // of their own, which must live until the call returns.
  std::string program = pack_tool, path = lines;
  char* argv[] = {program.data(), path.data(), nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, pack_tool.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // With this copy closed and the child gone, no slave end is left open, so the read from the
  // master below sees just what the child wrote.
  close(slave);
  int status;
  waitpid(pid, &status, 0);
  char screen[64];
  const int flags = fcntl(master, F_GETFL);
  // With nothing on the terminal a blocking read could wait forever. Now it gives an error or 0
  // instead, both of which the check for at most 0 accepts; one byte written by the tool would
  // make it positive.
  fcntl(master, F_SETFL, flags | O_NONBLOCK);
  const ssize_t shown = read(master, screen, sizeof screen);
  close(master);
  EXPECT_LE(shown, 0);
  EXPECT_EQ(read_file(err),
            "will not write a design to a terminal: use -o PCD-file or redirect the output\n");
  // WEXITSTATUS means something only for a process that exited by itself, so WIFEXITED is asked
  // first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

}  // namespace
}  // namespace stichel
