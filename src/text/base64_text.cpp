/*
 * Encodes bytes through a fixed stack buffer that is handed to the output each time it fills, so
 * input of any length needs no allocation, and empty input writes nothing.
 */
#include "text/base64_text.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace stichel {

void put_base64(listing_output& out, std::span<const std::uint8_t> bytes) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Whole groups of three bytes go out in blocks of four characters each.
  constexpr std::size_t groups_per_block = 1024;
  std::array<char, 4 * groups_per_block> text{};
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t length = 0;
    for (std::size_t group = 0; group < groups_per_block && at < bytes.size(); ++group) {
      const std::size_t left = bytes.size() - at;
      // Missing bytes count as zero bits: a lone 0x4D gives 0x4D0000, whose first two sextets are
      // 19 and 16, hence "TQ==".
      const std::uint32_t value = std::uint32_t{bytes[at]} << 16 |
                                  (left > 1 ? std::uint32_t{bytes[at + 1]} << 8 : 0) |
                                  (left > 2 ? std::uint32_t{bytes[at + 2]} : 0);
      // No mask is needed, as the value stays below 2^24.
      text[length] = alphabet[value >> 18];
      text[length + 1] = alphabet[(value >> 12) & 63];
      text[length + 2] = left > 1 ? alphabet[(value >> 6) & 63] : '=';
      text[length + 3] = left > 2 ? alphabet[value & 63] : '=';
      length += 4;
      at += left < 3 ? left : 3;
    }
    // Only the input's last group can be padded, so the blocks join into one valid text.
    out.put_text(std::string_view(text.data(), length));
  }
}

}  // namespace stichel
