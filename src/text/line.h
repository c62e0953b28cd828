// One line of the listing, formatted in place in the output's buffer.
//
// The line's position lives in a local object for the length of the line,
// so the compiler keeps it in a register instead of reloading the buffer
// position after every byte stored.
//
// A line can never write past the room it holds, in any build. A
// listing_line checks before each piece that the most the piece can write
// fits; when it does not, the line so far is kept in the output and fresh
// room taken, so a line of any length comes out whole. A sized_line, for
// the lines written once per record, has its pieces' most sizes summed
// when it is compiled: a line that could outgrow its room does not compile,
// and no piece is checked while it runs.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "text/number_format.h"
#include "text/output.h"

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
      next_ = put_long_text(out_, next_, text);
      limit_ = next_ + room;
      return *this;
    }
    std::memcpy(next_, text.data(), text.size());
    next_ += text.size();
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
  listing_line& exact_coordinate(std::uint32_t in_256ths) {
    make_room(coordinate_room);
    next_ = format_exact_coordinate(next_, in_256ths);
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
  // Bytes as a quoted string of lower-case hexadecimal digits; a record's
  // or a field's bytes, which fit a line's room.
  listing_line& quoted_hex(std::span<const std::uint8_t> bytes) {
    assert(2 * bytes.size() + 2 <= room);
    make_room(2 * bytes.size() + 2);
    *next_++ = '"';
    next_ = format_hex_bytes(next_, bytes);
    *next_++ = '"';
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
    if (most > room_left()) [[unlikely]] {
      next_ = keep_and_reserve(out_, next_);
      limit_ = next_ + room;
    }
  }

  // Out of the way of the formatting, which seldom needs them, and given
  // the position rather than the line, so that the line's position stays
  // in a register. Each keeps the line so far and returns fresh room.
  [[gnu::noinline]] static char* keep_and_reserve(listing_output& out, char* next) {
    out.keep(next);
    return out.reserve(room);
  }
  [[gnu::noinline]] static char* put_long_text(listing_output& out, char* next,
                                               std::string_view text) {
    out.keep(next);
    out.put_text(text);
    return out.reserve(room);
  }

  listing_output& out_;
  char* next_;
  char* limit_;
};

// A line of pieces whose most sizes are known when it is compiled; `used`
// is the most the pieces so far can have written. Each piece returns the
// line that follows it, so the pieces are chained in one expression:
//   sized_line(out).text("color ").decimal(number).end();
template <std::size_t used = 0>
class sized_line {
 public:
  static constexpr std::size_t room = listing_line::room;

  explicit sized_line(listing_output& out)
    requires(used == 0)
      : out_(out), next_(out.reserve(room)) {}

  template <std::size_t size>
  auto text(const char (&literal)[size]) {
    std::memcpy(next_, literal, size - 1);
    return after<size - 1>(next_ + size - 1);
  }
  // A value below 10.
  auto digit(std::uint8_t value) {
    *next_ = static_cast<char>('0' + value);
    return after<1>(next_ + 1);
  }
  auto space() {
    *next_ = ' ';
    return after<1>(next_ + 1);
  }
  auto decimal(std::uint32_t value) {
    return after<max_decimal_length>(format_decimal(next_, value));
  }
  // Right-aligned in `width` columns.
  template <unsigned width>
  auto decimal(std::uint32_t value) {
    return after<std::max<std::size_t>(width, max_decimal_length)>(
        format_decimal(next_, value, width));
  }
  auto decimal_byte(std::uint8_t value) {
    return after<decimal_byte_room>(format_decimal_byte(next_, value));
  }
  // A 16-bit value right-aligned in `width` columns (at most 5), or in its
  // digits where it has more.
  template <unsigned width>
  auto decimal16(std::uint16_t value) {
    static_assert(width <= 5);
    return after<decimal16_room>(format_decimal16(next_, value, width));
  }
  auto hex_byte(std::uint8_t value) { return after<hex_byte_room>(format_hex_byte(next_, value)); }
  auto coordinate(std::uint32_t in_256ths) {
    return after<coordinate_room>(format_coordinate(next_, in_256ths));
  }

  // Writes the line end.
  void end() {
    static_assert(used + 1 <= room, "a line outgrew its room");
    out_.finish_line(next_);
  }

 private:
  template <std::size_t>
  friend class sized_line;

  sized_line(listing_output& out, char* next) : out_(out), next_(next) {}

  template <std::size_t most>
  sized_line<used + most> after(char* next) {
    static_assert(used + most <= room, "a line outgrew its room");
    return {out_, next};
  }

  listing_output& out_;
  char* next_;
};

}  // namespace stichel
