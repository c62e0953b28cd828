/*
 * Gathers small writes in one buffer and hands them to the descriptor in blocks, retrying until
 * the kernel has taken every byte. Patches go straight to their place in the file, after the
 * buffer is emptied. Destruction does not flush, so the owner must call flush() after the last
 * write.
 */
#include "pack/design_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "format/failure.h"

namespace stichel {

void fd_target::report_lost_output(int error_number) const {
  const std::string_view reason = error_text(error_number != 0 ? error_number : EIO);
  if (name_.empty()) fail("write design", reason);
  fail_joined({name_, ": write design: ", reason});
}

// `name` is kept as a view, so its text must outlive the target.
fd_target::fd_target(int fd, bool patchable, std::string_view name)
    : fd_(fd), patchable_(patchable), name_(name) {
  buffer_.reserve(buffer_size);
  if (patchable_) {
    const off_t offset = lseek(fd_, 0, SEEK_CUR);
    if (offset < 0) report_lost_output(errno);
    start_ = static_cast<std::uint64_t>(offset);
  }
}

void fd_target::write(std::span<const std::uint8_t> bytes) {
  // With 262000 bytes held, 200 more would pass 262144, so the held ones go out first, which keeps
  // the order.
  if (buffer_.size() + bytes.size() > buffer_size) flush();
  if (bytes.size() >= buffer_size) {
    buffer_.assign(bytes.begin(), bytes.end());
    flush();
    return;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void fd_target::flush() {
  std::span<const std::uint8_t> rest(buffer_);
  while (!rest.empty()) {
    const ssize_t count = ::write(fd_, rest.data(), rest.size());
    if (count < 0 && errno == EINTR) continue;
    // A write that takes nothing would spin if tried again.
    if (count <= 0) report_lost_output(count == 0 ? EIO : errno);
    // A short write is normal, on a pipe for example; the loop goes on with what is left.
    rest = rest.subspan(static_cast<std::size_t>(count));
  }
#ifdef SYNC_FILE_RANGE_WRITE
  // Only a request: an error shows in the sync that follows.
  if (writeback_early_ && !buffer_.empty()) {
    (void)sync_file_range(fd_, static_cast<off_t>(start_ + written_),
                          static_cast<off_t>(buffer_.size()), SYNC_FILE_RANGE_WRITE);
  }
#endif
  // Advanced only here, because the range above starts at the old count.
  written_ += buffer_.size();
  buffer_.clear();
}

void fd_target::patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  // The bytes to overwrite may still be in the buffer, and a later flush would undo the patch.
  flush();
  std::uint64_t at = start_ + offset;
  while (!bytes.empty()) {
    const ssize_t count = pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(at));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) report_lost_output(count == 0 ? EIO : errno);
    bytes = bytes.subspan(static_cast<std::size_t>(count));
    at += static_cast<std::uint64_t>(count);
  }
}

}  // namespace stichel
