/*
 * Reads the file forward through the caller's buffer, with the unread bytes between begin_ and
 * end_. The count in position_ moves when bytes are handed out, not when they are read ahead, so
 * bytes_left() includes those still in the buffer. Bytes come from the source only in read_more(),
 * which stops asking once it has ended or failed.
 */
#include "format/design_file.h"

#include <cassert>
#include <cerrno>
#include <cstring>

#include "format/failure.h"

namespace stichel {

design_file::design_file(byte_source& source, std::string_view path,
                         std::span<std::uint8_t> buffer)
    : source_(source), path_(path), buffer_(buffer) {
  assert(buffer_.size() >= minimum_read_buffer_size);
}

void design_file::fill(std::size_t size, std::string_view context) {
  // Views handed out earlier point into this buffer, so the move ends their use.
  if (begin_ != 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  while (end_ < size) {
    if (!read_more()) report_short_read(context);
  }
}

std::span<const std::uint8_t> design_file::read_piece() {
  if (begin_ == end_) {
    // With nothing unread, starting again at 0 offers the source the whole buffer.
    begin_ = end_ = 0;
    if (!read_more()) return {};
  }
  const std::span<const std::uint8_t> bytes(buffer_.data() + begin_, end_ - begin_);
  position_ += end_ - begin_;
  begin_ = end_;
  return bytes;
}

std::optional<std::uint64_t> design_file::bytes_left() const {
  const std::optional<std::uint64_t> size = source_.file_size();
  // Comparing first keeps the unsigned subtraction from wrapping: size 100 at position 36 gives
  // 64, at position 100 nothing.
  if (!size || *size <= position_) return std::nullopt;
  return *size - position_;
}

bool design_file::read_more() {
  while (!at_end_ && error_number_ == 0) {
    const std::ptrdiff_t count = source_.read_some(buffer_.subspan(end_));
    if (count > 0) {
      end_ += static_cast<std::size_t>(count);
      return true;
    }
    if (count == 0) {
      at_end_ = true;
    } else {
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
