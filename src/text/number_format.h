// Exact, allocation-free number formatting for the listing.
//
// Each routine writes its text at `out`, with no terminator, and returns the
// position just past it. Where a width is given, the number is right-aligned
// in that many columns with spaces in front; a longer number is written whole.
// A call may use the room it is given (max_decimal_length, or the width if
// larger, and coordinate_room) as scratch beyond the end it returns.
// Fixed-width fields come from tables or branch-free arithmetic: the
// numbers in a file, and so their lengths, can be as random as noise, and
// a branch on a length would then be mispredicted half of the time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <cstring>
#include <optional>
#include <string_view>

namespace stichel {

// Room that any one call needs at most.
inline constexpr std::size_t max_decimal_length = 10;
inline constexpr std::size_t coordinate_room = 24;  // "0.00390625" is 10, with scratch
inline constexpr std::size_t hex_byte_room = 2;
inline constexpr std::size_t decimal_byte_room = 4;
inline constexpr std::size_t exact_256ths_room = 20;
inline constexpr std::size_t decimal64_room = 20;
inline constexpr std::size_t hex_color_room = 7;

inline char* format_decimal(char* out, std::uint32_t value);
inline char* format_decimal(char* out, std::uint32_t value, unsigned width);

// A byte in lower-case hexadecimal without prefix or leading zeros, right-
// aligned in a width of 2.
inline char* format_hex_byte(char* out, std::uint8_t value);

// A byte in decimal, right-aligned in a width of 3 (writes 4 bytes; the
// last is scratch).
inline char* format_decimal_byte(char* out, std::uint8_t value);

// A 16-bit value in decimal, right-aligned in the five columns that the
// largest takes. Writes 8 bytes at `out`: the five columns and three blanks.
inline char* format_five_columns(char* out, std::uint16_t value);

// A 16-bit value in decimal, right-aligned in `width` columns (at most 5),
// or in its digits where it has more. Writes 8 bytes at `out`; those past
// the text are scratch.
inline char* format_decimal16(char* out, std::uint16_t value, unsigned width);
inline constexpr std::size_t decimal16_room = 8;

// A coordinate given in units of 1/256 (below 2^24), written as the general
// floating-point notation with six significant digits writes its exact
// value: rounded to six significant digits, halves to the even digit, in
// plain decimal without trailing zeros.
inline char* format_coordinate(char* out, std::uint32_t in_256ths);

// A coordinate given in units of 1/256 (below 2^24), written exactly: the
// whole part and the fraction's digits (at most 8) without trailing zeros.
// At most 14 characters; writes up to 21 (coordinate_room with scratch).
inline char* format_exact_coordinate(char* out, std::uint32_t in_256ths);

// A signed number of 1/256 units, written exactly: a minus sign if
// negative, the whole part, and the fraction's digits (at most 8) without
// trailing zeros. At most 20 characters.
char* format_exact_256ths(char* out, std::int64_t in_256ths);

// Any count, in decimal (at most 20 characters).
char* format_decimal64(char* out, std::uint64_t value);

// A color as "#rrggbb", in lower-case hexadecimal.
// Bytes as two lower-case hexadecimal digits each: 2 * bytes.size()
// characters.
char* format_hex_bytes(char* out, std::span<const std::uint8_t> bytes);

char* format_hex_color(char* out, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// A measure such as a length of thread in fixed notation with `places`
// (0 to 6) digits after the point: the exact value of `value`, rounded as
// printf's "%.*f" rounds it, halves to the even digit. Any finite value
// fits in fixed_room; the text is returned from there.
inline constexpr std::size_t fixed_room = 320;
std::string_view format_fixed(std::span<char, fixed_room> room, double value, int places);

// A number written in plain decimal, digits with at most one point and no
// sign or exponent ("2", "0.35", ".5", "5."), as the nearest double, as
// std::from_chars reads it in fixed format; nothing for any other text.
std::optional<double> parse_fixed(std::string_view text);

// What follows is inline because it runs for every field of every line.

namespace detail {

char* format_decimal_padded(char* out, std::uint32_t value, unsigned width);

inline constexpr std::uint32_t short_limit = 100'000;

// The digits of a value below short_limit.
inline unsigned short_digits(std::uint32_t value) {
  return 1 + unsigned{value >= 10} + unsigned{value >= 100} + unsigned{value >= 1'000} +
         unsigned{value >= 10'000};
}

inline constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Two digits as a number whose lower byte is the first digit.
inline std::uint64_t digit_pair(std::uint32_t value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint16_t pair;
    std::memcpy(&pair, &digit_pairs[2 * value], 2);
    return pair;
  } else {
    return static_cast<std::uint8_t>(digit_pairs[2 * value]) |
           static_cast<std::uint64_t>(static_cast<std::uint8_t>(digit_pairs[2 * value + 1])) << 8;
  }
}

// The five digits of a value below short_limit, leading zeros included, as
// a number whose lowest byte is the first digit. Division by constants as
// multiplications, written out: a compiler that takes this code for cold
// would otherwise emit slow divide instructions.
[[gnu::always_inline]] inline std::uint64_t five_digits(std::uint32_t value) {
  const std::uint64_t scaled = std::uint64_t{value} * std::uint64_t{3518437209};
  const auto ten_thousands = static_cast<std::uint32_t>(scaled >> 45);
  const std::uint32_t rest = value - ten_thousands * 10'000;
  const std::uint32_t hundreds = (rest * 5243) >> 19;  // exact below 43699
  return (ten_thousands + '0') | digit_pair(hundreds) << 8 | digit_pair(rest - hundreds * 100) << 24;
}

[[gnu::always_inline]] inline void store_columns(char* out, std::uint64_t columns) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &columns, sizeof columns);
  } else {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(columns >> (8 * i));
  }
}

// A value below short_limit right-aligned in `width` columns, `width` at
// least its number of digits and at most 5. Free of branches, because the
// lengths of the numbers in a file can be as random as the numbers are.
// Writes 8 bytes at `out`; those past the width are scratch.
[[gnu::always_inline]] inline void write_columns(char* out, std::uint32_t value, unsigned width) {
  std::uint64_t columns = five_digits(value);
  // The leading zeros are the lowest bytes whose digit is 0; the last
  // column always keeps its digit.
  const std::uint64_t digit_values = (columns ^ 0x3030303030) | (std::uint64_t{1} << 32);
  const unsigned blank_bits = static_cast<unsigned>(std::countr_zero(digit_values)) & ~7u;
  const std::uint64_t blank_bytes = (std::uint64_t{1} << blank_bits) - 1;
  columns = (columns & ~blank_bytes) | (0x2020202020202020 & blank_bytes);
  store_columns(out, columns >> (8 * (5 - width)));
}

// A value below short_limit in exactly its `digits` digits: the leading
// zeros are shifted out. Writes 8 bytes at `out`, as above.
[[gnu::always_inline]] inline void write_digits_exactly(char* out, std::uint32_t value,
                                                        unsigned digits) {
  store_columns(out, five_digits(value) >> (8 * (5 - digits)));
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

// Each byte's three columns of decimal, in four bytes for copying whole.
inline constexpr auto decimal_byte_columns = [] {
  struct table {
    char columns[256 * 4];
  } result{};
  for (unsigned value = 0; value < 256; ++value) {
    char* columns = &result.columns[4 * value];
    columns[0] = value < 100 ? ' ' : static_cast<char>('0' + value / 100);
    columns[1] = value < 10 ? ' ' : static_cast<char>('0' + value / 10 % 10);
    columns[2] = static_cast<char>('0' + value % 10);
  }
  return result;
}();

}  // namespace detail

[[gnu::always_inline]] inline char* format_decimal(char* out, std::uint32_t value) {
  if (value < detail::short_limit) {
    const unsigned digits = detail::short_digits(value);
    detail::write_digits_exactly(out, value, digits);
    return out + digits;
  }
  return detail::format_decimal_padded(out, value, 0);
}

[[gnu::always_inline]] inline char* format_decimal(char* out, std::uint32_t value, unsigned width) {
  if (value < detail::short_limit && width <= 5) {
    const unsigned digits = detail::short_digits(value);
    const unsigned columns = width > digits ? width : digits;
    detail::write_columns(out, value, columns);
    return out + columns;
  }
  return detail::format_decimal_padded(out, value, width);
}

namespace detail {

inline constexpr std::uint64_t powers_of_ten[] = {1,       10,        100,        1'000,      10'000,
                                                  100'000, 1'000'000, 10'000'000, 100'000'000};

// Significant digits of the general notation's default precision.
inline constexpr unsigned significant_digits = 6;
inline constexpr unsigned most_places = significant_digits + 2;  // for 1/256 and 2/256

// How many decimal places the general notation keeps for a coordinate
// below 1: six significant digits counted from the first digit of the
// fraction (1/256 is about 0.0039, 26/256 just above 0.1). With a whole
// part, they are counted from its first digit.
inline unsigned places_below_one(std::uint32_t in_256ths) {
  return in_256ths >= 26  ? significant_digits
         : in_256ths >= 3 ? significant_digits + 1
                          : most_places;
}

// The text that a fraction byte adds after the whole part when `places`
// decimal places are kept: the point and the digits without trailing zeros,
// or nothing. Keeping 1 or more places multiplies the whole part by an even
// power of ten, so rounding the fraction to the even neighbour never depends
// on the whole part, and the text depends on the fraction byte alone.
struct fraction_text {
  char text[14];  // copied in one piece with what follows; `length` of it is the text
  std::uint8_t length;
  bool carries;  // rounds up to the next whole number
};

constexpr fraction_text make_fraction_text(std::uint32_t fraction, unsigned places) {
  fraction_text result{};
  const std::uint64_t scaled = fraction * powers_of_ten[places];
  std::uint64_t rounded = scaled >> 8;
  const std::uint64_t rest = scaled & 255;
  if (rest > 128 || (rest == 128 && rounded % 2 == 1)) ++rounded;
  if (rounded == powers_of_ten[places]) {  // 9999.996 rounds to 10000
    result.carries = true;
    return result;
  }
  unsigned digits = places;
  while (rounded != 0 && rounded % 10 == 0) {
    rounded /= 10;
    --digits;
  }
  if (rounded == 0) return result;
  result.text[0] = '.';
  for (unsigned i = digits; i != 0; --i) {
    result.text[i] = static_cast<char>('0' + rounded % 10);
    rounded /= 10;
  }
  result.length = static_cast<std::uint8_t>(digits + 1);
  return result;
}

struct fraction_table {
  fraction_text entries[most_places + 1][256];
};

constexpr fraction_table make_fraction_table() {
  fraction_table table{};
  for (unsigned places = 1; places <= most_places; ++places) {
    for (std::uint32_t fraction = 0; fraction < 256; ++fraction) {
      table.entries[places][fraction] = make_fraction_text(fraction, places);
    }
  }
  return table;
}

inline constexpr fraction_table fraction_texts = make_fraction_table();
static_assert(sizeof(fraction_text) == 16);

}  // namespace detail

namespace detail {

// The text of each whole part below 10,000, the range that designs mostly
// use: its digits and their number, looked up instead of computed.
struct whole_text {
  char digits[4];
  std::uint32_t length;
};

inline constexpr std::uint32_t table_wholes = 10'000;

inline constexpr auto whole_texts = [] {
  struct table {
    whole_text entries[table_wholes];
  } result{};
  for (std::uint32_t whole = 0; whole < table_wholes; ++whole) {
    whole_text& entry = result.entries[whole];
    entry.length = whole >= 1'000 ? 4 : whole >= 100 ? 3 : whole >= 10 ? 2 : 1;
    std::uint32_t rest = whole;
    for (std::uint32_t i = entry.length; i != 0; --i) {
      entry.digits[i - 1] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    }
  }
  return result;
}();

}  // namespace detail

// What follows runs for every coordinate: inline, and the fraction's text
// copied as one 16-byte block.
[[gnu::always_inline]] inline char* format_coordinate(char* out, std::uint32_t in_256ths) {
  using namespace detail;
  std::uint32_t whole = in_256ths >> 8;  // at most 65535, 65536 after a carry
  const bool in_table = whole < table_wholes;
  const whole_text& text = whole_texts.entries[in_table ? whole : 0];
  unsigned digits = in_table ? text.length : short_digits(whole);
  const unsigned places = whole != 0 ? significant_digits - digits : places_below_one(in_256ths);
  const fraction_text& fraction = fraction_texts.entries[places][in_256ths & 255];
  if (in_table && !fraction.carries) [[likely]] {
    std::memcpy(out, text.digits, sizeof text.digits);
  } else {
    if (fraction.carries) digits = short_digits(++whole);
    write_digits_exactly(out, whole, digits);
  }
  std::memcpy(out + digits, &fraction, sizeof fraction);
  return out + digits + fraction.length;
}

// As format_coordinate, for the picture's points: eight places hold every
// fraction exactly, so its text is the table's for eight places, which
// never rounds.
[[gnu::always_inline]] inline char* format_exact_coordinate(char* out, std::uint32_t in_256ths) {
  using namespace detail;
  const std::uint32_t whole = in_256ths >> 8;  // at most 65535
  unsigned digits;
  if (whole < table_wholes) [[likely]] {
    const whole_text& text = whole_texts.entries[whole];
    std::memcpy(out, text.digits, sizeof text.digits);
    digits = text.length;
  } else {
    digits = short_digits(whole);
    write_digits_exactly(out, whole, digits);
  }
  const fraction_text& fraction = fraction_texts.entries[most_places][in_256ths & 255];
  std::memcpy(out + digits, &fraction, sizeof fraction);
  return out + digits + fraction.length;
}

namespace detail {

// The columns of a 16-bit value's hundreds (at most 655), blank where the
// hundreds have no digit, as a number whose lowest byte is the first.
inline constexpr auto hundreds_columns = [] {
  struct table {
    std::uint32_t columns[656];
  } result{};
  for (std::uint32_t hundreds = 0; hundreds < 656; ++hundreds) {
    const std::uint32_t first = hundreds < 100 ? ' ' : '0' + hundreds / 100;
    const std::uint32_t second = hundreds < 10 ? ' ' : '0' + hundreds / 10 % 10;
    const std::uint32_t third = hundreds < 1 ? ' ' : '0' + hundreds % 10;
    result.columns[hundreds] = first | second << 8 | third << 16;
  }
  return result;
}();

// The last two columns of a number, as above: with its leading zero after
// hundreds ("05"), then blank in its place when there are none (" 5").
inline constexpr auto last_two_columns = [] {
  struct table {
    std::uint16_t columns[200];
  } result{};
  for (std::uint32_t value = 0; value < 100; ++value) {
    const std::uint32_t tens = '0' + value / 10, ones = '0' + value % 10;
    result.columns[value] = static_cast<std::uint16_t>(tens | ones << 8);
    result.columns[100 + value] = static_cast<std::uint16_t>((value < 10 ? ' ' : tens) | ones << 8);
  }
  return result;
}();

// value / 100 for every 16-bit value, as one multiplication.
[[gnu::always_inline]] constexpr std::uint32_t hundreds_of(std::uint16_t value) {
  return static_cast<std::uint32_t>((std::uint64_t{value} * 83'887) >> 23);
}

// The five columns of a 16-bit value, blank-padded, as a number whose
// lowest byte is the first: two lookups where the digits of any width
// take some thirty operations.
[[gnu::always_inline]] inline std::uint64_t five_columns(std::uint16_t value) {
  const std::uint32_t hundreds = hundreds_of(value);
  const std::uint32_t rest = value - hundreds * 100;
  return hundreds_columns.columns[hundreds] |
         std::uint64_t{last_two_columns.columns[rest + 100 * unsigned{hundreds == 0}]} << 24;
}

}  // namespace detail

// The dump of a strange record holds two of these, and a file can hold
// millions of such records: one store.
[[gnu::always_inline]] inline char* format_five_columns(char* out, std::uint16_t value) {
  detail::store_columns(out, detail::five_columns(value) | 0x2020'2020'0000'0000);
  return out + 5;
}

// The five columns less the blanks that the width and the value's digits
// leave out, in one store: no digit is counted, copied or carried one at a
// time, so nothing is stored narrow and read back wide.
[[gnu::always_inline]] inline char* format_decimal16(char* out, std::uint16_t value,
                                                     unsigned width) {
  const unsigned digits = detail::short_digits(value);
  const unsigned shown = digits > width ? digits : width;
  detail::store_columns(out, detail::five_columns(value) >> (8 * (5 - shown)));
  return out + shown;
}

inline char* format_hex_byte(char* out, std::uint8_t value) {
  std::memcpy(out, &detail::hex_columns.columns[std::size_t{2} * value], 2);
  return out + 2;
}

inline char* format_decimal_byte(char* out, std::uint8_t value) {
  std::memcpy(out, &detail::decimal_byte_columns.columns[std::size_t{4} * value], 4);
  return out + 3;
}

}  // namespace stichel
