/*
 * Collects text in one buffer and hands it to a sink, keeping the first error for good. Writers go
 * through deliver, which calls flush and reports a loss once; flush alone leaves the report to its
 * caller.
 */
#include "output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "failure.h"

namespace stichel {

bool fd_sink::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

listing_output::listing_output(byte_sink& sink, delivery mode, std::size_t buffer_size)
    : sink_(sink), mode_(mode) {
  buffer_size = std::max(buffer_size, minimum_buffer_size);
  buffer_.reset(new char[buffer_size]);
  next_ = buffer_.get();
  limit_ = next_ + buffer_size;
}

bool listing_output::flush() {
  const std::string_view held(buffer_.get(), static_cast<std::size_t>(next_ - buffer_.get()));
  // Reset before the write, so that there is room again even when the sink fails; the loop in
  // put_text would not end otherwise.
  next_ = buffer_.get();
  // Once output is lost, what follows it is dropped: a listing with a gap
  // is worse than an ended one.
  if (error_number_ == 0 && !held.empty() && !sink_.write_all(held)) {
    error_number_ = errno != 0 ? errno : EIO;
  }
  return error_number_ == 0;
}

void listing_output::deliver() {
  if (!flush() && !failure_reported_) {
    // Set before fail, which may leave by an exception.
    failure_reported_ = true;
    fail("write listing", error_text(error_number_));
  }
}

void listing_output::put_text(std::string_view text) {
  const bool deliver_at_end =
      mode_ == delivery::every_line && text.find('\n') != std::string_view::npos;
  while (!text.empty()) {
    if (room() == 0) deliver();
    // With an empty buffer of 256 bytes, a text of 600 is copied as 256, 256 and 88.
    const std::size_t part = std::min(room(), text.size());
    std::memcpy(next_, text.data(), part);
    next_ += part;
    text.remove_prefix(part);
  }
  if (deliver_at_end) deliver();
}

}  // namespace stichel
