// The open design file: a buffered, strictly forward reader of its bytes.
//
// Reads come in large blocks whatever the size of the records, and a record
// is handed out as a view into the buffer, so a record is never copied. The
// buffer is the caller's, so the reader itself takes no memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "format/byte_source.h"
#include "format/records.h"

namespace stichel {

class design_file {
 public:
  // The buffer holds at least minimum_read_buffer_size bytes.
  static constexpr std::size_t minimum_read_buffer_size = 64;
  // What the tools give it: large reads cost fewer system calls.
  static constexpr std::size_t default_buffer_size = 128 * 1024;
  static_assert(largest_record_size <= minimum_read_buffer_size);

  // `path` is the path as the user gave it, for messages; it must outlive
  // the reader.
  design_file(byte_source& source, std::string_view path, std::span<std::uint8_t> buffer);

  std::string_view path() const { return path_; }

  // The next `size` bytes of the file, valid until the next read. When the
  // file ends first or the read fails, reports "context: reason" and does not
  // return.
  template <std::size_t size>
  std::span<const std::uint8_t, size> read_record(std::string_view context) {
    static_assert(size <= largest_record_size);
    if (end_ - begin_ < size) fill(size, context);
    const std::uint8_t* record = buffer_.data() + begin_;
    begin_ += size;
    position_ += size;
    return std::span<const std::uint8_t, size>(record, size);
  }

  // The whole records of `size` bytes that the buffer holds, at least one,
  // without taking them; take() then says how many bytes were used. Reads
  // and reports as read_record does when the buffer holds no whole record.
  // For a run of many records, which the caller goes through with a
  // position of its own instead of the reader's.
  template <std::size_t size>
  std::span<const std::uint8_t> buffered_records(std::string_view context) {
    static_assert(size <= largest_record_size);
    if (end_ - begin_ < size) fill(size, context);
    return {buffer_.data() + begin_, (end_ - begin_) / size * size};
  }
  void take(std::size_t count) {
    begin_ += count;
    position_ += count;
  }

  // Hands `record` each next record of `size` bytes for as long as `more()`
  // is true, reading and reporting as read_record does. The records the
  // buffer holds are gone through as one run, with a position of the loop's
  // own, kept in a register, and the reader is told once per run.
  template <std::size_t size, class More, class Record>
  void read_records(std::string_view context, More more, Record record) {
    while (more()) {
      const std::span<const std::uint8_t> run = buffered_records<size>(context);
      const std::uint8_t* next = run.data();
      const std::uint8_t* const run_end = next + run.size();
      for (; next != run_end && more(); next += size) {
        record(std::span<const std::uint8_t, size>(next, size));
      }
      take(static_cast<std::size_t>(next - run.data()));
    }
  }

  // The bytes that can be had with at most one read, valid until the next
  // read; empty at the end of the file and after a failed read, which
  // read_failed() then tells.
  std::span<const std::uint8_t> read_piece();

  bool read_failed() const { return error_number_ != 0; }

  // Reports the failed read, or the early end of the file, under `context`.
  [[noreturn]] void report_short_read(std::string_view context) const;

  // How many bytes of the file have been handed out.
  std::uint64_t position() const { return position_; }

  // The bytes from the position to the end of a regular file, as its size
  // tells; none for a pipe, which has no size, and none where the size does
  // not reach past the position: files such as those under /proc report a
  // size of 0 whatever they hold, so their bytes must be counted.
  std::optional<std::uint64_t> bytes_left() const;

 private:
  void fill(std::size_t size, std::string_view context);
  // One read from the source into the free end of the buffer; false once the
  // source has ended or failed.
  bool read_more();

  byte_source& source_;
  std::string_view path_;
  std::span<std::uint8_t> buffer_;
  std::size_t begin_ = 0;  // first unread byte
  std::size_t end_ = 0;    // one past the last byte read from the source
  std::uint64_t position_ = 0;
  bool at_end_ = false;
  int error_number_ = 0;
};

}  // namespace stichel
