/*
 * Checks the conversions between the raw bytes of a design file and their structs, in both
 * directions. Decoding is held against values worked out by hand, and encoding against the bytes
 * that were decoded. The remaining tests cover what is derived from a decoded record: its
 * coordinates in 256ths, its class, whether it is strange, its color number, and the text of a BMP
 * name field.
 */
#include "format/records.h"

#include <gtest/gtest.h>

#include <array>

namespace stichel {
namespace {

TEST(Records, DecodeFieldsLittleEndian) {
  const std::array<std::uint8_t, 4> header{0x32, 0x03, 0x34, 0x12};
  const design_header h = decode_design_header(header);
  EXPECT_EQ(h.signature, 50);
  EXPECT_EQ(h.mode, 3);
  // The low byte comes first: 0x34, 0x12 is 0x1234. Swapped, it would be 0x1234's mirror, 0x3412.
  EXPECT_EQ(h.color_count, 0x1234);

  const std::array<std::uint8_t, 4> entry{0x80, 0x40, 0x20, 0x07};  // blue, green, red, spare
  const color_map_entry e = decode_color_map_entry(entry);
  EXPECT_EQ(e.blue, 0x80);
  EXPECT_EQ(e.green, 0x40);
  EXPECT_EQ(e.red, 0x20);

  const std::array<std::uint8_t, 2> count{0xff, 0xff};
  EXPECT_EQ(decode_stitch_count(count), 65535);

  // Each field has a value of its own, and both whole parts have their top bit set, so a signed
  // 16-bit decoding would show as a negative number.
  const std::array<std::uint8_t, 9> stitch{0x80,        // x_fraction
                                           0xff, 0xff,  // x_whole: 65535, not a negative number
                                           0x01,        // x_top
                                           0x20,        // y_fraction
                                           0x30, 0x85,  // y_whole: 34096, not negative
                                           0x02,        // y_top
                                           0xab};       // kind
  const stitch_record r = decode_stitch_record(stitch);
  EXPECT_EQ(r.x_fraction, 0x80);
  EXPECT_EQ(r.x_whole, 65535);
  EXPECT_EQ(r.x_top, 1);
  EXPECT_EQ(r.y_fraction, 0x20);
  EXPECT_EQ(r.y_whole, 34096);
  EXPECT_EQ(r.y_top, 2);
  EXPECT_EQ(r.kind, 0xab);
  // The whole part times 256 plus the fraction: 65535 * 256 + 128 = 16777088. The top bytes, 1 and
  // 2 here, add nothing.
  EXPECT_EQ(x_in_256ths(r), 65535u * 256 + 128);
  EXPECT_EQ(y_in_256ths(r), 34096u * 256 + 32);
}

// Each layout's encoder is its decoder's inverse, on bytes that set every
// bit of each field apart.
TEST(Records, EncodingInvertsDecoding) {
  for (const std::uint8_t seed : {0x00, 0x01, 0x80, 0xa5, 0xff}) {
    std::array<std::uint8_t, stitch_record_size> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // The nine bytes differ from one another for every seed, so an encoder that swaps two fields
      // is caught. The cast keeps the low eight bits: for i = 8, 296 becomes 40 before the seed is
      // applied.
      bytes[i] = static_cast<std::uint8_t>(seed ^ (i * 37));
    }
    EXPECT_EQ(encode_stitch_record(decode_stitch_record(bytes)), bytes);
    const auto header = std::span(bytes).first<design_header_size>();
    EXPECT_EQ(encode_design_header(decode_design_header(header)),
              (std::array<std::uint8_t, 4>{header[0], header[1], header[2], header[3]}));
    // All four bytes must come back, so the decoded entry has to keep the spare fourth byte as
    // well.
    const auto entry = std::span(bytes).last<color_map_entry_size>();
    EXPECT_EQ(encode_color_map_entry(decode_color_map_entry(entry)),
              (std::array<std::uint8_t, 4>{entry[0], entry[1], entry[2], entry[3]}));
    const auto count = std::span(bytes).first<stitch_count_size>();
    EXPECT_EQ(encode_stitch_count(decode_stitch_count(count)),
              (std::array<std::uint8_t, 2>{count[0], count[1]}));
  }
  stitch_record record{};
  // All 24 bits must survive the split into a 16-bit whole part and an 8-bit fraction: 0xabcd and
  // 0xef here.
  set_x_in_256ths(record, 0xabcdef);
  set_y_in_256ths(record, 0x0102ff);
  EXPECT_EQ(x_in_256ths(record), 0xabcdefu);
  EXPECT_EQ(y_in_256ths(record), 0x0102ffu);
}

TEST(Records, KindsAndStrangeRecords) {
  // The class follows from the kind alone: 0 and 2 are coordinates, 3 is a color change, the rest
  // are other kinds. A record is strange if its kind is another one or if either top byte is not
  // zero, so {0, 1, 0} is a coordinate and strange at once. Top bytes of 0x80 and 0xff show that
  // the high bits count too.
  const struct {
    std::uint8_t kind, x_top, y_top;
    record_class expected_class;
    bool strange;
  } cases[] = {
      {0, 0, 0, record_class::coordinate, false},    {2, 0, 0, record_class::coordinate, false},
      {3, 0, 0, record_class::color_change, false},  {1, 0, 0, record_class::other_kind, true},
      {4, 0, 0, record_class::other_kind, true},     {255, 0, 0, record_class::other_kind, true},
      {0, 1, 0, record_class::coordinate, true},     {2, 0, 0x80, record_class::coordinate, true},
      {3, 0, 255, record_class::color_change, true}, {0, 0x80, 0, record_class::coordinate, true},
      {2, 0xff, 0, record_class::coordinate, true},  {0, 0, 0xff, record_class::coordinate, true},
      {3, 0x80, 0, record_class::color_change, true},
  };
  for (const auto& c : cases) {
    // The nonzero fraction and whole parts are the same in every case and must not make a record
    // strange.
    const stitch_record r{.x_fraction = 200,
                          .x_whole = 1,
                          .x_top = c.x_top,
                          .y_fraction = 0,
                          .y_whole = 2,
                          .y_top = c.y_top,
                          .kind = c.kind};
    // The braces turn the kind into an int, as a uint8_t would be printed as a character.
    EXPECT_EQ(classify(r), c.expected_class) << int{c.kind};
    EXPECT_EQ(is_strange_record(r), c.strange) << int{c.kind};
  }
  // A color change carries its color number in x_fraction; 200 is above 127, so it would turn
  // negative if read as signed.
  const stitch_record change{.x_fraction = 200,
                             .x_whole = 0,
                             .x_top = 0,
                             .y_fraction = 0,
                             .y_whole = 0,
                             .y_top = 0,
                             .kind = 3};
  EXPECT_EQ(color_number(change), 200);
}

TEST(Records, BmpNameEndsAtItsFirstNulOrTheField) {
  std::array<std::uint8_t, 13> field{};
  EXPECT_EQ(bmp_name_text(field), "");
  // The assignment zeroes the rest of the field. The X after the first NUL must not appear in the
  // text.
  field = {'R', 'O', 'S', 'E', 0, 'X'};
  EXPECT_EQ(bmp_name_text(field), "ROSE");
  // With no NUL in the field, the text is all 13 bytes and must stop there, not run on in search
  // of one.
  field.fill('N');
  EXPECT_EQ(bmp_name_text(field), "NNNNNNNNNNNNN");
}

}  // namespace
}  // namespace stichel
