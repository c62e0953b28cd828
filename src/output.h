// The listing's one buffered writer.
//
// Lines are formatted straight into a large buffer that goes out in whole
// blocks. On a terminal every line end delivers what has been written, so
// listing and messages appear in the order they were written. A failed write
// is never ignored: once output is lost, the listing is ended with
// "write listing: reason".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "number_format.h"

namespace stichel {

class byte_sink {
 public:
  virtual ~byte_sink() = default;

  // Writes all of `bytes`; false with errno set when that failed.
  virtual bool write_all(std::string_view bytes) = 0;
};

class fd_sink final : public byte_sink {
 public:
  explicit fd_sink(int fd) : fd_(fd) {}
  bool write_all(std::string_view bytes) override;

 private:
  int fd_;
};

class string_sink final : public byte_sink {
 public:
  bool write_all(std::string_view bytes) override {
    text.append(bytes);
    return true;
  }
  std::string text;
};

enum class delivery { buffered, every_line };

class listing_output {
 public:
  // The buffer holds at least minimum_buffer_size bytes.
  listing_output(byte_sink& sink, delivery mode, std::size_t buffer_size = 128 * 1024);

  static constexpr std::size_t minimum_buffer_size = 64;

  // Room for `size` bytes at the returned position; commit() tells where
  // the text written there ends.
  char* reserve(std::size_t size) {
    make_room(size);
    return next_;
  }
  void commit(char* end) { next_ = end; }

  void put(std::string_view text) {
    if (text.size() <= room()) {
      std::memcpy(next_, text.data(), text.size());
      next_ += text.size();
    } else {
      put_long(text);
    }
  }
  // Free text that may hold line ends of its own; on a terminal each of them
  // delivers like the listing's own.
  void put_text(std::string_view text) {
    put(text);
    if (mode_ == delivery::every_line && text.find('\n') != std::string_view::npos) deliver();
  }
  void put_char(char c) {
    make_room(1);
    *next_++ = c;
  }
  void put_decimal(std::uint32_t value) {
    make_room(max_decimal_length);
    next_ = format_decimal(next_, value);
  }
  void put_decimal(std::uint32_t value, unsigned width) {
    make_room(max_decimal_length + width);
    next_ = format_decimal(next_, value, width);
  }
  void put_hex_byte(std::uint8_t value) {
    make_room(2);
    next_ = format_hex_byte(next_, value);
  }
  void put_coordinate(std::uint32_t in_256ths) {
    make_room(coordinate_room);
    next_ = format_coordinate(next_, in_256ths);
  }
  void end_line() {
    put_char('\n');
    if (mode_ == delivery::every_line) deliver();
  }

  // Delivers what is held; a failure ends the listing with its report.
  void deliver();

  // Delivers what is held and tells whether everything written so far has
  // reached the sink. For the end of a run, where the caller reports.
  bool flush();

  // The error that lost output, or 0.
  int error_number() const { return error_number_; }

  // Whether the loss of output has already been reported.
  bool failure_reported() const { return failure_reported_; }

 private:
  std::size_t room() const { return static_cast<std::size_t>(limit_ - next_); }
  void make_room(std::size_t size) {
    if (room() < size) deliver();
  }
  void put_long(std::string_view text);

  byte_sink& sink_;
  delivery mode_;
  std::unique_ptr<char[]> buffer_;
  char* next_;
  char* limit_;
  int error_number_ = 0;
  bool failure_reported_ = false;
};

}  // namespace stichel
