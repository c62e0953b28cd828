// The progress of stichel-info and stichel-gallery on a pseudo-terminal,
// end to end: a run held up by a design that comes through a FIFO shows
// how far it is while it waits, and erases the line when it ends; with
// standard error in a file, the same run writes nothing there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "support/folder_test_fixture.h"
#include "support/tool_run.h"

namespace stichel {
namespace {

using testing::read_file;
using testing::run_tool;

struct held_up_run {
  std::string err;  // what reached standard error
  std::string seen_while_held;
  int status = -1;  // the exit status, or -1
  int signal = 0;   // the signal that ended it, or 0
};

// Writes `design` into the FIFO `held`, which the tool is reading by now;
// without a reader, the test fails rather than waits.
void feed(const std::string& held, const std::string& design) {
  const int fifo = open(held.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(fifo, 0) << "the tool does not read the FIFO";
  EXPECT_EQ(write(fifo, design.data(), design.size()), static_cast<ssize_t>(design.size()));
  close(fifo);
}

class Progress : public testing::folder_test {
 protected:
  // Runs `argv` with standard output into a file and standard error on a
  // new terminal (or into a file), held up by a design that it waits for;
  // once `wanted` has reached standard error, or after 0.6 s when it is not
  // a terminal, calls `while_held` with the tool's process and the
  // terminal's other end (or -1). On the terminal the tool runs as a shell
  // runs a command in front: in a session of its own, whose controlling
  // terminal this is, so that the terminal's interrupt character (^C)
  // reaches it as SIGINT.
  held_up_run run_held_up(std::vector<std::string> argv, bool on_terminal,
                          const std::regex& wanted,
                          const std::function<void(pid_t tool, int terminal)>& while_held) {
    held_up_run result;
    int master = -1, slave = -1;
    const std::string err_path = dir_ + "/err";
    if (on_terminal) {
      winsize size{};
      size.ws_col = 120;
      size.ws_row = 24;
      if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return result;
      }
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      if (on_terminal && (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0)) _exit(125);
      // As a command started in front has them, whatever the test's are.
      for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) (void)std::signal(signal_number, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      const int out = open((dir_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = on_terminal ? slave : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
      if (master >= 0) close(master);
      execv(args[0], args.data());
      _exit(127);
    }
    if (slave >= 0) close(slave);
    // Reads what the terminal shows until `until` holds, or it ends, or
    // ten seconds have passed.
    const auto read_terminal = [&](const auto& until) {
      char block[4096];
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!until() && std::chrono::steady_clock::now() < give_up) {
        pollfd ready{.fd = master, .events = POLLIN, .revents = 0};
        if (poll(&ready, 1, 10'000) != 1) break;
        const ssize_t count = read(master, block, sizeof block);
        if (count <= 0) break;  // EIO once the tool has exited
        result.err.append(block, static_cast<std::size_t>(count));
      }
    };
    if (on_terminal) {
      read_terminal([&] { return std::regex_search(result.err, wanted); });
      result.seen_while_held = result.err;
    } else {
      usleep(600'000);  // past two intervals of the progress
    }
    while_held(pid, master);
    if (on_terminal) {
      read_terminal([] { return false; });
      close(master);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (!on_terminal) result.err = read_file(err_path);
    return result;
  }
};

TEST_F(Progress, OnATerminalOnlyAndErasedAtTheEnd) {
  const std::string design = read_file(std::string(STICHEL_SOURCE_DIR) + "/examples/rose.pcd");
  const std::string first = file("a.pcd", design), last = file("c.pcd", design);
  const std::string held = dir_ + "/b.pcd";
  const struct {
    const char* tool;
    std::vector<std::string> argv;
  } cases[] = {
      {"stichel-info", {STICHEL_INFO_BINARY, "-j", "2", first, held, last}},
      {"stichel-gallery", {STICHEL_GALLERY_BINARY, "-j", "2", "-o", dir_ + "/gallery", first, held, last}},
  };
  for (const auto& c : cases) {
    for (const bool on_terminal : {true, false}) {
      SCOPED_TRACE(::testing::Message() << c.tool << (on_terminal ? " on a terminal" : " into a file"));
      ASSERT_EQ(mkfifo(held.c_str(), 0600), 0);
      // The first design is done while the second is held up; the third
      // may be done too.
      const std::regex while_held(std::string(c.tool) +
                                  ": 1 of 3 designs, [0-9.]+ a second, [0-9]+:[0-5][0-9] left");
      const held_up_run run = run_held_up(c.argv, on_terminal, while_held,
                                          [&](pid_t, int) { feed(held, design); });
      EXPECT_EQ(run.status, 0) << run.err;
      if (on_terminal) {
        EXPECT_TRUE(std::regex_search(run.seen_while_held, while_held)) << run.seen_while_held;
        // Each drawing writes over the last; the end erases the line.
        EXPECT_TRUE(run.err.starts_with("\r" + std::string(c.tool) + ": ")) << run.err;
        EXPECT_TRUE(run.err.ends_with("\x1b[K\r\x1b[K")) << run.err;
      } else {
        EXPECT_EQ(run.err, "");
      }
      if (std::string(c.tool) == "stichel-info") {
        const std::string line = read_file(dir_ + "/out");
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 3) << line;
      }
      unlink(held.c_str());
    }
  }
}

// Interrupted while it waits for a design (Ctrl-C at its terminal, or
// SIGTERM or SIGHUP sent to it), stichel-info erases the progress line it
// drew and nothing else, delivers the lines of the designs before, whole,
// and ends by the signal. With one worker, the wait is the run's own.
TEST_F(Progress, AnInterruptErasesTheLineAndKeepsTheLinesBefore) {
  const std::string design = read_file(std::string(STICHEL_SOURCE_DIR) + "/examples/rose.pcd");
  const std::string first = file("a.pcd", design), last = file("c.pcd", design);
  const std::string held = dir_ + "/b.pcd";
  const std::string first_line = run_tool({STICHEL_INFO_BINARY, first}).out;
  ASSERT_FALSE(first_line.empty());
  const struct {
    const char* name;
    const char* workers;
    bool on_terminal;
    int signal;
    bool typed;  // ^C typed at the terminal
  } cases[] = {
      {"Ctrl-C", "2", true, SIGINT, true},
      {"SIGTERM", "2", true, SIGTERM, false},
      {"SIGHUP", "2", true, SIGHUP, false},
      {"SIGINT, one worker, into a file", "1", false, SIGINT, false},
      {"SIGTERM into a file", "2", false, SIGTERM, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(mkfifo(held.c_str(), 0600), 0);
    const std::regex while_held("stichel-info: 1 of 3 designs, [0-9.]+ a second, [0-9]+:[0-5][0-9] left");
    const held_up_run run = run_held_up(
        {STICHEL_INFO_BINARY, "-j", c.workers, first, held, last}, c.on_terminal, while_held,
        [&](pid_t tool, int terminal) {
          if (c.typed) {
            ASSERT_EQ(write(terminal, "\x03", 1), 1);
          } else {
            kill(tool, c.signal);
          }
        });
    EXPECT_EQ(run.signal, c.signal) << run.status;
    if (c.on_terminal) {
      EXPECT_TRUE(std::regex_search(run.seen_while_held, while_held)) << run.seen_while_held;
      // The last drawing erased, after the terminal's echo of ^C.
      EXPECT_TRUE(std::regex_search(run.err, std::regex("left\x1b\\[K(\\^C)?\r\x1b\\[K$")))
          << run.err;
    } else {
      EXPECT_EQ(run.err, "");
    }
    EXPECT_EQ(read_file(dir_ + "/out"), first_line);
    unlink(held.c_str());
  }
}

}  // namespace
}  // namespace stichel
