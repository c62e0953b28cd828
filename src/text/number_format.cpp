#include "text/number_format.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>
#include <initializer_list>

namespace stichel {
namespace {

unsigned decimal_digits(std::uint32_t value) {
  if (value < 100'000) {
    return value < 10 ? 1 : value < 100 ? 2 : value < 1'000 ? 3 : value < 10'000 ? 4 : 5;
  }
  return value < 1'000'000        ? 6
         : value < 10'000'000     ? 7
         : value < 100'000'000    ? 8
         : value < 1'000'000'000u ? 9
                                  : 10;
}

// Writes exactly `digits` digits of `value`, leading zeros included, two at
// a time.
void write_digits(char* out, std::uint32_t value, unsigned digits) {
  char* next = out + digits;
  while (next - out >= 2) {
    next -= 2;
    std::memcpy(next, &detail::digit_pairs[2 * (value % 100)], 2);
    value /= 100;
  }
  if (next != out) *out = static_cast<char>('0' + value % 10);
}

}  // namespace

char* detail::format_decimal_padded(char* out, std::uint32_t value, unsigned width) {
  const unsigned digits = decimal_digits(value);
  if (digits < width) {
    std::memset(out, ' ', width - digits);
    out += width - digits;
  }
  write_digits(out, value, digits);
  return out + digits;
}


char* format_exact_256ths(char* out, std::int64_t in_256ths) {
  std::uint64_t magnitude = static_cast<std::uint64_t>(in_256ths);
  if (in_256ths < 0) {
    *out++ = '-';
    magnitude = 0 - magnitude;
  }
  out = detail::format_decimal_padded(out, static_cast<std::uint32_t>(magnitude >> 8), 0);
  // 1/256 is 0.00390625: eight places hold every fraction exactly.
  std::uint32_t fraction = static_cast<std::uint32_t>(magnitude & 255) * 390625;
  if (fraction == 0) return out;
  unsigned digits = 8;
  while (fraction % 10 == 0) {
    fraction /= 10;
    --digits;
  }
  *out++ = '.';
  write_digits(out, fraction, digits);
  return out + digits;
}

// printf rather than std::to_chars: the two round alike, and not every C++
// library that the tools are built with (the web page's among them) has
// to_chars for floating point. The tools never change the C locale, so the
// point is always ".".
std::string_view format_fixed(std::span<char, fixed_room> room, double value, int places) {
  const int length = std::snprintf(room.data(), room.size(), "%.*f", places, value);
  return {room.data(), length < 0 ? 0 : static_cast<std::size_t>(length)};
}

// strtod rather than std::from_chars, for the same reason; both round to
// the nearest double. The text is checked first, as strtod takes more.
std::optional<double> parse_fixed(std::string_view text) {
  bool digit = false, point = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  const std::string terminated(text);
  return std::strtod(terminated.c_str(), nullptr);
}

char* format_decimal64(char* out, std::uint64_t value) {
  if (value <= UINT32_MAX) return format_decimal(out, static_cast<std::uint32_t>(value));
  char digits[20];
  char* first = digits + sizeof digits;
  while (value != 0) {
    *--first = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  const auto length = static_cast<std::size_t>(digits + sizeof digits - first);
  std::memcpy(out, first, length);
  return out + length;
}

char* format_hex_bytes(char* out, std::span<const std::uint8_t> bytes) {
  constexpr char hex_digits[] = "0123456789abcdef";
  for (const std::uint8_t byte : bytes) {
    *out++ = hex_digits[byte >> 4];
    *out++ = hex_digits[byte & 15];
  }
  return out;
}

char* format_hex_color(char* out, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  *out++ = '#';
  const std::uint8_t rgb[] = {red, green, blue};
  return format_hex_bytes(out, rgb);
}

}  // namespace stichel
