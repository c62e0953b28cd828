// JSON strings written into the writer's buffer.
#include "text/json_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/output.h"

namespace stichel {
namespace {

// A run of escapes is written a block at a time into the room reserved for
// it: never past the buffer, wherever in it the run begins. The buffer is
// followed by guard bytes that must stay as they were.
TEST(JsonText, EscapesNeverWritePastTheBuffer) {
  constexpr std::size_t size = listing_output::minimum_buffer_size, guard_size = 64;
  std::string escaped;
  for (int i = 0; i < 300; ++i) escaped += "\\u0001";
  for (std::size_t start = 0; start < size; ++start) {
    SCOPED_TRACE(start);
    string_sink sink;
    std::vector<char> storage(size + guard_size, '#');
    listing_output out(sink, delivery::buffered, std::span<char>(storage.data(), size));
    out.put_text(std::string(start, 'y'));
    put_json_text(out, std::string(300, '\x01'));
    EXPECT_EQ(std::string(storage.end() - guard_size, storage.end()),
              std::string(guard_size, '#'));
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(sink.text, std::string(start, 'y') + "\"" + escaped + "\"");
  }
}

// Valid UTF-8 and what is not, eight bytes of ASCII at a time and byte by
// byte: a high byte anywhere in a block of eight, and a character cut
// short at the text's end, whose next byte in memory is never read.
TEST(JsonText, ValidUtf8) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"abcdefgh", true},
      {"abcdefghijklmnop\xc3\xa9", true},
      {"\xf0\x9f\x98\x80", true},
      {"\xef\xbf\xbf", true},
      {"\x80" "bcdefgh", false},
      {"\xff" "bcdefghijklmnop", false},
      {"abc\xc3" "efgh", false},
      {"abcdefg\xc3", false},
      {"abcdefgh\x80", false},
      {"\xc0\x80", false},          // overlong
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // past U+10FFFF
      {"\xe2\x82" "a", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(is_valid_utf8(c.text), c.valid);
  }
  // Cut one byte short: the byte after the text would finish the character.
  for (const std::string whole : {"ab\xc3\xa9", "ab\xe2\x82\xac", "ab\xf0\x9f\x98\x80",
                                  "abcdefgh\xc3\xa9"}) {
    SCOPED_TRACE(::testing::PrintToString(whole));
    EXPECT_TRUE(is_valid_utf8(whole));
    EXPECT_FALSE(is_valid_utf8(std::string_view(whole).substr(0, whole.size() - 1)));
  }
}

}  // namespace
}  // namespace stichel
