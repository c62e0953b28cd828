// The whole listing, run in memory: each test keeps its input design and the
// complete expected output together.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/memory_run.h"
#include "support/test_design.h"

namespace stichel {
namespace {

using testing::test_design;

// Runs a design built in memory through list_in_memory and compares the text, message, status and
// number of bytes read. Tests of sound designs mostly go through expect_listing, which repeats the
// run as file and as pipe with several read sizes; those with very long lists or remarks call
// run() once for each source they need and look at the ends. Tests of refused, failing or cut
// input call list_in_memory themselves, since they set a path, a read error or a shorter span.
// Expected texts are written out in full where they are short, so a change in the listing's format
// shows up in many places.
listing_result run(const test_design& design, const memory_run_options& options = {}) {
  return list_in_memory(design.bytes(), options);
}

// The same listing from a file and from a pipe, read whole or in pieces of
// any size; a pipe is always read to its end.
void expect_listing(const test_design& design, const std::string& listing) {
  // Makes ten runs, five read sizes for each source. Reads of 1, 2, 3 and 7 bytes end inside the
  // records of 2, 4, 9 and 13 bytes, so the listing must not depend on where a read stops.
  for (const bool pipe : {false, true}) {
    for (const std::size_t read_size : {std::size_t{1} << 20, std::size_t{1}, std::size_t{2},
                                        std::size_t{3}, std::size_t{7}}) {
      SCOPED_TRACE(::testing::Message() << (pipe ? "pipe" : "file") << ", reads of " << read_size);
      memory_run_options options;
      options.pipe = pipe;
      options.read_size_limit = read_size;
      const listing_result result = run(design, options);
      EXPECT_EQ(result.listing, listing);
      EXPECT_EQ(result.message, "");
      EXPECT_EQ(result.status, 0);
      // The count is checked for pipes alone, because a file need not be read on after the NUL
      // that ends its remark.
      if (pipe) {
        EXPECT_EQ(result.bytes_read, design.str().size()) << "the whole pipe is read";
      }
    }
  }
}

TEST(Listing, SmallDesignFromStartToEnd) {
  test_design design;
  design.header(/*mode=*/1, /*color_count=*/1)
      .color(/*red=*/255, /*green=*/0, /*blue=*/0)
      .stitch_count(1)
      .color_change(5)          // not counted
      .stitch(10, 128, 20, 64)  // 10.5, 20.25: the first stitch ends the list
      .bmp_name("")
      .raw("OK");
  // Header 4, color 4, stitch count 2, two records of 9, name 13 and remark 2 make 43 bytes. This
  // pins the layout that the builder writes before the listing is judged by it.
  ASSERT_EQ(design.str().size(), 43u);
  expect_listing(design,
                 "mode: MAXI\n"
                 "1 colors (red green blue):\n"
                 "color  0: 255   0   0\n"
                 "1 stitches\n"
                 "color 5\n"
                 "10.5 20.25 0\n"
                 "Remark:\n"
                 "OK\n");
}

// A mode outside 0 to 3 is no error: its line is left out and the listing starts with the stitch
// count. An empty color map leaves out its heading in the same way.
TEST(Listing, ModeLines) {
  const struct {
    std::uint8_t mode;
    const char* line;
  } cases[] = {{0, "mode: 9mm\n"},
               {1, "mode: MAXI\n"},
               {2, "mode: small frame\n"},
               {3, "mode: large frame\n"},
               {4, ""},
               {255, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.mode});
    test_design design;
    design.header(c.mode, 0).stitch_count(0).bmp_name("");
    expect_listing(design, std::string(c.line) + "0 stitches\n");
  }
}

TEST(Listing, ColorMapShowsRedGreenBlueFromBlueGreenRedBytes) {
  test_design design;
  // The first two entries have one full channel each, so channels in the wrong order would show at
  // once. The third has three different values and a spare byte of 7, which must leave no trace in
  // the listing.
  design.header(2, 3)
      .color(255, 0, 0)
      .color(0, 255, 0)
      .color(/*red=*/32, /*green=*/64, /*blue=*/128, /*spare=*/7)
      .stitch_count(0)
      .bmp_name("");
  expect_listing(design,
                 "mode: small frame\n"
                 "3 colors (red green blue):\n"
                 "color  0: 255   0   0\n"
                 "color  1:   0 255   0\n"
                 "color  2:  32  64 128\n"
                 "0 stitches\n");
}

TEST(Listing, ColorIndicesGrowPastTheirWidth) {
  test_design design;
  // Indices are padded to two places, so 101 entries are the fewest that reach a three-digit
  // index.
  design.header(0, 101);
  for (int i = 0; i < 101; ++i) design.color(9, 10, 99);
  design.stitch_count(0).bmp_name("");
  const listing_result result = run(design);
  ASSERT_EQ(result.status, 0);
  EXPECT_NE(result.listing.find("\ncolor  9:   9  10  99\ncolor 10:   9  10  99\n"),
            std::string::npos);
  // Finding the stitch line right after entry 100 also shows that the map ends there.
  EXPECT_NE(result.listing.find("\ncolor 99:   9  10  99\ncolor 100:   9  10  99\n0 stitches\n"),
            std::string::npos);
}

TEST(Listing, FullColorMap) {
  test_design design;
  // The largest count that the 16-bit field can hold. An index or counter that wrapped would lose
  // the last entry, 65534, or never end.
  design.header(1, 65535);
  for (int i = 0; i < 65535; ++i) design.color(1, 2, 3);
  design.stitch_count(0).bmp_name("");
  const listing_result result = run(design);
  ASSERT_EQ(result.status, 0);
  const std::string head = "mode: MAXI\n65535 colors (red green blue):\ncolor  0:   1   2   3\n";
  // Only the head and the tail are compared, so that a failure does not print 65,535 lines.
  EXPECT_EQ(result.listing.substr(0, head.size()), head);
  const std::string tail = "color 65534:   1   2   3\n0 stitches\n";
  EXPECT_EQ(result.listing.substr(result.listing.size() - tail.size()), tail);
}

TEST(Listing, StitchListCountsOnlyCoordinateRecords) {
  test_design design;
  // The count of 2 is used up by the stitch of kind 0 and the one of kind 2. The color change and
  // the records of kind 7 and 1 between them are listed but not counted. The last stitch is
  // 65535.99609375 by 9999.99609375, which six significant digits round to 65536 and 10000.
  design.header(3, 0)
      .stitch_count(2)
      .color_change(200)
      .stitch(0, 0, 0, 0, /*kind=*/0)
      .record({.x_fraction = 1,
               .x_whole = 2,
               .x_top = 0,
               .y_fraction = 3,
               .y_whole = 4,
               .y_top = 0,
               .kind = 7})
      .record({.x_fraction = 0,
               .x_whole = 5,
               .x_top = 0,
               .y_fraction = 0,
               .y_whole = 6,
               .y_top = 0,
               .kind = 1})
      .stitch(65535, 255, 9999, 255, /*kind=*/2)
      .bmp_name("ROSE.BMP")
      .raw("Hi");
  expect_listing(design,
                 "mode: large frame\n"
                 "2 stitches\n"
                 "color 200\n"
                 "0 0 0\n"
                 "Strange stitch record:  1     2  0     4  0  7\n"
                 "Strange stitch record:  0     5  0     6  0  1\n"
                 "65536 10000 2\n"
                 "BMP: ROSE.BMP\n"
                 "Remark:\n"
                 "Hi\n");
}

TEST(Listing, StrangeRecordsAreDumpedAfterTheirOwnLine) {
  test_design design;
  // In the dump, the fraction, the top bytes and the kind are hexadecimal and the whole parts
  // decimal: 12 shows as c, 171 as ab and 255 as ff, while 300 stays 300. The first three records
  // do not use up the count of 1; the last one does, and its y of 30000.125 is listed as 30000.1.
  design.header(1, 0)
      .stitch_count(1)
      // a strange color change: y_top 255
      .record({.x_fraction = 5,
               .x_whole = 0,
               .x_top = 0,
               .y_fraction = 0,
               .y_whole = 0,
               .y_top = 255,
               .kind = 3})
      // an other kind; y_fraction is not part of the dump
      .record({.x_fraction = 12,
               .x_whole = 7,
               .x_top = 0,
               .y_fraction = 99,
               .y_whole = 300,
               .y_top = 0,
               .kind = 171})
      .record({.x_fraction = 12,
               .x_whole = 7,
               .x_top = 0,
               .y_fraction = 0,
               .y_whole = 300,
               .y_top = 0,
               .kind = 10})
      // a coordinate record with a top byte: still listed and counted
      .record({.x_fraction = 128,
               .x_whole = 4660,
               .x_top = 1,
               .y_fraction = 32,
               .y_whole = 30000,
               .y_top = 0,
               .kind = 2})
      .bmp_name("");
  expect_listing(design,
                 "mode: MAXI\n"
                 "1 stitches\n"
                 "color 5\n"
                 "Strange stitch record:  5     0  0     0 ff  3\n"
                 "Strange stitch record:  c     7  0   300  0 ab\n"
                 "Strange stitch record:  c     7  0   300  0  a\n"
                 "4660.5 30000.1 2\n"
                 "Strange stitch record: 80  4660  1 30000  0  2\n");
}

TEST(Listing, NoRecordIsReadForAZeroStitchCount) {
  // A color change after a zero count and the next four bytes are the BMP
  // name; its first byte, the color number 0, is a NUL.
  test_design design;
  // The color change's 9 bytes and ABCD fill the 13 bytes of the name, so the remark starts
  // exactly at "rest". If a record were read here, a color line would appear and the remark would
  // begin elsewhere.
  design.header(1, 0).stitch_count(0).color_change(0).raw("ABCD").raw("rest");
  expect_listing(design,
                 "mode: MAXI\n"
                 "0 stitches\n"
                 "Remark:\n"
                 "rest\n");
}

TEST(Listing, ARecordAfterTheLastStitchBelongsToTheBmpName) {
  test_design design;
  // After the one stitch the list is over, so the color change is taken as the name's first 9
  // bytes. Its color number is the letter P and the next byte is 0, which ends the name after one
  // letter; ABCD completes the field unseen.
  design.header(1, 0).stitch_count(1).stitch(1, 0, 2, 0).color_change('P').raw("ABCD").raw("rest");
  expect_listing(design,
                 "mode: MAXI\n"
                 "1 stitches\n"
                 "1 2 0\n"
                 "BMP: P\n"
                 "Remark:\n"
                 "rest\n");
}

TEST(Listing, FullStitchList) {
  test_design design;
  design.header(1, 0).stitch_count(65535);
  // The x of each stitch is its index, so the last line, 65534, proves that the list was followed
  // to its end.
  for (int i = 0; i < 65535; ++i) design.stitch(static_cast<std::uint16_t>(i), 0, 1, 0);
  design.bmp_name("");
  const listing_result result = run(design);
  ASSERT_EQ(result.status, 0);
  // With no remark to stop in, even a file is read to its last byte, the end of the name field.
  EXPECT_EQ(result.bytes_read, design.str().size());
  const std::string tail = "\n65534 1 0\n";
  EXPECT_EQ(result.listing.substr(result.listing.size() - tail.size()), tail);
}

TEST(Listing, BmpNames) {
  const struct {
    std::string bmp_name;  // all 13 bytes
    const char* line;
  } cases[] = {
      {std::string("ROSE.BMP\0\0\0\0\0", 13), "BMP: ROSE.BMP\n"},
      {std::string("TWELVECHARS1\0", 13), "BMP: TWELVECHARS1\n"},
      {std::string("\0LATER.BMP\0\0\0", 13), ""},
      {std::string("A\0B\0\0\0\0\0\0\0\0\0\0", 13), "BMP: A\n"},
      {"THIRTEENCHARS", "BMP: THIRTEENCHARS\n"},  // no NUL: the field, and no more
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    test_design design;
    // The X right after the field shows where the name ends: with no NUL among the 13 bytes, a
    // reader that went on looking for one would take it into the name and lose the remark.
    design.header(1, 0).stitch_count(0).raw(c.bmp_name).raw("X");
    expect_listing(design, "mode: MAXI\n0 stitches\n" + std::string(c.line) + "Remark:\nX\n");
  }
}

// The heading depends on whether a byte follows the name, not on whether there is text: an empty
// remark shows nothing, while a single NUL gives the heading and an empty line. A line feed is
// added after the text even if it ends in one, and bytes that are not UTF-8 pass unchanged.
TEST(Listing, Remarks) {
  const struct {
    std::string remark;
    const char* shown;
  } cases[] = {
      {"", ""},
      {"Hi", "Remark:\nHi\n"},
      {"x", "Remark:\nx\n"},
      {std::string("\0tail", 5), "Remark:\n\n"},
      {std::string("before\0after", 12), "Remark:\nbefore\n"},
      {std::string("last\0", 5), "Remark:\nlast\n"},
      {std::string("\0", 1), "Remark:\n\n"},
      {"two\nlines\n", "Remark:\ntwo\nlines\n\n"},
      {"tab\tcr\r\xe9\xff", "Remark:\ntab\tcr\r\xe9\xff\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    test_design design;
    design.header(1, 0).stitch_count(0).bmp_name("ROSE.BMP").raw(c.remark);
    expect_listing(design, "mode: MAXI\n0 stitches\nBMP: ROSE.BMP\n" + std::string(c.shown));
  }
}

// The text ends at the first NUL, and nothing after it is shown: a file is
// not read further, a pipe is drained.
TEST(Listing, RemarkLargerThanAnyBuffer) {
  std::string remark(1 << 22, 'r');
  // The remark is 4,194,304 bytes long, so by far the larger part lies after this NUL.
  remark[700'000] = '\0';
  test_design design;
  design.header(1, 0).stitch_count(0).bmp_name("").raw(remark);
  const std::string listing = "mode: MAXI\n0 stitches\nRemark:\n" + std::string(700'000, 'r') + "\n";
  const listing_result from_file = run(design);
  EXPECT_EQ(from_file.listing, listing);
  EXPECT_EQ(from_file.status, 0);
  // The remark begins at byte 19 and its NUL is at 700,019, so the bound leaves room for nearly
  // 300,000 bytes of reading ahead, yet is far below the whole size.
  EXPECT_LT(from_file.bytes_read, 1'000'000u);
  memory_run_options pipe;
  pipe.pipe = true;
  const listing_result from_pipe = run(design, pipe);
  EXPECT_EQ(from_pipe.listing, listing);
  EXPECT_EQ(from_pipe.status, 0);
  EXPECT_EQ(from_pipe.bytes_read, design.str().size());
}

TEST(Listing, RefusesAFileWithoutTheSignature) {
  for (const std::uint8_t signature : {0, 49, 51, 178, 255}) {
    SCOPED_TRACE(int{signature});
    test_design design;
    // All but the signature is well formed, so nothing else can cause the refusal.
    design.header(1, 0, signature).stitch_count(0).bmp_name("");
    memory_run_options options;
    // The message must give the path as it was passed, with its folder and its capitals.
    options.path = "Designs/Rose.PCD";
    const listing_result result = list_in_memory(design.bytes(), options);
    // The signature has to be checked before the mode line is written, or that line would be seen
    // here.
    EXPECT_EQ(result.listing, "");
    EXPECT_EQ(result.message, "Designs/Rose.PCD does not appear to be a design file.");
    EXPECT_EQ(result.status, 1);
  }
}

TEST(Listing, FailedReadsKeepWhatWasListed) {
  test_design design;
  design.header(1, 2).color(1, 2, 3).color(4, 5, 6).stitch_count(1).stitch(1, 0, 2, 0);
  // The heading announces 2 colors although only one follows: it is written before the entries are
  // read and is not taken back.
  const std::string listed = "mode: MAXI\n2 colors (red green blue):\ncolor  0:   1   2   3\n";
  memory_run_options options;
  // The header takes bytes 0 to 3 and the first entry 4 to 7, so that entry is complete and listed
  // when the error comes.
  options.fail_read_at = 8;  // inside the second color map entry
  options.read_error = EIO;
  options.read_size_limit = 1;
  const listing_result result = list_in_memory(design.bytes(), options);
  EXPECT_EQ(result.listing, listed);
  EXPECT_EQ(result.message, "read color map entry: Input/output error");
  EXPECT_EQ(result.status, 1);
}

// The report comes between lines: after the text read so far and its line
// end. On a pipe, an error after the text's NUL is still reported. An
// error at the remark's first byte is reported too, with no remark shown.
// The JSON dump, which reads every byte of the remark, reports it alike,
// without its end line.
TEST(Listing, ReadErrorInTheRemarkIsReported) {
  test_design design;
  design.header(1, 0).stitch_count(0).bmp_name("").raw(std::string("remark text\0rest", 16));
  const std::size_t remark_start = design.str().size() - 16;
  const struct {
    std::size_t fail_at;  // in the remark
    bool pipe;
    const char* shown;
  } cases[] = {
      {0, false, ""},
      {0, true, ""},
      {7, false, "Remark:\nremark \n"},
      {7, true, "Remark:\nremark \n"},
      {14, true, "Remark:\nremark text\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fail_at);
    memory_run_options options;
    options.fail_read_at = remark_start + c.fail_at;
    options.read_error = EIO;
    options.read_size_limit = 5;
    options.pipe = c.pipe;
    const listing_result result = list_in_memory(design.bytes(), options);
    EXPECT_EQ(result.listing, std::string("mode: MAXI\n0 stitches\n") + c.shown);
    EXPECT_EQ(result.message, "read remark: Input/output error");
    EXPECT_EQ(result.status, 1);
    const listing_result dumped = dump_in_memory(design.bytes(), options);
    EXPECT_EQ(dumped.message, "read remark: Input/output error");
    EXPECT_EQ(dumped.status, 1);
    EXPECT_EQ(dumped.listing.find("\"end\""), std::string::npos) << dumped.listing;
  }
}

// Cuts a rich design at every length short of its end: a cut inside or
// before a record fails with that record's context, after the listing of all
// the records before it; a cut in the remark shortens the remark.
TEST(Listing, EveryShorterFile) {
  test_design design;
  design.header(0, 2)
      .color(10, 20, 30)
      .color(40, 50, 60)
      .stitch_count(2)
      .color_change(7)
      .stitch(1, 128, 2, 64)
      .record({.x_fraction = 0,
               .x_whole = 3,
               .x_top = 0,
               .y_fraction = 0,
               .y_whole = 4,
               .y_top = 0,
               .kind = 1})
      .stitch(5, 0, 6, 0, 2)
      .bmp_name("A.BMP");
  // Has to be taken before the remark is added. It is 63, the sum of the sizes in the table below,
  // and the two must stay equal if a record is added or removed.
  const std::size_t remark_start = design.str().size();
  design.raw("notes");
  // A section's heading is written before its first record is read.
  const std::vector<testing::listed_record> records{
      {4, "mode: 9mm\n2 colors (red green blue):\n", "read header"},
      {4, "color  0:  10  20  30\n", "read color map entry"},
      {4, "color  1:  40  50  60\n", "read color map entry"},
      {2, "2 stitches\n", "read stitch count"},
      {9, "color 7\n", "read stitch"},
      {9, "1.5 2.25 0\n", "read stitch"},
      {9, "Strange stitch record:  0     3  0     4  0  1\n", "read stitch"},
      {9, "5 6 2\n", "read stitch"},
      {13, "BMP: A.BMP\n", "read BMP file name"},
  };
  // Lengths run from 0 to 67. From 63 on, only the remark is cut and the run succeeds; at 63
  // itself the remark is empty, so its heading is missing too.
  for (std::size_t length = 0; length < design.str().size(); ++length) {
    SCOPED_TRACE(length);
    const listing_result result = list_in_memory(design.bytes().first(length));
    const testing::expected_run expected =
        testing::listing_of_cut(records, design.str().substr(remark_start), length);
    EXPECT_EQ(result.listing, expected.listing);
    EXPECT_EQ(result.message, expected.message);
    EXPECT_EQ(result.status, expected.status);
  }
}

}  // namespace
}  // namespace stichel
