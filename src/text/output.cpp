/*
 * Gathers output in a buffer the caller provides and hands it to a sink in blocks. flush() passes
 * on the bytes between buffer_ and next_ and empties the buffer; deliver() does the same and
 * reports a failure, at most once. The first error stays in error_number_, and from then on the
 * buffer is still emptied but its bytes go nowhere. Text that skips the buffer goes out only after
 * what is held, which keeps the order.
 */
#include "text/output.h"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "format/failure.h"

namespace stichel {

ssize_t fd_sink::default_write(int fd, const void* bytes, std::size_t count) {
  return ::write(fd, bytes, count);
}

bool fd_sink::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = write_(fd_, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (count == 0) {
      errno = EIO;
      return false;
    }
    // After a short write the loop goes on with the rest: if 60 of 100 bytes were taken, the next
    // turn offers the last 40.
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

listing_output::listing_output(byte_sink& sink, delivery mode, std::span<char> buffer,
                               std::string_view failure_context)
    : sink_(sink),
      mode_(mode),
      buffer_(buffer.data()),
      next_(buffer.data()),
      limit_(buffer.data() + std::min(buffer.size(), default_buffer_size)),
      buffer_end_(buffer.data() + buffer.size()),
      failure_context_(failure_context) {
  assert(buffer.size() >= minimum_buffer_size);
}

void listing_output::write_through(std::string_view bytes) {
  // Once output is lost, what follows it is dropped: output with a gap is
  // worse than ended output.
  if (error_number_ == 0 && !bytes.empty() && !sink_.write_all(bytes)) {
    // Zero means that nothing was lost, so a failure that left errno at zero is recorded as EIO.
    error_number_ = errno != 0 ? errno : EIO;
  }
}

bool listing_output::flush() {
  const auto held = static_cast<std::size_t>(next_ - buffer_);
  write_through({buffer_, held});
  next_ = buffer_;
  delivered_ += held;
  if (delivered_ >= large_output_size && mode_ == delivery::buffered) limit_ = buffer_end_;
  return error_number_ == 0;
}

void listing_output::deliver() {
  if (!flush() && !failure_reported_) {
    failure_reported_ = true;
    fail(failure_context_, error_text(error_number_));
  }
}

void listing_output::write_directly(std::string_view text) {
  deliver();
  write_through(text);
  // The buffer is already empty here; this call reports a failure of the write just made.
  deliver();
}

void listing_output::put_text(std::string_view text) {
  if (text.size() >= direct_text_size) {
    write_directly(text);
    return;
  }
  while (!text.empty()) {
    if (room() == 0) deliver();
    // With 100 bytes free and 250 to put, 100 fill the block, deliver() empties it, and the other
    // 150 follow.
    const std::size_t part = std::min(room(), text.size());
    std::memcpy(next_, text.data(), part);
    next_ += part;
    text.remove_prefix(part);
  }
  if (mode_ == delivery::every_line) deliver();
}

}  // namespace stichel
