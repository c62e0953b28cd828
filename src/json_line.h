// One line of the JSON dump, formatted in place in the output's buffer, as
// listing_line does for the listing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "json_text.h"
#include "number_format.h"
#include "output.h"

namespace stichel {

namespace detail {

// The exact decimal fraction of each fraction byte: a point and at most 8
// digits without trailing zeros, or nothing; 1/256 is 0.00390625.
struct exact_fraction {
  char text[15];  // copied whole; the first `length` bytes are the text
  std::uint8_t length;
};

inline constexpr auto exact_fractions = [] {
  struct table {
    exact_fraction entries[256];
  } result{};
  for (std::uint32_t fraction = 1; fraction < 256; ++fraction) {
    std::uint32_t digits = fraction * 390625;  // the eight places
    unsigned places = 8;
    while (digits % 10 == 0) {
      digits /= 10;
      --places;
    }
    exact_fraction& entry = result.entries[fraction];
    entry.text[0] = '.';
    for (unsigned i = places; i != 0; --i) {
      entry.text[i] = static_cast<char>('0' + digits % 10);
      digits /= 10;
    }
    entry.length = static_cast<std::uint8_t>(places + 1);
  }
  return result;
}();

}  // namespace detail

class json_line {
 public:
  // Room for the longest line of the dump other than text and bytes of any
  // length, with the formatters' scratch.
  static constexpr std::size_t room = 128;

  explicit json_line(listing_output& out) : out_(out), next_(out.reserve(room)) {}
  json_line(const json_line&) = delete;
  json_line& operator=(const json_line&) = delete;

  json_line& text(std::string_view text) {
    std::memcpy(next_, text.data(), text.size());
    next_ += text.size();
    return *this;
  }
  json_line& decimal(std::uint32_t value) {
    next_ = format_decimal(next_, value);
    return *this;
  }
  // The exact value of a coordinate in units of 1/256 (below 2^24), in its
  // shortest decimal form: 100, 10.33203125, 65535.99609375.
  json_line& coordinate(std::uint32_t in_256ths) {
    next_ = format_decimal(next_, in_256ths >> 8);
    const detail::exact_fraction& fraction = detail::exact_fractions.entries[in_256ths & 255];
    std::memcpy(next_, &fraction, sizeof fraction);
    next_ += fraction.length;
    return *this;
  }
  // Bytes as a quoted string of hexadecimal digits; at most 24 bytes.
  json_line& hex_string(std::span<const std::uint8_t> bytes) {
    *next_++ = '"';
    next_ = format_hex_bytes(next_, bytes);
    *next_++ = '"';
    return *this;
  }
  json_line& hex_color(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    next_ = format_hex_color(next_, red, green, blue);
    return *this;
  }

  void end() { out_.finish_line(next_); }
  void keep() { out_.keep(next_); }

 private:
  listing_output& out_;
  char* next_;
};

}  // namespace stichel
