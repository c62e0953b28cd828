// Exact, allocation-free number formatting for the listing.
//
// Each routine writes its text at `out`, with no terminator, and returns the
// position just past it. Where a width is given, the number is right-aligned
// in that many columns with spaces in front; a longer number is written whole.
// A call may use the room it is given (max_decimal_length, or the width if
// larger, and coordinate_room) as scratch beyond the end it returns.
#pragma once

#include <cstddef>
#include <cstdint>

namespace stichel {

// Room that any one call needs at most.
inline constexpr std::size_t max_decimal_length = 10;
inline constexpr std::size_t max_coordinate_length = 10;  // "0.00390625"
inline constexpr std::size_t coordinate_room = 20;        // with its scratch
inline constexpr std::size_t hex_byte_length = 2;

char* format_decimal(char* out, std::uint32_t value);
inline char* format_decimal(char* out, std::uint32_t value, unsigned width);

// A byte in lower-case hexadecimal without prefix or leading zeros, right-
// aligned in a width of 2.
inline char* format_hex_byte(char* out, std::uint8_t value);

// A coordinate given in units of 1/256 (below 2^24), written as the general
// floating-point notation with six significant digits writes its exact
// value: rounded to six significant digits, halves to the even digit, in
// plain decimal without trailing zeros.
char* format_coordinate(char* out, std::uint32_t in_256ths);

// What follows is inline because it runs for every field of every line.

namespace detail {

char* format_decimal_padded(char* out, std::uint32_t value, unsigned width);

inline constexpr std::uint32_t column_limits[] = {0, 10, 100, 1'000, 10'000, 100'000};

// The last `width` (1 to 5) of the five columns of a value below 10^width:
// its digits right-aligned, with spaces for the leading zeros. Free of
// branches, because the lengths of the numbers in a file can be as random
// as the numbers are. Writes 8 bytes at `out`; those past the width are
// scratch.
inline void write_columns(char* out, std::uint32_t value, unsigned width) {
  // value * ceil(2^32 / 10^4) holds value / 10^4 as a 32.32 fixed-point
  // number, close enough below 10^5 that each multiplication by 10 brings
  // the next digit up whole (checked for every value by the tests).
  std::uint64_t fixed = std::uint64_t{value} * 429'497;
  std::uint64_t digits = 0;
  for (int i = 0; i < 5; ++i) {
    digits |= ((fixed >> 32) + '0') << (8 * i);
    fixed = (fixed & 0xffff'ffff) * 10;
  }
  const unsigned blanks = unsigned{value < 10'000} + unsigned{value < 1'000} +
                          unsigned{value < 100} + unsigned{value < 10};
  const std::uint64_t blank_bytes = (std::uint64_t{1} << (8 * blanks)) - 1;
  digits = (digits & ~blank_bytes) | (0x2020202020202020 & blank_bytes);
  digits >>= 8 * (5 - width);
  // The first column is the lowest byte of `digits`.
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(digits >> (8 * i));
}

// Each byte's two columns of hexadecimal: a space in place of a leading
// zero, as a byte below 16 has only one digit.
inline constexpr auto hex_columns = [] {
  struct table {
    char columns[512];
  } result{};
  constexpr char hex_digits[] = "0123456789abcdef";
  for (unsigned value = 0; value < 256; ++value) {
    result.columns[2 * value] = value < 16 ? ' ' : hex_digits[value >> 4];
    result.columns[2 * value + 1] = hex_digits[value & 15];
  }
  return result;
}();

}  // namespace detail

inline char* format_decimal(char* out, std::uint32_t value, unsigned width) {
  if (width - 1 < 5 && value < detail::column_limits[width]) {
    detail::write_columns(out, value, width);
    return out + width;
  }
  return detail::format_decimal_padded(out, value, width);
}

inline char* format_hex_byte(char* out, std::uint8_t value) {
  out[0] = detail::hex_columns.columns[2 * value];
  out[1] = detail::hex_columns.columns[2 * value + 1];
  return out + 2;
}

}  // namespace stichel
