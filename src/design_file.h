// The open design file: a buffered, strictly forward reader of its bytes.
//
// Reads come in large blocks whatever the size of the records, and a record
// is handed out as a view into the buffer, so a record is never copied and
// memory stays the same for any size of file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "byte_source.h"

namespace stichel {

class design_file {
 public:
  design_file(byte_source& source, std::string path);

  // The path as the user gave it, for messages.
  const std::string& path() const { return path_; }

  // The next `size` bytes of the file, valid until the next read. When the
  // file ends first or the read fails, reports "context: reason" and does not
  // return.
  template <std::size_t size>
  std::span<const std::uint8_t, size> read_record(std::string_view context) {
    static_assert(size <= minimum_buffer_size);
    if (end_ - begin_ < size) fill(size, context);
    const std::uint8_t* record = buffer_.get() + begin_;
    begin_ += size;
    return std::span<const std::uint8_t, size>(record, size);
  }

  // The bytes that can be had with at most one read, valid until the next
  // read; empty only at the end of the file. A failed read is reported
  // under `context` and does not return.
  std::span<const std::uint8_t> read_available(std::string_view context);

  static constexpr std::size_t minimum_buffer_size = 64;

 private:
  void fill(std::size_t size, std::string_view context);
  // One read from the source into the free end of the buffer; false once the
  // source has ended or failed.
  bool read_more();
  [[noreturn]] void report_short_read(std::string_view context) const;

  byte_source& source_;
  std::string path_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t capacity_;
  std::size_t begin_ = 0;  // first unread byte
  std::size_t end_ = 0;    // one past the last byte read from the source
  bool at_end_ = false;
  int error_number_ = 0;
};

}  // namespace stichel
