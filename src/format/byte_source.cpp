#include "format/byte_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace stichel {

fd_source::fd_source(int fd) : fd_(fd) {
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0) {
    file_size_ = static_cast<std::uint64_t>(info.st_size);
  }
}

std::ptrdiff_t fd_source::read_some(std::span<std::uint8_t> into) {
  // A regular file is read as far as it reached when it was opened. What is
  // added to it later is no part of the design, and reading it could go on
  // for ever: `Stichel d.pcd >> d.pcd` appends to the file what it reads of
  // it. A size of 0 tells nothing (files under /proc), so such a file is
  // read to its end.
  if (file_size_ && *file_size_ != 0) {
    if (bytes_read_ >= *file_size_) return 0;
    into = into.first(static_cast<std::size_t>(
        std::min<std::uint64_t>(into.size(), *file_size_ - bytes_read_)));
  }
  for (;;) {
    const ssize_t count = ::read(fd_, into.data(), into.size());
    if (count > 0) bytes_read_ += static_cast<std::uint64_t>(count);
    if (count >= 0 || errno != EINTR) return count;
  }
}

std::ptrdiff_t memory_source::read_some(std::span<std::uint8_t> into) {
  if (served_ >= fail_at_) {
    errno = error_number_;
    return -1;
  }
  const std::size_t count =
      std::min({into.size(), bytes_.size() - served_, fail_at_ - served_, read_limit_});
  if (count != 0) std::memcpy(into.data(), bytes_.data() + served_, count);
  served_ += count;
  return static_cast<std::ptrdiff_t>(count);
}

}  // namespace stichel
