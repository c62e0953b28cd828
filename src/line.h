// One line of the listing, formatted in place in the output's buffer.
//
// The line's position lives in a local object for the length of the line,
// so the compiler keeps it in a register instead of reloading the buffer
// position after every byte stored.
//
// The line can never write past the room it holds: before each piece it
// checks that the most the piece can write fits, in every build. When it
// does not, the line so far is kept in the output and fresh room taken, so
// a line of any length comes out whole; the check is one comparison, as the
// most each piece writes is known.
#pragma once

#include <algorithm>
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
  // The room taken at a time: enough for the usual line of the listing
  // with the formatters' scratch; at most listing_output::minimum_buffer_size.
  static constexpr std::size_t room = 96;
  static_assert(room <= listing_output::minimum_buffer_size);

  explicit listing_line(listing_output& out) : out_(out) { take_room(); }
  listing_line(const listing_line&) = delete;
  listing_line& operator=(const listing_line&) = delete;

  listing_line& text(std::string_view text) {
    if (text.size() > room_left()) [[unlikely]] {
      put_long_text(text);
      return *this;
    }
    std::memcpy(next_, text.data(), text.size());
    next_ += text.size();
    return *this;
  }
  // Text of at most short_text_size bytes from a place that has that many
  // readable bytes: copied as one block.
  static constexpr std::size_t short_text_size = 16;
  listing_line& short_text(std::string_view text) {
    assert(text.size() <= short_text_size);
    make_room(short_text_size);
    std::memcpy(next_, text.data(), short_text_size);
    next_ += std::min(text.size(), short_text_size);
    return *this;
  }
  listing_line& blank_if(bool blank) {
    make_room(1);
    *next_ = ' ';
    next_ += blank;
    return *this;
  }
  // A value below 10.
  listing_line& digit(std::uint8_t value) {
    make_room(1);
    *next_++ = static_cast<char>('0' + value);
    return *this;
  }
  listing_line& space() {
    make_room(1);
    *next_++ = ' ';
    return *this;
  }
  listing_line& decimal(std::uint32_t value) {
    make_room(max_decimal_length);
    next_ = format_decimal(next_, value);
    return *this;
  }
  // Right-aligned in `width` columns.
  template <unsigned width>
  listing_line& decimal(std::uint32_t value) {
    static_assert(width <= room);
    make_room(std::max<std::size_t>(width, max_decimal_length));
    next_ = format_decimal(next_, value, width);
    return *this;
  }
  listing_line& decimal_byte(std::uint8_t value) {
    make_room(decimal_byte_room);
    next_ = format_decimal_byte(next_, value);
    return *this;
  }
  listing_line& hex_byte(std::uint8_t value) {
    make_room(hex_byte_room);
    next_ = format_hex_byte(next_, value);
    return *this;
  }
  listing_line& coordinate(std::uint32_t in_256ths) {
    make_room(coordinate_room);
    next_ = format_coordinate(next_, in_256ths);
    return *this;
  }
  listing_line& exact(std::int64_t in_256ths) {
    make_room(exact_256ths_room);
    next_ = format_exact_256ths(next_, in_256ths);
    return *this;
  }
  listing_line& decimal64(std::uint64_t value) {
    make_room(decimal64_room);
    next_ = format_decimal64(next_, value);
    return *this;
  }
  listing_line& hex_color(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    make_room(hex_color_room);
    next_ = format_hex_color(next_, red, green, blue);
    return *this;
  }

  // Writes the line end.
  void end() {
    make_room(1);
    out_.finish_line(next_);
  }

  // Ends the piece without a line end: the line goes on with the next piece.
  void keep() { out_.keep(next_); }

 private:
  std::size_t room_left() const { return static_cast<std::size_t>(limit_ - next_); }

  void take_room() {
    next_ = out_.reserve(room);
    limit_ = next_ + room;
  }

  void make_room(std::size_t most) {
    if (most > room_left()) [[unlikely]] keep_and_take_room();
  }

  // Out of the way of the formatting, which seldom needs it.
  [[gnu::noinline]] void keep_and_take_room() {
    out_.keep(next_);
    take_room();
  }
  [[gnu::noinline]] void put_long_text(std::string_view text) {
    out_.keep(next_);
    out_.put_text(text);
    take_room();
  }

  listing_output& out_;
  char* next_;
  char* limit_;
};

}  // namespace stichel
