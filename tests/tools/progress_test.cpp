// The progress of stichel-info and stichel-gallery on a pseudo-terminal,
// end to end: a run held up by a design that comes through a FIFO shows
// how far it is while it waits, and erases the line when it ends; with
// standard error in a file, the same run writes nothing there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "support/folder_test_fixture.h"
#include "support/tool_run.h"

namespace stichel {
namespace {

using testing::read_file;

struct held_up_run {
  std::string err;  // what reached standard error
  std::string seen_while_held;
  int status = -1;
};

class Progress : public testing::folder_test {
 protected:
  // Runs `argv` with standard output into a file and standard error on a
  // new terminal (or into a file), and `held` a FIFO that it reads; once
  // `wanted` has reached standard error, or after 0.6 s when it is not
  // a terminal, the FIFO gets `design`.
  held_up_run run_held_up(std::vector<std::string> argv, const std::string& held,
                          const std::string& design, bool on_terminal,
                          const std::regex& wanted) {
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
    {
      // The tool is opening the FIFO by now; without it, the test fails
      // rather than waits.
      const int fifo = open(held.c_str(), O_WRONLY | O_NONBLOCK);
      EXPECT_GE(fifo, 0) << "the tool does not read the FIFO";
      if (fifo >= 0) {
        EXPECT_EQ(write(fifo, design.data(), design.size()),
                  static_cast<ssize_t>(design.size()));
        close(fifo);
      }
    }
    if (on_terminal) {
      read_terminal([] { return false; });
      close(master);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
      const held_up_run run = run_held_up(c.argv, held, design, on_terminal, while_held);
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

}  // namespace
}  // namespace stichel
