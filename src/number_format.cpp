#include "number_format.h"

#include <cstring>
#include <iterator>

namespace stichel {
namespace {

constexpr std::uint64_t powers_of_ten[] = {1,       10,        100,        1'000,      10'000,
                                           100'000, 1'000'000, 10'000'000, 100'000'000};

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

// Significant digits of the general notation's default precision.
constexpr unsigned significant_digits = 6;
constexpr unsigned most_places = significant_digits + 2;  // for 1/256 and 2/256

// How many decimal places the general notation keeps for a coordinate
// below 1: six significant digits counted from the first digit of the
// fraction (1/256 is about 0.0039, 26/256 just above 0.1). With a whole
// part, they are counted from its first digit.
unsigned places_below_one(std::uint32_t in_256ths) {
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
  char text[14];  // room to copy in one piece; `length` of it is the text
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

constexpr fraction_table fraction_texts = make_fraction_table();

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

char* format_coordinate(char* out, std::uint32_t in_256ths) {
  std::uint32_t whole = in_256ths >> 8;  // at most 65535, 65536 after a carry
  unsigned digits = detail::short_digits(whole);
  const unsigned places = whole != 0 ? significant_digits - digits : places_below_one(in_256ths);
  const fraction_text& fraction = fraction_texts.entries[places][in_256ths & 255];
  if (fraction.carries) [[unlikely]] {
    digits = detail::short_digits(++whole);
  }
  detail::write_digits_exactly(out, whole, digits);
  std::memcpy(out + digits, fraction.text, sizeof fraction.text);
  return out + digits + fraction.length;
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

char* format_hex_color(char* out, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  constexpr char hex_digits[] = "0123456789abcdef";
  *out++ = '#';
  for (const std::uint8_t value : {red, green, blue}) {
    *out++ = hex_digits[value >> 4];
    *out++ = hex_digits[value & 15];
  }
  return out;
}

}  // namespace stichel
