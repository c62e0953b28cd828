// The listing's one buffered writer.
//
// Lines are formatted straight into a large buffer (line.h) that goes out in
// whole blocks. On a terminal every line end delivers what has been written, so
// listing and messages appear in the order they were written. A failed write
// is never ignored: once output is lost, the listing is ended with
// "write listing: reason".
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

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
  // The buffer holds at least minimum_buffer_size bytes. The default is a
  // pipe's usual capacity: a block of that size goes into an emptied pipe
  // at once, so the next block is formatted while the reader takes this one.
  static constexpr std::size_t default_buffer_size = 64 * 1024;
  static constexpr std::size_t minimum_buffer_size = 256;

  listing_output(byte_sink& sink, delivery mode, std::size_t buffer_size = default_buffer_size);

  // Room for `size` bytes (at most minimum_buffer_size) at the returned
  // position, for one line.
  char* reserve(std::size_t size) {
    if (room() < size) deliver();
    return next_;
  }

  // Ends the line reserved and written up to `end` with a line end.
  void finish_line(char* end) {
    *end++ = '\n';
    next_ = end;
    if (mode_ == delivery::every_line) deliver();
  }

  // Free text of any length that may hold line ends of its own; on a
  // terminal each of them delivers like the listing's own.
  void put_text(std::string_view text);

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

  byte_sink& sink_;
  delivery mode_;
  std::unique_ptr<char[]> buffer_;
  char* next_;
  char* limit_;
  int error_number_ = 0;
  bool failure_reported_ = false;
};

}  // namespace stichel
