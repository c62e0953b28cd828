// The tools' one buffered writer.
//
// Lines are formatted straight into a large buffer (line.h) that goes out in
// whole blocks. On a terminal every line end delivers what has been written,
// so output and messages appear in the order they were written. A failed
// write is never ignored: once output is lost, the run is ended with
// "write listing: reason" (or the context the writer was given).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <span>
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
  using write_function = ssize_t (*)(int fd, const void* bytes, std::size_t count);

  explicit fd_sink(int fd, write_function write = default_write) : fd_(fd), write_(write) {}
  // A write that takes nothing fails with EIO: trying again would spin.
  bool write_all(std::string_view bytes) override;

 private:
  static ssize_t default_write(int fd, const void* bytes, std::size_t count);

  int fd_;
  write_function write_;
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
  // The default is a pipe's usual capacity: a block of that size goes into
  // an emptied pipe at once, so the next block is formatted while the
  // reader takes this one.
  static constexpr std::size_t default_buffer_size = 64 * 1024;
  // The least buffer it takes: more than the room a line takes at a time
  // (line.h), with scratch.
  static constexpr std::size_t minimum_buffer_size = 256;
  // Text at least this long goes out from where it is, not copied into the
  // buffer. It is still written, so the output holds a copy of the bytes as
  // they were when written, whatever later happens to where they came from.
  static constexpr std::size_t direct_text_size = 16 * 1024;
  // Once this much has gone out, blocks fill the whole buffer (256 KiB in
  // the tools): a large output then takes fewer, longer writes, while a
  // small one still goes out in one block as soon as a reader can take it.
  static constexpr std::size_t large_output_size = 8 * 1024 * 1024;

  // `buffer` holds at least minimum_buffer_size bytes, of which blocks of
  // default_buffer_size are used until the output is large; `failure_context`
  // names the output in the report of its loss.
  listing_output(byte_sink& sink, delivery mode, std::span<char> buffer,
                 std::string_view failure_context = "write listing");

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

  // Keeps what was written up to `end` as part of a line still going on.
  void keep(char* end) { next_ = end; }

  // Free text of any length that may hold line ends of its own. On a
  // terminal it is delivered at once, as all of it has been written.
  void put_text(std::string_view text);

  // Delivers what is held; a failure ends the run with its report.
  void deliver();

  // Delivers what is held and tells whether everything written so far has
  // reached the sink. For the end of a run, where the caller reports.
  bool flush();

  // The error that lost output, or 0.
  int error_number() const { return error_number_; }

  // Whether the loss of output has already been reported.
  bool failure_reported() const { return failure_reported_; }

  std::string_view failure_context() const { return failure_context_; }

 private:
  std::size_t room() const { return static_cast<std::size_t>(limit_ - next_); }
  void write_through(std::string_view bytes);
  // Text that goes out from where it is rather than through the buffer.
  void write_directly(std::string_view text);

  byte_sink& sink_;
  delivery mode_;
  char* buffer_;
  char* next_;
  char* limit_;
  char* buffer_end_;
  std::size_t delivered_ = 0;
  std::string_view failure_context_;
  int error_number_ = 0;
  bool failure_reported_ = false;
};

}  // namespace stichel
