/*
 * Turns arbitrary bytes into one printable line in a single left-to-right pass. Both public
 * functions share that pass; the quoted one first shortens its input, so the limit counts input
 * bytes and the escaped result can be longer.
 */
#include "text/message_text.h"

#include <cstdint>

#include "text/json_text.h"

namespace stichel {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// The length of the sequence that `lead` would begin; 0 for a byte that
// begins none.
std::size_t lead_length(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  // These masks also accept C0, C1 and F5 to F7, which is_valid_utf8 rejects in the caller.
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

void append_escaped(std::string& out, std::string_view text, bool quoted) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    const std::size_t length = lead_length(byte);
    if (length == 0 || length > text.size() - i || !is_valid_utf8(text.substr(i, length))) {
      // Only one byte is consumed, so a character after a broken sequence survives: E2 82 41
      // becomes \xe2\x82A.
      out += "\\x";
      out += hex_digits[byte >> 4];
      out += hex_digits[byte & 15];
      ++i;
      continue;
    }
    // A control character: C0 and DEL alone, C1 as C2 80 to C2 9F.
    const bool c1 = length == 2 && byte == 0xC2 && static_cast<std::uint8_t>(text[i + 1]) < 0xA0;
    const std::uint8_t code = c1 ? static_cast<std::uint8_t>(text[i + 1]) : byte;
    if (c1 || byte < 0x20 || byte == 0x7F) {
      switch (code) {
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          out += "\\u00";
          out += hex_digits[code >> 4];
          out += hex_digits[code & 15];
      }
    } else if (quoted && (byte == '"' || byte == '\\')) {
      out += '\\';
      out += static_cast<char>(byte);
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
}

}  // namespace

std::string message_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, false);
  return out;
}

std::string quoted_message_text(std::string_view text, std::size_t longest) {
  const bool cut = text.size() > longest;
  if (cut) {
    text = text.substr(0, longest);
    // The byte cut can split a character: "abc" and a three-byte character cut at 4 leaves a lone
    // lead byte, dropped here to give "abc".
    text = text.substr(0, without_unfinished_sequence(text));
  }
  std::string out = "\"";
  append_escaped(out, text, true);
  out += cut ? "...\"" : "\"";
  return out;
}

}  // namespace stichel
