// End-to-end: runs the built tool and checks standard output, standard
// error and the exit status exactly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/folder_test_fixture.h"
#include "support/test_design.h"
#include "support/tool_run.h"

namespace stichel {
namespace {

using testing::test_design;

const std::string binary = STICHEL_BINARY;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

enum class stdout_to { file, same_file_as_stderr, dev_full, closed };

struct run_result {
  std::string out, err;
  int status = -1;
  long peak_kib = 0;
  double cpu_seconds = 0;
};

class Cli : public testing::folder_test {
 protected:

  // Runs `argv` (argv[0] is the program's name as started) with the tool's
  // binary, in the test's folder. The child is forked, not spawned in this
  // process's memory, so that its peak memory is its own.
  run_result run(std::vector<std::string> argv, stdout_to where = stdout_to::file,
                 const std::string& program = binary, rlim_t address_space = RLIM_INFINITY) {
    const std::string out_path = dir_ + "/.stdout", err_path = dir_ + "/.stderr";
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    run_result result;
    const pid_t pid = fork();
    if (pid < 0) {
      ADD_FAILURE() << "cannot fork";
      return result;
    }
    if (pid == 0) {
      const auto redirect = [](const char* path, int flags, int fd) {
        const int opened = open(path, flags, 0644);
        if (opened < 0 || dup2(opened, fd) < 0) _exit(126);
        close(opened);
      };
      if (chdir(dir_.c_str()) != 0) _exit(126);
      redirect("/dev/null", O_RDONLY, 0);
      redirect(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 2);
      switch (where) {
        case stdout_to::file:
          redirect(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 1);
          break;
        case stdout_to::same_file_as_stderr:
          dup2(2, 1);
          break;
        case stdout_to::dev_full:
          redirect("/dev/full", O_WRONLY, 1);
          break;
        case stdout_to::closed:
          close(1);
          break;
      }
      const rlimit limit{.rlim_cur = address_space, .rlim_max = address_space};
      if (address_space != RLIM_INFINITY && setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
      execv(program.c_str(), args.data());
      _exit(127);
    }
    int status;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = where == stdout_to::file ? read_file(out_path) : "";
    result.err = read_file(err_path);
    result.peak_kib = usage.ru_maxrss;
    result.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return result;
  }

  run_result run_shell(const std::string& command) {
    return run({"sh", "-c", command}, stdout_to::file, "/bin/sh");
  }
};

void expect_run(const run_result& result, const std::string& out, const std::string& err,
                int status) {
  EXPECT_EQ(result.out, out);
  EXPECT_EQ(result.err, err);
  EXPECT_EQ(result.status, status);
}

test_design small_design() {
  test_design design;
  design.header(1, 1).color(255, 0, 0).stitch_count(1).color_change(5).stitch(10, 128, 20, 64);
  design.bmp_name("").raw("OK");
  return design;
}

const std::string small_listing =
    "mode: MAXI\n"
    "1 colors (red green blue):\n"
    "color  0: 255   0   0\n"
    "1 stitches\n"
    "color 5\n"
    "10.5 20.25 0\n"
    "Remark:\n"
    "OK\n";

TEST_F(Cli, ListsADesign) {
  const std::string path = file("small.pcd", small_design().str());
  expect_run(run({"Stichel", path}), small_listing, "", 0);
}

TEST_F(Cli, UsageForAnyOtherNumberOfArguments) {
  file("d.pcd", small_design().str());
  for (const auto& argv : std::vector<std::vector<std::string>>{
           {"Stichel"}, {"Stichel", "d.pcd", "d.pcd"}, {"other-name"}, {"x", "a", "b", "c"}}) {
    SCOPED_TRACE(argv.size());
    expect_run(run(argv), "", "usage: Stichel PCD-file\n", 1);
  }
}

TEST_F(Cli, FilesThatCannotBeListed) {
  test_design not_a_design;
  not_a_design.header(1, 0, /*signature=*/178).stitch_count(0).bmp_name("");
  file("Rose.PCD", not_a_design.str());
  file("empty.pcd", "");
  file("three.pcd", std::string("2\x01\x00", 3));
  mkdir((dir_ + "/folder").c_str(), 0755);
  const struct {
    const char* path;
    const char* err;
  } cases[] = {
      {"missing.pcd", "open file: No such file or directory\n"},
      {"-", "open file: No such file or directory\n"},  // a file name, not standard input
      {"folder", "read header: Is a directory\n"},
      {"empty.pcd", "read header: unexpected end of file\n"},
      {"three.pcd", "read header: unexpected end of file\n"},
      {"./Rose.PCD", "./Rose.PCD does not appear to be a design file.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    expect_run(run({"Stichel", c.path}), "", c.err, 1);
  }
  const std::string absolute = dir_ + "/Rose.PCD";
  expect_run(run({"Stichel", absolute}), "", absolute + " does not appear to be a design file.\n",
             1);
  // A message longer than any line buffer still ends in its line end.
  std::string long_path;
  while (long_path.size() < 4080) long_path += "./";
  long_path += "Rose.PCD";
  expect_run(run({"Stichel", long_path}), "", long_path + " does not appear to be a design file.\n",
             1);
}

TEST_F(Cli, TruncatedFileKeepsTheListingBeforeTheReport) {
  const std::string design = small_design().str();
  const std::string path = file("cut.pcd", design.substr(0, 25));  // inside the stitch
  const std::string listed =
      "mode: MAXI\n1 colors (red green blue):\ncolor  0: 255   0   0\n1 stitches\ncolor 5\n";
  expect_run(run({"Stichel", path}), listed, "read stitch: unexpected end of file\n", 1);
  // On one file the listing written so far comes before the message.
  expect_run(run({"Stichel", path}, stdout_to::same_file_as_stderr), "",
             listed + "read stitch: unexpected end of file\n", 1);
}

TEST_F(Cli, LostOutputIsAFailure) {
  const std::string path = file("small.pcd", small_design().str());
  expect_run(run({"Stichel", path}, stdout_to::dev_full), "",
             "write listing: No space left on device\n", 1);
  expect_run(run({"Stichel", path}, stdout_to::closed), "", "write listing: Bad file descriptor\n",
             1);
  // A failure of its own after output was lost reports both.
  const std::string cut = file("cut.pcd", small_design().str().substr(0, 25));
  expect_run(run({"Stichel", cut}, stdout_to::dev_full), "",
             "write listing: No space left on device\nread stitch: unexpected end of file\n", 1);
}

TEST_F(Cli, PipesAndFifosListLikeTheFile) {
  test_design design = small_design();
  design.raw(std::string(300'000, 'r'));  // a remark longer than any one read
  const std::string path = file("big.pcd", design.str());
  const run_result from_file = run({"Stichel", path});
  ASSERT_EQ(from_file.status, 0);
  EXPECT_EQ(from_file.out,
            small_listing.substr(0, small_listing.size() - 1) + std::string(300'000, 'r') + "\n");

  expect_run(run_shell("cat big.pcd | '" + binary + "' /dev/stdin"), from_file.out, "", 0);
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  expect_run(run_shell("cat big.pcd > fifo & exec '" + binary + "' fifo"), from_file.out, "", 0);
}

// A design listed onto its own end (`>>`) is read as far as it reached when
// it was opened: the listing is that of the design as it was, whatever
// reaches the file meanwhile, and the run ends. A remark longer than an
// output block and a listing that is written out before the file has been
// read to its end both go into the file while it is still being read.
TEST_F(Cli, DesignListedOntoItsOwnEnd) {
  test_design complete = small_design();
  complete.raw(std::string(300'000, 'r'));
  test_design cut;
  cut.header(1, 0).stitch_count(2);
  for (int i = 0; i < 3000; ++i) {
    cut.record({.x_fraction = 5,
                .x_whole = 0,
                .x_top = 0,
                .y_fraction = 0,
                .y_whole = 0,
                .y_top = 255,
                .kind = 3});
  }
  cut.stitch(1, 0, 2, 0).stitch(3, 0, 4, 0);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"a complete design", complete.str()},
      {"a design cut in its last stitch", cut.str().substr(0, cut.str().size() - 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    file("copy.pcd", c.bytes);
    const run_result of_copy = run({"Stichel", "copy.pcd"});
    ASSERT_GT(of_copy.out.size(), 64u * 1024);
    file("self.pcd", c.bytes);
    // The limit on the file's size stops a run that would not end.
    const run_result onto_itself =
        run_shell("ulimit -f 20000; exec '" + binary + "' self.pcd >> self.pcd");
    EXPECT_EQ(onto_itself.err, of_copy.err);
    EXPECT_EQ(onto_itself.status, of_copy.status);
    EXPECT_TRUE(read_file(dir_ + "/self.pcd") == c.bytes + of_copy.out);
  }
}

// On a terminal each line is delivered when it ends: the lines of the first
// records appear while the rest of the file has not even been written.
TEST_F(Cli, TerminalGetsEachLineAtOnce) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);  // no translation of line ends
  tcsetattr(slave, TCSANOW, &raw);
  int input[2];
  ASSERT_EQ(pipe(input), 0);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, slave, 1);
  posix_spawn_file_actions_addclose(&actions, input[1]);
  posix_spawn_file_actions_addclose(&actions, master);
  std::string program = binary, path = "/dev/stdin";
  char* argv[] = {program.data(), path.data(), nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  close(slave);

  const auto expect_screen = [master](const std::string& expected) {
    std::string seen;
    while (seen.size() < expected.size()) {
      pollfd ready{.fd = master, .events = POLLIN, .revents = 0};
      if (poll(&ready, 1, 10'000) != 1) break;
      char bytes[256];
      const ssize_t count = read(master, bytes, sizeof bytes);
      if (count <= 0) break;
      seen.append(bytes, static_cast<std::size_t>(count));
    }
    EXPECT_EQ(seen, expected);
  };
  const std::string design = small_design().str();
  const std::size_t stitch_list_end = 28, remark_start = 41;
  ASSERT_EQ(write(input[1], design.data(), stitch_list_end),
            static_cast<ssize_t>(stitch_list_end));
  const std::size_t remark_line = small_listing.find("Remark:");
  expect_screen(small_listing.substr(0, remark_line));
  // The remark's first letter shows before its line is complete.
  ASSERT_EQ(write(input[1], design.data() + stitch_list_end, remark_start + 1 - stitch_list_end),
            static_cast<ssize_t>(remark_start + 1 - stitch_list_end));
  expect_screen("Remark:\nO");

  ASSERT_EQ(write(input[1], design.data() + remark_start + 1, design.size() - remark_start - 1),
            static_cast<ssize_t>(design.size() - remark_start - 1));
  close(input[1]);
  expect_screen("K\n");
  int status;
  waitpid(pid, &status, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A design file larger than 4 GiB: its remark runs into a hole of a sparse
// file. Listing it costs no more memory than listing a small design.
TEST_F(Cli, HugeFileListsInBoundedMemory) {
  test_design design;
  design.header(1, 0).stitch_count(0).bmp_name("HUGE.BMP").raw("A remark before a hole");
  const std::string small = file("small.pcd", design.str());
  const std::string huge = file("huge.pcd", design.str());
  ASSERT_EQ(truncate(huge.c_str(), (off_t{1} << 32) + 1000), 0);
  const std::string listing =
      "mode: MAXI\n0 stitches\nBMP: HUGE.BMP\nRemark:\nA remark before a hole\n";

  const run_result from_small = run({"Stichel", small});
  const run_result from_huge = run({"Stichel", huge});
  EXPECT_EQ(std::remove(huge.c_str()), 0);
  expect_run(from_small, listing, "", 0);
  expect_run(from_huge, listing, "", 0);
  EXPECT_LT(from_huge.peak_kib - from_small.peak_kib, 1024)
      << from_huge.peak_kib << " KiB against " << from_small.peak_kib << " KiB";
  // The hole begins with a NUL, which ends the remark's text: nothing after
  // it is read, where reading the 4 GiB would take seconds.
  EXPECT_LT(from_huge.cpu_seconds, 0.5);
}

// The largest pipe the system allows, up to 1 MiB: what a pipe on standard
// output is grown to.
int largest_pipe_size() {
  constexpr int most = 1 << 20;
  if (geteuid() == 0) return most;  // not bound by the system's limit
  std::ifstream limit("/proc/sys/fs/pipe-max-size");
  int size = most;
  limit >> size;
  return std::min(size, most);
}

// Starts the listing of `path` with its standard output on `output` (whose
// read end the child closes) and, with `input_from_pipe`, the design fed by
// cat through a pipe on its standard input.
pid_t start_listing(const std::string& path, const int output[2], bool input_from_pipe) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  dup2(output[1], 1);
  close(output[0]);
  close(output[1]);
  if (!input_from_pipe) {
    execl(binary.c_str(), binary.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int input[2];
  if (pipe(input) != 0) _exit(126);
  if (fork() == 0) {
    dup2(input[1], 1);
    close(input[0]);
    close(input[1]);
    execl("/bin/cat", "cat", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  dup2(input[0], 0);
  close(input[0]);
  close(input[1]);
  execl(binary.c_str(), binary.c_str(), "/dev/stdin", static_cast<char*>(nullptr));
  _exit(127);
}

std::string read_to_end(int fd) {
  std::string seen;
  char bytes[65536];
  for (ssize_t count; (count = read(fd, bytes, sizeof bytes)) > 0;) {
    seen.append(bytes, static_cast<std::size_t>(count));
  }
  return seen;
}

// A long remark into a pipe, from a file and from a pipe: the listing is
// the same, and the pipe has been grown as far as the system allows.
TEST_F(Cli, LongRemarkIntoAPipe) {
  std::string text;
  for (int line = 0; text.size() < 1'500'000; ++line) text += "Line " + std::to_string(line) + "\n";
  const struct {
    bool from_pipe, with_nul;
  } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const auto [from_pipe, with_nul] : cases) {
    SCOPED_TRACE(::testing::Message() << (from_pipe ? "from a pipe" : "from a file")
                                      << (with_nul ? ", with a NUL" : ""));
    test_design design;
    design.header(1, 0).stitch_count(0).bmp_name("NOTES.BMP").raw(text);
    if (with_nul) design.raw(std::string("\0after", 6));
    const std::string path = file("notes.pcd", design.str());
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    const pid_t pid = start_listing(path, output, from_pipe);
    ASSERT_GE(pid, 0);
    close(output[1]);
    const std::string seen = read_to_end(output[0]);
    int status;
    waitpid(pid, &status, 0);
    EXPECT_EQ(fcntl(output[0], F_GETPIPE_SZ), largest_pipe_size());
    close(output[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(seen, "mode: MAXI\n0 stitches\nBMP: NOTES.BMP\nRemark:\n" + text + "\n");
  }
}

// What reaches a pipe is what the tool read, never a reference to the
// file: the design is overwritten in place with NULs after the tool has
// exited, or while it waits on a full pipe, and only then is the pipe read.
// The listing holds the text as it was read, up to the first NUL read.
TEST_F(Cli, RemarkInAPipeIsWhatWasRead) {
  const struct {
    const char* name;
    std::size_t remark_size;
    bool wait_for_exit;
  } cases[] = {
      {"after the tool has exited", 524'288, true},
      {"while the tool waits on a full pipe", 4 << 20, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_design design;
    design.header(1, 0).stitch_count(0).bmp_name("").raw(std::string(c.remark_size, 'a'));
    const std::string path = file("changed.pcd", design.str());
    const std::string head = "mode: MAXI\n0 stitches\nRemark:\n";
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    // A pipe that holds the whole of the first listing, so that the tool
    // ends unread.
    constexpr int pipe_size = 1 << 20;
    if (fcntl(output[1], F_SETPIPE_SZ, pipe_size) < pipe_size) {
      close(output[0]);
      close(output[1]);
      GTEST_SKIP() << "the system allows no pipe of 1 MiB";
    }
    if (c.wait_for_exit) {
      ASSERT_GT(static_cast<std::size_t>(pipe_size), head.size() + c.remark_size + 1);
    }
    const pid_t pid = start_listing(path, output, false);
    ASSERT_GE(pid, 0);
    close(output[1]);
    int status = -1;
    int held = 0;  // bytes in the pipe when the file is changed
    if (c.wait_for_exit) {
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    } else {
      // Until the pipe is full but for less than one block, which leaves
      // the tool waiting to write.
      const int full = pipe_size - 64 * 1024;
      for (int tries = 0; tries < 1000 && held < full; ++tries) {
        usleep(10'000);
        ioctl(output[0], FIONREAD, &held);
      }
      ASSERT_GE(held, full);
      usleep(20'000);
      ioctl(output[0], FIONREAD, &held);
    }
    const int writer = open(path.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const std::string nuls(c.remark_size, '\0');
    ASSERT_EQ(pwrite(writer, nuls.data(), nuls.size(),
                     static_cast<off_t>(design.str().size() - c.remark_size)),
              static_cast<ssize_t>(nuls.size()));
    close(writer);
    const std::string seen = read_to_end(output[0]);
    close(output[0]);
    if (!c.wait_for_exit) {
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_TRUE(seen.starts_with(head) && seen.ends_with("\n")) << seen.substr(0, 100);
    const std::string text = seen.substr(head.size(), seen.size() - head.size() - 1);
    EXPECT_EQ(text.find_first_not_of('a'), std::string::npos)
        << "a byte that is not the text read, at " << text.find_first_not_of('a');
    if (c.wait_for_exit) {
      EXPECT_EQ(text.size(), c.remark_size);
    } else {
      EXPECT_GE(text.size() + head.size(), static_cast<std::size_t>(held));
    }
  }
}

// A pipe whose writer never stops: the listing is complete, and delivered,
// as soon as the remark's text ends, while the tool goes on draining.
TEST_F(Cli, EndlessPipeGetsTheWholeListingAtOnce) {
  test_design design = small_design();
  design.raw(std::string("\0", 1));
  testing::piped_tool tool(binary);
  ASSERT_TRUE(tool.started());
  ASSERT_TRUE(tool.write(design.str()));
  const std::string zeros(4096, '\0');
  std::string seen;
  while (seen.size() < small_listing.size()) {
    ASSERT_TRUE(tool.write(zeros));
    if (!tool.read_some(seen, 256)) break;
  }
  EXPECT_EQ(seen, small_listing);
  EXPECT_EQ(tool.finish(), 0);
}

// However little memory the system grants, the tool either lists or says
// why; it never dies by a signal. Below some limit the system cannot start
// the program at all, which no program can help: limits where even the
// usage message does not come out are passed over.
TEST_F(Cli, NoMemoryLimitEndsItByASignal) {
  if (STICHEL_SANITIZED) {
    GTEST_SKIP() << "the sanitizers' runtime reserves far more address space than any limit tried";
  }
  const std::string path = file("small.pcd", small_design().str());
  int listed = 0;
  for (rlim_t kib = 512; kib <= 8192; kib += 64) {
    SCOPED_TRACE(kib);
    const run_result usage = run({"Stichel"}, stdout_to::file, binary, kib * 1024);
    if (usage.err != "usage: Stichel PCD-file\n") continue;
    const run_result result = run({"Stichel", path}, stdout_to::file, binary, kib * 1024);
    EXPECT_LT(result.status, 128) << result.err;
    if (result.status == 0) {
      EXPECT_EQ(result.out, small_listing);
      ++listed;
    } else {
      EXPECT_EQ(result.err, "out of memory\n");
      EXPECT_EQ(result.status, 1);
    }
  }
  EXPECT_GT(listed, 0);
}

// A tool whose memory grows with its input says when the system grants
// too little: the packer holds a line whole, here a remark of 900 kB. Under
// a limit that lets it start but not take the line it says "out of
// memory", status 1, and never dies by a signal; with room enough it packs.
TEST_F(Cli, OutOfMemoryIsSaid) {
  if (STICHEL_SANITIZED) {
    GTEST_SKIP() << "the sanitizers' runtime reserves far more address space than any limit tried";
  }
  const std::string lines = file("big.jsonl", "{\"type\":\"header\",\"version\":1,\"mode\":1}\n"
                                              "{\"type\":\"bmp_name\",\"name\":\"\"}\n"
                                              "{\"type\":\"remark\",\"text\":\"" +
                                                  std::string(900'000, 'r') +
                                                  "\"}\n{\"type\":\"end\"}\n");
  const std::string packed = dir_ + "/big.pcd";
  int said = 0, written = 0;
  for (rlim_t kib = 2048; kib <= 65536 && written == 0; kib += 256) {
    SCOPED_TRACE(kib);
    const run_result version =
        run({"stichel-pack", "--version"}, stdout_to::file, STICHEL_PACK_BINARY, kib * 1024);
    if (version.status != 0) continue;  // the system cannot start it at all
    const run_result result = run({"stichel-pack", "-o", packed, lines}, stdout_to::file,
                                  STICHEL_PACK_BINARY, kib * 1024);
    EXPECT_LT(result.status, 128) << result.err;
    if (result.status == 0) {
      ++written;
    } else if (result.err == "out of memory\n") {
      ++said;
    }
  }
  EXPECT_GT(said, 0);
  EXPECT_EQ(written, 1);
}

// The sample design cut at every length: a cut inside a record fails with
// that record's context after the lines of every record before it; a cut in
// the remark shortens the remark.
TEST_F(Cli, SampleDesignCutAtEveryLength) {
  const std::string examples = std::string(STICHEL_SOURCE_DIR) + "/examples";
  const std::string design = read_file(examples + "/rose.pcd");
  std::vector<std::string> lines;
  {
    std::istringstream listing(read_file(examples + "/rose.txt"));
    for (std::string line; std::getline(listing, line);) lines.push_back(line + "\n");
  }
  const struct {
    std::size_t size;
    std::size_t lines_after;  // written once the record is read whole
    const char* context;
  } layout[] = {
      {4, 2, "read header"},  // mode line and color map heading
      {4, 1, "read color map entry"}, {4, 1, "read color map entry"},
      {4, 1, "read color map entry"}, {2, 1, "read stitch count"},
      {9, 1, "read stitch"},          {9, 1, "read stitch"},
      {9, 1, "read stitch"},          {9, 1, "read stitch"},
      {9, 1, "read stitch"},          {9, 1, "read stitch"},
      {9, 1, "read stitch"},          {9, 1, "read stitch"},
      {9, 2, "read stitch"},          {9, 2, "read stitch"},  // with strange-record lines
      {13, 1, "read BMP file name"},
  };
  std::vector<testing::listed_record> records;
  std::size_t remark_start = 0, line = 0;
  for (const auto& record : layout) {
    std::string text;
    for (std::size_t i = 0; i < record.lines_after; ++i) text += lines.at(line++);
    records.push_back({record.size, text, record.context});
    remark_start += record.size;
  }
  ASSERT_EQ(lines.size(), line + 3);  // and Remark: with two lines of text

  for (std::size_t length = 0; length < design.size(); ++length) {
    SCOPED_TRACE(length);
    write_file(dir_ + "/cut.pcd", design.substr(0, length));
    const testing::expected_run expected =
        testing::listing_of_cut(records, design.substr(remark_start), length);
    expect_run(run({"Stichel", "cut.pcd"}), expected.listing,
               expected.message.empty() ? "" : expected.message + "\n", expected.status);
  }
}

TEST_F(Cli, SampleDesignGivesItsListing) {
  const std::string examples = std::string(STICHEL_SOURCE_DIR) + "/examples";
  const run_result made = run_shell("sh '" + examples + "/make-rose.sh' > remade.pcd");
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(read_file(dir_ + "/remade.pcd"), read_file(examples + "/rose.pcd"))
      << "rose.pcd is what its recipe makes";
  expect_run(run({"Stichel", examples + "/rose.pcd"}), read_file(examples + "/rose.txt"), "", 0);
}

}  // namespace
}  // namespace stichel
