// Bytes as base64, as a browser's atob() reads them back.
#include "text/base64_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "text/output.h"

namespace stichel {
namespace {

std::string base64_of(const std::vector<std::uint8_t>& bytes) {
  string_sink sink;
  char buffer[listing_output::minimum_buffer_size];
  listing_output out(sink, delivery::buffered, buffer);
  put_base64(out, bytes);
  EXPECT_TRUE(out.flush());
  return sink.text;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The examples of RFC 4648, every length of the last group, and every
// value of a character.
TEST(Base64Text, TheStandardsExamples) {
  const struct {
    std::string_view bytes, text;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
               {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) EXPECT_EQ(base64_of(bytes_of(c.bytes)), c.text) << c.bytes;
  EXPECT_EQ(base64_of({0x00, 0x10, 0x83, 0x10, 0x51, 0x87, 0x20, 0x92, 0x8b, 0x30, 0xd3, 0x8f,
                       0x41, 0x14, 0x93, 0x51, 0x55, 0x97, 0x61, 0x96, 0x9b, 0x71, 0xd7, 0x9f,
                       0x82, 0x18, 0xa3, 0x92, 0x59, 0xa7, 0xa2, 0x9a, 0xab, 0xb2, 0xdb, 0xaf,
                       0xc3, 0x1c, 0xb3, 0xd3, 0x5d, 0xb7, 0xe3, 0x9e, 0xbb, 0xf3, 0xdf, 0xbf}),
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
}

// A long input goes out in blocks: the same text as its pieces written one
// after another, wherever a block ends.
TEST(Base64Text, ALongInputIsItsGroupsInOrder) {
  std::vector<std::uint8_t> bytes(3 * 1024 * 3 + 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  std::string pieces;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    pieces += base64_of({bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at + 3, bytes.size()))});
  }
  EXPECT_EQ(base64_of(bytes), pieces);
}

}  // namespace
}  // namespace stichel
