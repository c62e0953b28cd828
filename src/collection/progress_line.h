// The progress of a long run, on a terminal: the designs done of the
// total, designs a second and the time left, on one line of standard error
// that is written over a few times a second and erased at the end, so that
// it leaves nothing behind. Where standard error is not a terminal (a
// file, a pipe, a log), or the run is a job in the background, nothing of
// it is written.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace stichel::collection {

class progress_line {
 public:
  using clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds interval{250};

  // For `total` designs from `start`, on `fd` if it is a terminal, each
  // line begun with `label` ("stichel-info: ").
  progress_line(int fd, std::string_view label, std::size_t total, clock::time_point start);
  // Erases the line.
  ~progress_line();
  progress_line(const progress_line&) = delete;
  progress_line& operator=(const progress_line&) = delete;

  // Draws the line for `done` designs at `now`, once an interval has passed
  // since it was drawn last (or since the start).
  void update(std::size_t done, clock::time_point now);

  // Erases the line, for other text to take its place; it is drawn again
  // at the next update that is due.
  void clear();

  // The line for `done` designs after `elapsed`, without its terminal
  // controls.
  std::string text(std::size_t done, std::chrono::nanoseconds elapsed) const;

 private:
  // `line` in at most `width` columns: its last parts, then its label,
  // left out as they must be; empty where even the count does not fit.
  std::string fitted(std::string line, std::size_t width) const;
  void put(std::string_view bytes) const;

  int fd_;
  bool on_terminal_;
  std::string label_;
  std::size_t total_;
  clock::time_point start_, last_drawn_;
  bool shown_ = false;
};

}  // namespace stichel::collection
