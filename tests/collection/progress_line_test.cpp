// The progress line on a pseudo-terminal: drawn at most once an interval,
// written over, cut to the terminal's width, erased at the end and before
// other text; and never written where there is no terminal.
#include "collection/progress_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace stichel::collection {
namespace {

using namespace std::chrono_literals;
using clock = progress_line::clock;

class terminal {
 public:
  explicit terminal(unsigned short columns) {
    winsize size{};
    size.ws_col = columns;
    size.ws_row = 24;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~terminal() {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  terminal(const terminal&) = delete;
  terminal& operator=(const terminal&) = delete;

  bool open() const { return master_ >= 0; }
  int fd() const { return slave_; }

  // What reached the terminal since the last call.
  std::string written() const {
    std::string bytes;
    char block[4096];
    for (ssize_t count; (count = read(master_, block, sizeof block)) > 0;) {
      bytes.append(block, static_cast<std::size_t>(count));
    }
    return bytes;
  }

 private:
  int master_ = -1, slave_ = -1;
};

TEST(ProgressLine, DrawnAFewTimesASecondAndErased) {
  terminal tty(80);
  ASSERT_TRUE(tty.open());
  const clock::time_point start = clock::now();
  {
    progress_line progress(tty.fd(), "tool: ", 200, start);
    progress.update(0, start + 100ms);  // too soon after the start
    EXPECT_EQ(tty.written(), "");
    progress.update(50, start + 1s);
    EXPECT_EQ(tty.written(), "\rtool: 50 of 200 designs, 50 a second, 0:03 left\x1b[K");
    progress.update(60, start + 1100ms);  // too soon after the last
    EXPECT_EQ(tty.written(), "");
    progress.clear();
    progress.clear();
    EXPECT_EQ(tty.written(), "\r\x1b[K");
    progress.update(100, start + 1400ms);
    EXPECT_EQ(tty.written(), "\rtool: 100 of 200 designs, 71 a second, 0:01 left\x1b[K");
  }
  EXPECT_EQ(tty.written(), "\r\x1b[K");

  // Nothing shown, nothing to erase.
  { const progress_line unseen(tty.fd(), "tool: ", 200, start); }
  EXPECT_EQ(tty.written(), "");
}

// Narrower than the line, the terminal gets fewer of its parts, each
// whole, and never a number cut short; a line as wide as the terminal
// would wrap.
TEST(ProgressLine, NarrowTerminalsGetWholeParts) {
  const struct {
    unsigned short columns;
    std::string drawn;
  } cases[] = {
      {51, "tool: 500 of 2000 designs, 500 a second, 0:03 left"},
      {50, "tool: 500 of 2000 designs, 500 a second"},
      {40, "tool: 500 of 2000 designs, 500 a second"},
      {39, "tool: 500 of 2000 designs"},
      {26, "tool: 500 of 2000 designs"},
      {25, "500 of 2000 designs"},
      {20, "500 of 2000 designs"},
      {19, ""},
  };
  for (const auto& c : cases) {
    terminal tty(c.columns);
    ASSERT_TRUE(tty.open());
    const clock::time_point start = clock::now();
    progress_line progress(tty.fd(), "tool: ", 2000, start);
    progress.update(500, start + 1s);
    EXPECT_EQ(tty.written(), c.drawn.empty() ? "" : "\r" + c.drawn + "\x1b[K")
        << c.columns << " columns";
  }
}

// On its own controlling terminal, a run moved to the background draws
// nothing and erases nothing, and draws again once back in front. Run in a
// child of its own session, whose terminal this is; a sleeping grandchild
// is the other job that the terminal can have in front.
TEST(ProgressLine, NothingFromAJobInTheBackground) {
  terminal tty(80);
  ASSERT_TRUE(tty.open());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setsid() < 0 || ioctl(tty.fd(), TIOCSCTTY, 0) != 0) _exit(2);
    (void)std::signal(SIGTTOU, SIG_IGN);  // handing the terminal over from behind
    const pid_t other = fork();
    if (other == 0) {
      setpgid(0, 0);
      pause();
      _exit(0);
    }
    setpgid(other, other);
    const auto end = [other](int status) {
      kill(other, SIGKILL);
      _exit(status);
    };
    const clock::time_point start = clock::now();
    {
      progress_line progress(tty.fd(), "tool: ", 200, start);
      progress.update(50, start + 1s);  // in front: drawn
      if (tcsetpgrp(tty.fd(), other) != 0) end(3);
      progress.update(60, start + 2s);  // behind: nothing
      progress.clear();                 // nor erased
      progress.update(70, start + 3s);
      if (tcsetpgrp(tty.fd(), getpgrp()) != 0) end(3);
      progress.update(100, start + 4s);  // in front again
    }
    end(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(tty.written(),
            "\rtool: 50 of 200 designs, 50 a second, 0:03 left\x1b[K"
            "\rtool: 100 of 200 designs, 25 a second, 0:04 left\x1b[K"
            "\r\x1b[K");
}

TEST(ProgressLine, NothingWhereThereIsNoTerminal) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const clock::time_point start = clock::now();
  {
    progress_line progress(ends[1], "tool: ", 10, start);
    progress.update(5, start + 1s);
    progress.clear();
    progress.update(6, start + 2s);
  }
  close(ends[1]);
  char byte;
  EXPECT_EQ(read(ends[0], &byte, 1), 0);
  close(ends[0]);
}

TEST(ProgressLine, Texts) {
  const progress_line line(-1, "stichel-info: ", 100'000, clock::now());
  const struct {
    std::size_t done;
    std::chrono::milliseconds elapsed;
    const char* text;
  } cases[] = {
      {0, 2s, "stichel-info: 0 of 100000 designs"},
      {3, 1s, "stichel-info: 3 of 100000 designs, 3.0 a second, 9:15:32 left"},
      {2500, 1s, "stichel-info: 2500 of 100000 designs, 2500 a second, 0:39 left"},
      {99'000, 60s, "stichel-info: 99000 of 100000 designs, 1650 a second, 0:01 left"},
      {100'000, 61s, "stichel-info: 100000 of 100000 designs, 1639 a second, 0:00 left"},
      {40'000, 1200s, "stichel-info: 40000 of 100000 designs, 33 a second, 30:00 left"},
      // An hour or more is written with its hours.
      {50'000, 3599s, "stichel-info: 50000 of 100000 designs, 14 a second, 59:59 left"},
      {50'000, 3600s, "stichel-info: 50000 of 100000 designs, 14 a second, 1:00:00 left"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line.text(c.done, c.elapsed), c.text);
  }
}

}  // namespace
}  // namespace stichel::collection
