/*
 * Keeps the unread bytes of the file between begin_ and end_ of one fixed buffer. Both fill() and
 * read_available() make room first and then call read_more(), which alone reads from the source.
 * The end or a failure of the source is remembered, so it is not asked again.
 */
#include "design_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "failure.h"

namespace stichel {
namespace {

constexpr std::size_t read_buffer_size = 128 * 1024;

}  // namespace

design_file::design_file(byte_source& source, std::string path)
    : source_(source),
      path_(std::move(path)),
      buffer_(new std::uint8_t[read_buffer_size]),
      capacity_(read_buffer_size) {}

void design_file::fill(std::size_t size, std::string_view context) {
  // Moves the unread bytes to the front: with 5 left of a 9-byte record, end_ becomes 5. Without
  // it a full buffer would offer the source no room, and a count of 0 would pass for the end.
  if (begin_ != 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  while (end_ < size) {
    if (!read_more()) report_short_read(context);
  }
}

std::span<const std::uint8_t> design_file::read_available(std::string_view context) {
  if (begin_ == end_) {
    begin_ = end_ = 0;
    if (!read_more()) {
      if (error_number_ != 0) report_short_read(context);
      return {};
    }
  }
  const std::span<const std::uint8_t> bytes(buffer_.get() + begin_, end_ - begin_);
  begin_ = end_;
  return bytes;
}

bool design_file::read_more() {
  while (!at_end_ && error_number_ == 0) {
    const std::ptrdiff_t count =
        source_.read_some(std::span<std::uint8_t>(buffer_.get() + end_, capacity_ - end_));
    if (count > 0) {
      end_ += static_cast<std::size_t>(count);
      return true;
    }
    if (count == 0) {
      at_end_ = true;
    } else {
      // An errno of 0 would keep the loop running on a failed source, so EIO takes its place.
      error_number_ = errno != 0 ? errno : EIO;
    }
  }
  return false;
}

void design_file::report_short_read(std::string_view context) const {
  // A file that merely ends early sets no system error; saying "Success"
  // would report a failure as success.
  fail(context, error_number_ != 0 ? error_text(error_number_) : "unexpected end of file");
}

}  // namespace stichel
