/*
 * Reads a file through a non-blocking descriptor and does its waiting in wait_until_readable(),
 * which an ending signal can break off.
 */
#include "tools/design_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "format/failure.h"
#include "tools/ending_signals.h"

namespace stichel::tool {
namespace {

int open_or_fail(const char* path) {
  // O_NONBLOCK does not change how a regular file is read; it is left set.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) fail("open file", error_text(errno));
  return fd;
}

}  // namespace

// Each member is initialised from the one before it, so their order in the class matters.
design_input::design_input(const char* path)
    : fd_(open_or_fail(path)), source_(fd_), wait_first_(!source_.file_size()) {}

design_input::~design_input() { close(fd_); }

std::ptrdiff_t design_input::read_some(std::span<std::uint8_t> into) {
  for (;;) {
    if (wait_first_) {
      if (!wait_until_readable(fd_)) {
        errno = EINTR;
        return -1;
      }
      wait_first_ = false;
    }
    const std::ptrdiff_t count = source_.read_some(into);
    // A count of 0 is returned like any other; only EAGAIN leads back to the wait.
    if (count >= 0 || errno != EAGAIN) return count;
    wait_first_ = true;
  }
}

}  // namespace stichel::tool
