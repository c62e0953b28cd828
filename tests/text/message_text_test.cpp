// Outside text in a message: one line of valid UTF-8 that a terminal shows
// as it is.
#include "text/message_text.h"

#include <gtest/gtest.h>

#include <string>

namespace stichel {
namespace {

TEST(MessageText, ControlCharactersAndBrokenUtf8AreEscaped) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"plain name.jsonl", "plain name.jsonl"},
      {"a\nb\r\tc\b\f", "a\\nb\\r\\tc\\b\\f"},
      {"\x1b[2J\x01\x7f", "\\u001b[2J\\u0001\\u007f"},
      {"\xc2\x85 \xc2\x9f \xc2\xa0", "\\u0085 \\u009f \xc2\xa0"},  // C1; U+00A0 is no control
      {"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xff\xc3", "\\xff\\xc3"},                  // no lead; a lead at the end
      {"\xe2\x82\x41", "\\xe2\\x82A"},             // a sequence broken off
      {"\xc0\xaf \xed\xa0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"},  // overlong; surrogate
      {"quote\" back\\slash", "quote\" back\\slash"},
      {std::string("a\0b", 3), "a\\u0000b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(message_text(c.text), c.shown);
  }
}

TEST(MessageText, QuotedAsJsonAndCutBetweenCharacters) {
  const std::string forty(40, 'k');
  const struct {
    std::string text, shown;
  } cases[] = {
      {"mxde", "\"mxde\""},
      {"a\"b\\c\n", "\"a\\\"b\\\\c\\n\""},
      {forty, "\"" + forty + "\""},
      {forty + "x", "\"" + forty + "...\""},
      // The 40th byte begins a character: the cut comes before it.
      {std::string(39, 'k') + "\xc3\xa9", "\"" + std::string(39, 'k') + "...\""},
      {std::string(37, 'k') + "\xf0\x9f\x98\x80", "\"" + std::string(37, 'k') + "...\""},
      {std::string(38, 'k') + "\x1b\x1b\x1b", "\"" + std::string(38, 'k') + "\\u001b\\u001b...\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(quoted_message_text(c.text, 40), c.shown);
  }
}

}  // namespace
}  // namespace stichel
