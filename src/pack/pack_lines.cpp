#include "pack/pack_lines.h"

#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace stichel::pack {

bool coordinate_from_token(double value, std::string_view token, std::uint32_t& in_256ths) {
  std::string text;
  if (token.size() > longest_read_by_simdjson) {
    text.assign(token);
    value = std::strtod(text.c_str(), nullptr);
  }
  const double scaled = value * 256;
  if (scaled - std::floor(scaled) == 0.5) {
    // A number that lies on a half only as a double is just above or below
    // it: strtod, rounding up and then down, tells which, exactly.
    text.assign(token);
    const int rounding = std::fegetround();
    std::fesetround(FE_UPWARD);
    const double above = std::strtod(text.c_str(), nullptr);
    std::fesetround(FE_DOWNWARD);
    const double below = std::strtod(text.c_str(), nullptr);
    std::fesetround(rounding);
    if (above != below) value = above > value ? above : below;
  }
  return coordinate_in_256ths(value, in_256ths);
}

bool decode_hex(std::string_view digits, std::vector<std::uint8_t>& bytes) {
  if (digits.size() % 2 != 0) return false;
  bytes.resize(digits.size() / 2);
  return decode_hex(digits, std::span<std::uint8_t>(bytes));
}

}  // namespace stichel::pack
