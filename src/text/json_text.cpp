#include "text/json_text.h"

#include <algorithm>
#include <cstring>

#include "text/number_format.h"

namespace stichel {
namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// The length of the sequence that a lead byte begins, or 0 for a byte that
// cannot begin one.
unsigned sequence_length(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;  // a continuation byte or an overlong lead
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF5) return 4;
  return 0;
}

// The range the second byte of a sequence takes after `lead`: narrower than
// 80..BF where that excludes overlong forms, surrogates and code points
// above U+10FFFF.
bool second_byte_fits(std::uint8_t lead, std::uint8_t second) {
  switch (lead) {
    case 0xE0:
      return second >= 0xA0 && second <= 0xBF;
    case 0xED:
      return second >= 0x80 && second <= 0x9F;
    case 0xF0:
      return second >= 0x90 && second <= 0xBF;
    case 0xF4:
      return second >= 0x80 && second <= 0x8F;
    default:
      return second >= 0x80 && second <= 0xBF;
  }
}

bool is_continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Whether a byte needs an escape inside a JSON string.
constexpr auto needs_escape = [] {
  struct table {
    bool entries[256];
  } result{};
  for (unsigned byte = 0; byte < 0x20; ++byte) result.entries[byte] = true;
  result.entries[static_cast<unsigned char>('"')] = true;
  result.entries[static_cast<unsigned char>('\\')] = true;
  return result;
}();

}  // namespace

bool is_valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    // Eight bytes of ASCII at a time: the common case.
    if (i + 8 <= size) {
      std::uint64_t block;
      std::memcpy(&block, bytes + i, sizeof block);
      if ((block & 0x8080808080808080u) == 0) {
        i += 8;
        continue;
      }
    }
    const std::uint8_t lead = bytes[i];
    const unsigned length = sequence_length(lead);
    if (length == 0 || size - i < length) return false;
    if (length > 1) {
      if (!second_byte_fits(lead, bytes[i + 1])) return false;
      for (unsigned k = 2; k < length; ++k) {
        if (!is_continuation(bytes[i + k])) return false;
      }
    }
    i += length;
  }
  return true;
}

std::size_t without_unfinished_sequence(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t size = text.size();
  // The last sequence begins at most three bytes before the end.
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, size); ++back) {
    const std::uint8_t byte = bytes[size - back];
    if (is_continuation(byte)) continue;
    const unsigned length = sequence_length(byte);
    return length > back ? size - back : size;
  }
  return size;
}

namespace {

// Writes the escape of a byte that needs one.
char* format_escape(char* out, std::uint8_t byte) {
  char short_form = 0;
  switch (byte) {
    case '"':
    case '\\':
      short_form = static_cast<char>(byte);
      break;
    case '\b':
      short_form = 'b';
      break;
    case '\f':
      short_form = 'f';
      break;
    case '\n':
      short_form = 'n';
      break;
    case '\r':
      short_form = 'r';
      break;
    case '\t':
      short_form = 't';
      break;
    default:
      break;
  }
  *out++ = '\\';
  if (short_form != 0) {
    *out++ = short_form;
    return out;
  }
  const char escape[5] = {'u', '0', '0', hex_digits[byte >> 4], hex_digits[byte & 15]};
  std::memcpy(out, escape, sizeof escape);
  return out + sizeof escape;
}

}  // namespace

void put_json_text(listing_output& out, std::string_view text) {
  out.put_text("\"");
  put_json_escaped(out, text);
  out.put_text("\"");
}

void put_json_escaped(listing_output& out, std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    // A run of bytes that need no escape goes out as it is.
    std::size_t run_end = i;
    while (run_end < text.size() && !needs_escape.entries[bytes[run_end]]) ++run_end;
    if (run_end != i) {
      out.put_text(text.substr(i, run_end - i));
      i = run_end;
      continue;
    }
    // A run that does is escaped into the writer's room, a block at a time.
    constexpr std::size_t block = listing_output::minimum_buffer_size;
    char* start = out.reserve(block);
    char* next = start;
    while (i < text.size() && needs_escape.entries[bytes[i]] &&
           static_cast<std::size_t>(next - start) <= block - 6) {
      next = format_escape(next, bytes[i++]);
    }
    out.keep(next);
  }
}

void put_hex_bytes(listing_output& out, std::span<const std::uint8_t> bytes) {
  // In blocks that fit the writer's least room.
  constexpr std::size_t block = listing_output::minimum_buffer_size / 2;
  while (!bytes.empty()) {
    const std::size_t piece = std::min(block, bytes.size());
    char* start = out.reserve(2 * piece);
    out.keep(format_hex_bytes(start, bytes.first(piece)));
    bytes = bytes.subspan(piece);
  }
}

}  // namespace stichel
