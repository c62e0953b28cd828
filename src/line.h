// One line of the listing, formatted in place in the output's buffer.
//
// The line's position lives in a local object for the length of the line,
// so the compiler keeps it in a register instead of reloading the buffer
// position after every byte stored.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "number_format.h"
#include "output.h"

namespace stichel {

class listing_line {
 public:
  // Room for the longest line of the listing with the formatters' scratch;
  // text longer than a line goes through listing_output::put_text.
  static constexpr std::size_t room = 96;

  explicit listing_line(listing_output& out)
      : out_(out), next_(out.reserve(room)), start_(next_) {}
  listing_line(const listing_line&) = delete;
  listing_line& operator=(const listing_line&) = delete;

  listing_line& text(std::string_view text) {
    std::memcpy(next_, text.data(), text.size());
    next_ += text.size();
    return *this;
  }
  // Text of at most short_text_size bytes from a place that has that many
  // readable bytes: copied as one block.
  static constexpr std::size_t short_text_size = 16;
  listing_line& short_text(std::string_view text) {
    assert(text.size() <= short_text_size);
    std::memcpy(next_, text.data(), short_text_size);
    next_ += text.size();
    return *this;
  }
  listing_line& blank_if(bool blank) {
    *next_ = ' ';
    next_ += blank;
    return *this;
  }
  // A value below 10.
  listing_line& digit(std::uint8_t value) {
    *next_++ = static_cast<char>('0' + value);
    return *this;
  }
  listing_line& space() {
    *next_++ = ' ';
    return *this;
  }
  listing_line& decimal(std::uint32_t value) {
    next_ = format_decimal(next_, value);
    return *this;
  }
  listing_line& decimal(std::uint32_t value, unsigned width) {
    next_ = format_decimal(next_, value, width);
    return *this;
  }
  listing_line& decimal_byte(std::uint8_t value) {
    next_ = format_decimal_byte(next_, value);
    return *this;
  }
  listing_line& hex_byte(std::uint8_t value) {
    next_ = format_hex_byte(next_, value);
    return *this;
  }
  listing_line& coordinate(std::uint32_t in_256ths) {
    next_ = format_coordinate(next_, in_256ths);
    return *this;
  }
  listing_line& exact(std::int64_t in_256ths) {
    next_ = format_exact_256ths(next_, in_256ths);
    return *this;
  }
  listing_line& decimal64(std::uint64_t value) {
    next_ = format_decimal64(next_, value);
    return *this;
  }
  listing_line& hex_color(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    next_ = format_hex_color(next_, red, green, blue);
    return *this;
  }

  // Writes the line end.
  void end() {
    assert(next_ + 1 <= start_ + room && "a line outgrew its reserved room");
    out_.finish_line(next_);
  }

  // Ends the piece without a line end: the line goes on with the next piece.
  void keep() {
    assert(next_ <= start_ + room && "a piece outgrew its reserved room");
    out_.keep(next_);
  }

 private:
  listing_output& out_;
  char* next_;
  [[maybe_unused]] char* start_;
};

}  // namespace stichel
