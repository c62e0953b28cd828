#include "text/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace stichel {
namespace {

const std::string fffd(replacement_character);

TEST(XmlText, EveryByteAlone) {
  for (unsigned value = 0; value < 256; ++value) {
    SCOPED_TRACE(value);
    const std::string byte(1, static_cast<char>(value));
    std::string expected;
    switch (value) {
      case '&':
        expected = "&amp;";
        break;
      case '<':
        expected = "&lt;";
        break;
      case '>':
        expected = "&gt;";
        break;
      case '"':
        expected = "&quot;";
        break;
      case '\'':
        expected = "&apos;";
        break;
      case '\r':
        expected = "&#13;";  // a parser would turn it into a line feed
        break;
      case '\t':
      case '\n':
        expected = byte;
        break;
      default:
        // Control characters, DEL and any byte that cannot stand alone.
        expected = value >= 0x20 && value < 0x7F ? byte : fffd;
    }
    EXPECT_EQ(xml_text(byte), expected);
  }
}

TEST(XmlText, Sequences) {
  const struct {
    std::string bytes, text;
  } cases[] = {
      {"plain text", "plain text"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},              // two-byte letters pass
      {"\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},                    // euro sign
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                // beyond the BMP
      {"\xC2\x85", fffd},                                      // a C1 control character
      {"\xC2\x9F", fffd},                                      // the last one
      {"\xC2\xA0", "\xC2\xA0"},                                // and the first after them
      {"\xEF\xBF\xBE\xEF\xBF\xBF", fffd + fffd},               // not characters in XML
      {"\xC0\x80", fffd + fffd},                               // overlong NUL
      {"\xE0\x80\x80", fffd + fffd + fffd},                    // overlong, three parts
      {"\xE0\x90\x80", fffd + fffd + fffd},                    // overlong, below E0's range
      {"\xF0\x8F\xBF\xBF", fffd + fffd + fffd + fffd},         // overlong, four parts
      {"\xF5\x80\x80\x80", fffd + fffd + fffd + fffd},         // F5 never starts one
      {"\xED\xA0\xC3\xA9", fffd + fffd + "\xC3\xA9"},          // the letter after is kept
      {"\xED\xA0\x80", fffd + fffd + fffd},                    // a surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},         // past U+10FFFF
      {"\xE2\x82" "A", fffd + "A"},                            // cut short: one part
      {"\xE2\x82 \xC3\x80", fffd + " \xC3\x80"},                // the space after is kept
      {"\xC3\r\n", fffd + "&#13;\n"},                          // and a line end
      {"\xF0\x9F\x98", fffd},                                  // cut short at the end
      {"a\xFF" "b\x80" "c", "a" + fffd + "b" + fffd + "c"},    // bytes that never start one
      {std::string("a\0b", 3), "a" + fffd + "b"},              // NUL
      {"<t&'\">", "&lt;t&amp;&apos;&quot;&gt;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(xml_text(c.bytes), c.text);
  }
}

// A text streamed in pieces, as a remark is read, is cleaned exactly as if
// it came whole, wherever the pieces are cut.
TEST(XmlText, PiecesCleanAsTheWhole) {
  const std::string bytes = "a\xC3\xA9<\r\xF0\x9F\x98\x80\xE2\x82" "b\xED\xA0\x80\xF0\x9F\x98";
  const std::string whole = xml_text(bytes);
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    for (std::size_t second = cut; second <= bytes.size(); ++second) {
      std::string text;
      xml_text_cleaner cleaner;
      const auto append = [&text](std::string_view piece) { text.append(piece); };
      cleaner.feed(std::string_view(bytes).substr(0, cut), append);
      cleaner.feed(std::string_view(bytes).substr(cut, second - cut), append);
      cleaner.feed(std::string_view(bytes).substr(second), append);
      cleaner.finish(append);
      ASSERT_EQ(text, whole) << cut << " " << second;
    }
  }
}

}  // namespace
}  // namespace stichel
