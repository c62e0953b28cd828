// Exact, allocation-free number formatting for the listing.
//
// Each routine writes its text at `out`, with no terminator, and returns the
// position just past it. Where a width is given, the number is right-aligned
// in that many columns with spaces in front; a longer number is written whole.
#pragma once

#include <cstddef>
#include <cstdint>

namespace stichel {

// Room that any one call needs at most.
inline constexpr std::size_t max_decimal_length = 10;
inline constexpr std::size_t max_coordinate_length = 10;  // "0.00390625"

char* format_decimal(char* out, std::uint32_t value);
char* format_decimal(char* out, std::uint32_t value, unsigned width);

// A byte in lower-case hexadecimal without prefix or leading zeros, right-
// aligned in a width of 2.
char* format_hex_byte(char* out, std::uint8_t value);

// A coordinate given in units of 1/256 (below 2^24), written as the general
// floating-point notation with six significant digits writes its exact
// value: rounded to six significant digits, halves to the even digit, in
// plain decimal without trailing zeros.
char* format_coordinate(char* out, std::uint32_t in_256ths);

}  // namespace stichel
