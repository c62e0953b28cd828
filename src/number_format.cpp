#include "number_format.h"

#include <cstring>
#include <iterator>

namespace stichel {
namespace {

constexpr std::uint64_t powers_of_ten[] = {1,
                                           10,
                                           100,
                                           1'000,
                                           10'000,
                                           100'000,
                                           1'000'000,
                                           10'000'000,
                                           100'000'000,
                                           1'000'000'000,
                                           10'000'000'000,
                                           100'000'000'000,
                                           1'000'000'000'000,
                                           10'000'000'000'000};

unsigned decimal_digits(std::uint64_t value) {
  unsigned digits = 1;
  while (digits < std::size(powers_of_ten) && value >= powers_of_ten[digits]) ++digits;
  return digits;
}

// Writes exactly `digits` digits of `value`, leading zeros included.
void write_digits(char* out, std::uint64_t value, unsigned digits) {
  while (digits != 0) {
    out[--digits] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// 1/256 is 390625 / 10^8, so a coordinate is an exact decimal with at most
// eight places: in_256ths * 390625 counts units of 10^-8.
constexpr std::uint64_t units_per_256th = 390'625;
constexpr unsigned fraction_places = 8;
constexpr unsigned significant_digits = 6;

}  // namespace

char* format_decimal(char* out, std::uint32_t value) {
  const unsigned digits = decimal_digits(value);
  write_digits(out, value, digits);
  return out + digits;
}

char* format_decimal(char* out, std::uint32_t value, unsigned width) {
  const unsigned digits = decimal_digits(value);
  if (digits < width) {
    std::memset(out, ' ', width - digits);
    out += width - digits;
  }
  write_digits(out, value, digits);
  return out + digits;
}

char* format_hex_byte(char* out, std::uint8_t value) {
  static constexpr char hex_digits[] = "0123456789abcdef";
  out[0] = value < 16 ? ' ' : hex_digits[value >> 4];
  out[1] = hex_digits[value & 15];
  return out + 2;
}

char* format_coordinate(char* out, std::uint32_t in_256ths) {
  std::uint64_t units = std::uint64_t{in_256ths} * units_per_256th;
  const unsigned digits = decimal_digits(units);
  if (digits > significant_digits) {
    const std::uint64_t scale = powers_of_ten[digits - significant_digits];
    std::uint64_t kept = units / scale;
    const std::uint64_t dropped = units % scale;
    if (dropped > scale / 2 || (dropped == scale / 2 && kept % 2 == 1)) ++kept;
    units = kept * scale;  // a carry to 10^6 just adds a digit in front
  }
  const std::uint64_t one = powers_of_ten[fraction_places];
  out = format_decimal(out, static_cast<std::uint32_t>(units / one));
  std::uint64_t fraction = units % one;
  if (fraction == 0) return out;
  unsigned places = fraction_places;
  while (fraction % 10 == 0) {
    fraction /= 10;
    --places;
  }
  *out++ = '.';
  write_digits(out, fraction, places);
  return out + places;
}

}  // namespace stichel
