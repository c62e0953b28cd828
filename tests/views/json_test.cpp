// The JSON dump, in memory and end to end, and the round trip through
// stichel-pack.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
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

// Checks the JSON lines that a design is dumped to, and that packing those lines gives the same
// bytes back. Designs are built byte by byte in memory, dumped through dump() or dump_in_memory,
// and then compared as text, parsed with nlohmann::json or fed to pack_in_memory. The design from
// odd_design() serves the element test, the round trip, the cuts at every length and the tool
// test, so a change to it reaches all of these. The tests at the end run the built programs as
// processes and measure them against the lister.
const std::string json_tool = STICHEL_JSON_BINARY;
const std::string pack_tool = STICHEL_PACK_BINARY;
const std::string list_tool = STICHEL_BINARY;
const std::string sample = std::string(STICHEL_SOURCE_DIR) + "/examples/rose.pcd";

// A failed dump is reported by a non-fatal expectation, so the caller still gets the lines written
// before the failure. This suits designs that should dump with status 0; the test of cut input
// calls dump_in_memory directly.
std::string dump(const std::string& design) {
  const listing_result result =
      dump_in_memory({reinterpret_cast<const std::uint8_t*>(design.data()), design.size()});
  EXPECT_EQ(result.status, 0) << result.message;
  return result.listing;
}

// A design with a byte of every sort that the listing does not show.
test_design odd_design() {
  test_design design;
  // The count of 3 covers the two stitch() calls and the kind 0 record with its top bytes set.
  // Color changes and the record of kind 200 do not count, so the list ends exactly at the last
  // stitch and the next 13 bytes are the BMP name.
  design.header(2, 2).color(1, 2, 3).color(0xab, 0xcd, 0xef, /*spare=*/1).stitch_count(3);
  design
      .color_change(4)                // before the first stitch
      .stitch(10, 85, 65535, 255, 2)  // 10.33203125, 65535.99609375
      .record({.x_fraction = 9,
               .x_whole = 0x0201,
               .x_top = 0,
               .y_fraction = 3,
               .y_whole = 0x0504,
               .y_top = 0,
               .kind = 3})  // unused bytes set
      .record({.x_fraction = 0,
               .x_whole = 100,
               .x_top = 5,
               .y_fraction = 0,
               .y_whole = 0,
               .y_top = 6,
               .kind = 0})  // top bytes set
      .record({.x_fraction = 1,
               .x_whole = 2,
               .x_top = 3,
               .y_fraction = 4,
               .y_whole = 5,
               .y_top = 6,
               .kind = 200})  // no meaning
      .record({.x_fraction = 7,
               .x_whole = 0,
               .x_top = 1,
               .y_fraction = 0,
               .y_whole = 0,
               .y_top = 0,
               .kind = 3})  // a color change, top set
      .stitch(0, 1, 0, 128);
  // The lengths are given because the literals hold NULs, at which a std::string made from the
  // literal alone would end. The name field must be exactly 13 bytes, or the border to the remark
  // moves. The zz after its NUL is what makes the dump add the field's bytes beside the name.
  design.raw(std::string("A.BMP\0zz\0\0\0\0\0\0", 13)).raw(std::string("Hi\0\"there\"\n\x01", 12));
  return design;
}

TEST(JsonDump, EveryElementInFileOrder) {
  // Fractions are 256ths: 85 / 256 gives .33203125, 255 / 256 gives .99609375 and 1 / 256 gives
  // .00390625. A record's bytes run x fraction, x whole with the low byte first, x top, the same
  // for y, then kind, so x_whole 0x0201 appears as 0102 in 090102000304050003. The change to color
  // 7 has only a top byte set and gets x_top without the bytes.
  EXPECT_EQ(dump(odd_design().str()),
            R"({"type":"header","version":1,"mode":2}
{"type":"color","index":0,"rgb":"#010203"}
{"type":"color","index":1,"rgb":"#abcdef","spare":1}
{"type":"color_change","color":4}
{"type":"stitch","x":10.33203125,"y":65535.99609375,"kind":2}
{"type":"color_change","color":9,"bytes":"090102000304050003"}
{"type":"stitch","x":100,"y":0,"kind":0,"x_top":5,"y_top":6}
{"type":"other","kind":200,"bytes":"0102000304050006c8"}
{"type":"color_change","color":7,"x_top":1}
{"type":"stitch","x":0.00390625,"y":0.5,"kind":0}
{"type":"bmp_name","name":"A.BMP","bytes":"412e424d50007a7a0000000000"}
{"type":"remark","text":"Hi\u0000\"there\"\n\u0001"}
{"type":"end"}
)");
}

// Each byte that a color change leaves unused shows its bytes on its own.
TEST(JsonDump, ColorChangeWithOneUnusedByteSet) {
  // Offset 0 is the color number and 8 the kind, so neither is unused. Offsets 3 and 7 are the top
  // bytes, which are dumped under keys of their own.
  for (const std::size_t offset : {1, 2, 4, 5, 6}) {
    std::string record("\x07\0\0\0\0\0\0\0\x03", 9);
    record[offset] = '\x01';
    test_design design;
    // The stitch after the raw record is needed: a color change does not use up the count of 1, so
    // without it the name would be read as the next record.
    design.header(0, 0).stitch_count(1).raw(record).stitch(0, 0, 0, 0).bmp_name("");
    const std::string lines = dump(design.str());
    std::string hex = "070000000000000003";
    // Two digits stand for one byte, and 01 differs from 00 only in the second. For offset 4 that
    // is hex[9], which gives 070000000100000003.
    hex[2 * offset + 1] = '1';
    SCOPED_TRACE(offset);
    EXPECT_NE(lines.find(R"({"type":"color_change","color":7,"bytes":")" + hex + "\"}\n"),
              std::string::npos)
        << lines;
  }
}

TEST(JsonDump, CoordinatesAreExactAndShortest) {
  // The whole parts lie at both ends of the 16-bit range and around changes in the number of
  // digits. Each is tried with all 256 fractions, 2048 designs together.
  for (const std::uint16_t whole : {0, 1, 9, 10, 99, 9999, 10000, 65535}) {
    for (unsigned fraction = 0; fraction < 256; ++fraction) {
      test_design design;
      design.header(0, 0).stitch_count(1).stitch(whole, static_cast<std::uint8_t>(fraction), 0, 0);
      design.bmp_name("");
      const std::string lines = dump(design.str());
      // Takes the number as raw text, since a JSON parser would hide a trailing zero or an
      // exponent. The value ends at the comma before y.
      const std::string x = lines.substr(lines.find("\"x\":") + 4);
      const std::string text = x.substr(0, x.find(','));
      SCOPED_TRACE(text);
      // Comparing doubles exactly is sound here: the whole part needs 16 bits and the fraction 8,
      // so the sum is held without rounding and the text must read back as the same value.
      EXPECT_EQ(std::strtod(text.c_str(), nullptr), whole + fraction / 256.0);
      // No trailing zero, no point without digits, no exponent.
      if (text.find('.') != std::string::npos) {
        EXPECT_NE(text.back(), '0');
      }
      EXPECT_EQ(text.find_first_not_of("0123456789."), std::string::npos);
      EXPECT_EQ(text.substr(0, text.find('.')), std::to_string(whole));
    }
  }
}

// A name is shown when the field has a NUL and the text before it is UTF-8. The bytes are shown
// when the name is missing or would not give the whole field back, as with a byte set after the
// NUL.
TEST(JsonDump, BmpName) {
  const struct {
    std::string field;  // 13 bytes
    std::string line;
  } cases[] = {
      {std::string(13, '\0'), R"({"type":"bmp_name","name":""})"},
      {std::string("ROSE.BMP\0\0\0\0\0", 13), R"({"type":"bmp_name","name":"ROSE.BMP"})"},
      {std::string("a\"\\\t\x1f\0\0\0\0\0\0\0\0", 13),
       R"({"type":"bmp_name","name":"a\"\\\t\u001f"})"},
      {std::string("\xc3\xa9t\xc3\xa9\0\0\0\0\0\0\0\0", 13),
       "{\"type\":\"bmp_name\",\"name\":\"\xc3\xa9t\xc3\xa9\"}"},
      // No NUL: the field is all name, shown as bytes.
      {"THIRTEENCHARS", R"({"type":"bmp_name","bytes":"544849525445454e4348415253"})"},
      // Not UTF-8 (a lone continuation byte, an overlong form).
      {std::string("\x80\0\0\0\0\0\0\0\0\0\0\0\0", 13),
       R"({"type":"bmp_name","bytes":"80000000000000000000000000"})"},
      {std::string("\xc0\xaf\0\0\0\0\0\0\0\0\0\0\0", 13),
       R"({"type":"bmp_name","bytes":"c0af0000000000000000000000"})"},
      // A surrogate, and a lead byte beyond U+10FFFF.
      {std::string("\xed\xa0\x80\0\0\0\0\0\0\0\0\0\0", 13),
       R"({"type":"bmp_name","bytes":"eda08000000000000000000000"})"},
      {std::string("\xf5\x80\x80\x80\0\0\0\0\0\0\0\0\0", 13),
       R"({"type":"bmp_name","bytes":"f5808080000000000000000000"})"},
      // Something after the NUL.
      {std::string("\0\0\0\0\0\0\0\0\0\0\0\0\x01", 13),
       R"({"type":"bmp_name","name":"","bytes":"00000000000000000000000001"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    test_design design;
    // Without stitches or a remark, the field's line is the only one between header and end, so
    // the whole dump can be compared.
    design.header(0, 0).stitch_count(0).raw(c.field);
    const std::string lines = dump(design.str());
    EXPECT_EQ(lines, "{\"type\":\"header\",\"version\":1,\"mode\":0}\n" + c.line +
                         "\n{\"type\":\"end\"}\n");
  }
}

// The remark's lines, read back: what each holds, and whether it was text.
struct remark_piece {
  std::string bytes;
  bool text;
};

// Keeps the remark lines in their order and skips the others. Parsing undoes the escapes of a
// text, and a bytes value is decoded from two hex digits per byte, so both sorts end up as the
// remark's own bytes and can be joined.
std::vector<remark_piece> remark_pieces(const std::string& lines) {
  std::vector<remark_piece> pieces;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    const nlohmann::json value = nlohmann::json::parse(line);
    if (value["type"] != "remark") continue;
    if (value.contains("text")) {
      pieces.push_back({value["text"].get<std::string>(), true});
    } else {
      std::string bytes;
      const std::string hex = value["bytes"];
      for (std::size_t i = 0; i < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      }
      pieces.push_back({bytes, false});
    }
  }
  return pieces;
}

TEST(JsonDump, RemarkInPiecesOfAtMost64KiB) {
  constexpr std::size_t piece = 64 * 1024;
  // A two-byte character across the first cut, and a NUL in the text.
  std::string text(piece - 1, 'a');
  text += "\xc3\xa9";
  // The text is now 131,076 bytes long. The first piece stops at 65,535 so as not to split the
  // two-byte character; the second takes that character and 65,534 NULs; the third has the two
  // NULs left and the word, 5 bytes.
  text += std::string(piece, '\0') + "end";
  std::string binary(piece + 10, 'b');
  // This byte is at 65,539, inside the second piece. The first must stay text, which shows that
  // the choice between text and bytes is made for each piece and not for the remark.
  binary[piece + 3] = '\xff';
  const struct {
    std::string remark;
    std::vector<std::size_t> sizes;
    std::vector<bool> text;
  } cases[] = {
      {"", {}, {}},
      {text, {piece - 1, piece, 5}, {true, true, true}},
      {binary, {piece, 10}, {true, false}},
      {std::string(piece, 'a'), {piece}, {true}},
      // A four-byte character across the cut: the first piece ends before it.
      {std::string(piece - 3, 'a') + "\xf0\x9f\x98\x80" + "b", {piece - 3, 5}, {true, true}},
      // Bytes that are not UTF-8: overlong forms, past U+10FFFF, a sequence
      // broken off, a continuation byte alone at the end.
      {"\xe0\x80\x80", {3}, {false}},
      {"\xf0\x80\x80\x80", {4}, {false}},
      {"\xf4\x90\x80\x80", {4}, {false}},
      {"\xe2\x82\x41", {3}, {false}},
      {"abcdefg\x80", {8}, {false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remark.size());
    test_design design;
    design.header(0, 0).stitch_count(0).bmp_name("").raw(c.remark);
    const std::vector<remark_piece> pieces = remark_pieces(dump(design.str()));
    // Has to end the test on a mismatch, because the loop below indexes sizes and text by the
    // number of pieces found.
    ASSERT_EQ(pieces.size(), c.sizes.size());
    std::string whole;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].bytes.size(), c.sizes[i]) << i;
      EXPECT_EQ(pieces[i].text, c.text[i]) << i;
      whole += pieces[i].bytes;
    }
    // Sizes alone would not show a byte lost at one cut and another repeated after it.
    EXPECT_EQ(whole, c.remark);
  }
}

std::string read_sample() { return read_file(sample); }

TEST(JsonDump, RoundTripGivesTheFileBack) {
  test_design empty;
  empty.header(9, 0).stitch_count(0).raw(std::string(13, '\0'));
  test_design no_nul;
  // The remark is not UTF-8 and longer than one piece, so the packer has to join hex lines of
  // 65,536 and 4,464 bytes.
  no_nul.header(0, 0).stitch_count(0).raw("THIRTEENCHARS").raw(std::string(70'000, '\xfe'));
  test_design long_text;
  // Escapes make lines of up to 384 KiB, longer than the packer's batches.
  long_text.header(3, 0).stitch_count(0).bmp_name("X").raw(
      std::string(100'000, '\n') + std::string(100'000, '\0') + "\xe2\x82\xac");
  test_design carriage_return;
  carriage_return.header(0, 0).stitch_count(0).bmp_name("").raw("a\rb");
  // A run of escapes that begins at an odd place in the writer's buffer and
  // fills it many times over.
  test_design escapes;
  escapes.header(0, 0).stitch_count(0).bmp_name("").raw(std::string(87, 'y') +
                                                         std::string(200'000, '\x01'));
  // In the raw string literal, \r is a backslash and an r, so this demands the escape and not a
  // bare carriage return in the line.
  EXPECT_NE(dump(carriage_return.str()).find(R"({"type":"remark","text":"a\rb"})"),
            std::string::npos);
  const std::string designs[] = {read_sample(),  odd_design().str(),    empty.str(),
                                 no_nul.str(),   long_text.str(),       carriage_return.str(),
                                 escapes.str()};
  for (const std::string& design : designs) {
    SCOPED_TRACE(design.size());
    const std::string lines = dump(design);
    // Either value of patchable must lead to the same bytes.
    for (const bool patchable : {true, false}) {
      const listing_result packed = pack_in_memory(lines, patchable);
      EXPECT_EQ(packed.status, 0) << packed.message;
      EXPECT_EQ(packed.listing, design);
    }
  }
}

// Cut anywhere, the dump fails as the listing does, keeps the lines read
// before the damage and has no end line; read whole, it packs back.
TEST(JsonDump, SampleCutAtEveryLength) {
  const std::string design = odd_design().str();
  const std::string whole_dump = dump(design);
  // Everything before the remark takes 90 bytes, so a shorter cut fails. From 90 on, a cut only
  // shortens the remark, and the dump must reach its end line.
  for (std::size_t length = 0; length <= design.size(); ++length) {
    SCOPED_TRACE(length);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(design.data()),
                                              length);
    const listing_result listed = list_in_memory(bytes);
    const listing_result dumped = dump_in_memory(bytes);
    EXPECT_EQ(dumped.message, listed.message);
    EXPECT_EQ(dumped.status, listed.status);
    const bool ended = dumped.listing.ends_with("{\"type\":\"end\"}\n");
    EXPECT_EQ(ended, dumped.status == 0);
    if (dumped.status == 0) {
      EXPECT_EQ(pack_in_memory(dumped.listing).listing, design.substr(0, length));
    } else {
      EXPECT_TRUE(whole_dump.starts_with(dumped.listing));
    }
  }
}

class JsonTools : public testing::folder_test {
 protected:
};

TEST_F(JsonTools, DumpFailsAsTheListingDoes) {
  const std::string design = odd_design().str();
  const std::string not_design = file("not.pcd", "\x01" + design.substr(1));
  // The header's 4 bytes, 8 of colors, 2 of stitch count and 9 of the first color change make 23,
  // so the file breaks off 7 bytes into the first stitch.
  const std::string cut = file("cut.pcd", design.substr(0, 30));
  const std::string whole = file("whole.pcd", design);
  // The listing's message, named "PATH: MESSAGE" where it is one of the
  // file and does not name it already.
  const struct {
    std::vector<std::string> args;
    std::string redirect;
    bool named;
  } cases[] = {
      {{not_design}, "", false},
      {{cut}, "", true},
      {{dir_ + "/missing.pcd"}, "", true},
      {{dir_}, "", true},
      {{"/dev/stdin"}, "< " + whole, false},
      {{whole}, "> /dev/full", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.redirect);
    // Both tools get the same arguments and input, and the expected error is derived from what the
    // lister prints, so a change to its wording needs no change here.
    std::vector<std::string> json_argv{json_tool}, list_argv{list_tool};
    json_argv.insert(json_argv.end(), c.args.begin(), c.args.end());
    list_argv.insert(list_argv.end(), c.args.begin(), c.args.end());
    const tool_run dumped = run_tool(json_argv, c.redirect.empty() ? "< /dev/null" : c.redirect);
    const tool_run listed = run_tool(list_argv, c.redirect.empty() ? "< /dev/null" : c.redirect);
    std::string expected_err = c.named ? c.args[0] + ": " + listed.err : listed.err;
    if (expected_err.starts_with("write listing: ")) {
      // The 13 characters replaced are "write listing". The colon and the system's reason after
      // them must stay.
      expected_err.replace(0, 13, "write json");
    }
    EXPECT_EQ(dumped.err, expected_err);
    EXPECT_EQ(dumped.status, listed.status);
    EXPECT_EQ(dumped.out.empty(), listed.out.empty());
    if (dumped.status == 0) {
      EXPECT_EQ(dumped.out, dump(design));
    }
  }
  const tool_run cut_dump = run_tool({json_tool, cut});
  EXPECT_TRUE(dump(design).starts_with(cut_dump.out));
  // The loop compares only whether output is empty when a run fails, so the lines kept from the
  // cut file are checked here.
  EXPECT_FALSE(cut_dump.out.empty());
  EXPECT_EQ(run_tool({json_tool}).err, "usage: stichel-json PCD-file\n");
  EXPECT_EQ(run_tool({json_tool, whole, whole}).status, 1);
}

// What a script does: scale a design with jq, pack it, and list it.
TEST_F(JsonTools, ScaledWithJqAndListed) {
  if (std::system("command -v jq > /dev/null") != 0) GTEST_SKIP() << "jq is not installed";
  const std::string scaled = dir_ + "/scaled.pcd";
  // The pipeline's status is the packer's, and && lists the new file only if that is 0. A
  // complaint from the dump or jq would show in the error text, which must be empty.
  const std::string command = "'" + json_tool + "' '" + sample +
                              "' | jq -c 'if .type == \"stitch\" then .x *= 2 | .y *= 2 else . "
                              "end' | '" +
                              pack_tool + "' -o '" + scaled + "' && '" + list_tool + "' '" +
                              scaled + "'";
  const tool_run result = run_tool({"sh", file("scale.sh", command)});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  std::string expected = read_file(std::string(STICHEL_SOURCE_DIR) + "/examples/rose.txt");
  // Doubling 100.125 gives 200.25, so in the record's own dump the fraction byte goes from hex 20
  // to 40 and 100 becomes 200, while the top byte stays 1 because jq touches only x and y. The
  // listing rounds: 200.33203125 appears as 200.332, and twice that, 400.6640625, as 400.664.
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"10.5 20.25 2", "21 40.5 2"},
           {"12 22.5 0", "24 45 0"},
           {"14.75 21 0", "29.5 42 0"},
           {"15.5 18 0", "31 36 0"},
           {"16.25 17.75 0", "32.5 35.5 0"},
           {"100.125 200.332 0", "200.25 400.664 0"},
           {"20   100  1   200  0  0", "40   200  1   400  0  0"}}) {
    const std::size_t at = expected.find(from);
    // Stops before replace, which throws when given npos.
    ASSERT_NE(at, std::string::npos) << from;
    expected.replace(at, from.size(), to);
  }
  EXPECT_EQ(result.out, expected);
}

}  // namespace
}  // namespace stichel
