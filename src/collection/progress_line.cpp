#include "collection/progress_line.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <utility>

namespace stichel::collection {
namespace {

// Back to the start of the line, and everything to its end erased.
constexpr std::string_view erase_line = "\r\x1b[K";

// "0:07", "12:30", "1:02:03".
std::string duration_text(std::uint64_t seconds) {
  char text[32];
  if (seconds >= 3600) {
    (void)std::snprintf(text, sizeof text, "%llu:%02u:%02u",
                        static_cast<unsigned long long>(seconds / 3600),
                        static_cast<unsigned>(seconds / 60 % 60),
                        static_cast<unsigned>(seconds % 60));
  } else {
    (void)std::snprintf(text, sizeof text, "%u:%02u", static_cast<unsigned>(seconds / 60),
                        static_cast<unsigned>(seconds % 60));
  }
  return text;
}

// A job in the background (started with the shell's `&`, or stopped and
// sent on with `bg`) draws nothing, nor erases: its line would land in
// what the user is typing at the shell. Asked at each drawing, as a job
// can be moved at any time. A terminal that has no foreground to ask, as
// one that is not the process's own, is drawn on.
bool in_foreground(int fd) {
  const pid_t group = tcgetpgrp(fd);
  return group < 0 || group == getpgrp();
}

}  // namespace

progress_line::progress_line(int fd, std::string_view label, std::size_t total,
                             clock::time_point start)
    : fd_(fd),
      on_terminal_(isatty(fd) == 1),
      label_(label),
      total_(total),
      start_(start),
      last_drawn_(start) {}

progress_line::~progress_line() { clear(); }

std::string progress_line::text(std::size_t done, std::chrono::nanoseconds elapsed) const {
  std::string line = label_ + std::to_string(done) + " of " + std::to_string(total_) + " designs";
  const double seconds = std::chrono::duration<double>(elapsed).count();
  if (done == 0 || seconds <= 0) return line;
  const double rate = static_cast<double>(done) / seconds;
  char rate_text[32];
  (void)std::snprintf(rate_text, sizeof rate_text, rate < 10 ? "%.1f" : "%.0f", rate);
  line += ", ";
  line += rate_text;
  line += " a second, ";
  const double left = static_cast<double>(total_ - done) / rate;
  line += duration_text(static_cast<std::uint64_t>(std::llround(left)));
  line += " left";
  return line;
}

void progress_line::update(std::size_t done, clock::time_point now) {
  if (!on_terminal_ || now - last_drawn_ < interval) return;
  last_drawn_ = now;
  if (!in_foreground(fd_)) return;
  std::string line = text(done, now - start_);
  // A line as wide as the terminal would wrap, and the next one could not
  // be written over it. A narrower terminal gets fewer parts, each whole:
  // a number cut short would read as another.
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    line = fitted(std::move(line), size.ws_col - 1u);
    if (line.empty()) {
      clear();
      return;
    }
  }
  put(std::string("\r") + line + "\x1b[K");
  shown_ = true;
}

std::string progress_line::fitted(std::string line, std::size_t width) const {
  std::size_t label = label_.size();
  while (line.size() > width) {
    // The parts after the count go first, from the end; then the label.
    const std::size_t last_part = line.rfind(", ");
    if (last_part != std::string::npos && last_part > label) {
      line.resize(last_part);
    } else if (label != 0) {
      line.erase(0, label);
      label = 0;
    } else {
      return {};
    }
  }
  return line;
}

void progress_line::clear() {
  if (!shown_) return;
  if (in_foreground(fd_)) put(erase_line);
  shown_ = false;
}

void progress_line::put(std::string_view bytes) const {
  // The progress is a courtesy: a terminal that takes no more of it is
  // no failure of the run.
  while (!bytes.empty()) {
    const ssize_t count = write(fd_, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

}  // namespace stichel::collection
