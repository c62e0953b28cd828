// End-to-end: runs the built tool and checks standard output, standard
// error and the exit status exactly.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_design.h"

// POSIX leaves this declaration to the program. Both spawns below pass it on, so the tool runs in
// the environment of the test.
extern char** environ;

namespace stichel {
namespace {

using testing::test_design;

// Must be an absolute path: run() changes into the test's folder before the program starts, so a
// relative one would be looked up there.
const std::string binary = STICHEL_BINARY;

// Gives the bytes unchanged; a file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before a
// tool is started on it.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Where descriptor 1 of the started program leads. Only with `file` does run() return standard
// output in `out`.
enum class stdout_to { file, same_file_as_stderr, dev_full, closed };

// The status stays -1 when the program could not be started, which no exit status equals.
struct run_result {
  std::string out, err;
  int status = -1;
};

// Gives each test a new folder of its own, which is also the working directory of the programs
// that run() starts, so tests can name their files by relative paths.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X in place, so it needs a string it may change.
    std::string pattern = ::testing::TempDir() + "stichel-cli-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    write_file(path, bytes);
    return path;
  }

  // Runs `argv` (argv[0] is the program's name as started) with the tool's
  // binary, in the test's folder.
  run_result run(std::vector<std::string> argv, stdout_to where = stdout_to::file,
                 const std::string& program = binary) {
    // Both files are truncated by the run that opens them, so a test may call run() repeatedly and
    // read only the latest output.
    const std::string out_path = dir_ + "/.stdout", err_path = dir_ + "/.stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions take effect in the order they are added. The change of folder comes first, and
    // standard error is opened before the switch because one case copies descriptor 2.
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    switch (where) {
      case stdout_to::file:
        posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        break;
      case stdout_to::same_file_as_stderr:
        // A copy of the descriptor shares its file offset, so the two streams append to one
        // another instead of overwriting, and the file shows the order of the writes.
        posix_spawn_file_actions_adddup2(&actions, 2, 1);
        break;
      case stdout_to::dev_full:
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
        break;
      case stdout_to::closed:
        posix_spawn_file_actions_addclose(&actions, 1);
        break;
    }
    std::vector<char*> args;
    // These pointers lead into the strings of `argv`, which is this function's own copy and
    // outlives the spawn.
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    pid_t pid;
    run_result result;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ) != 0) {
      ADD_FAILURE() << "cannot start " << program;
      return result;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status;
    waitpid(pid, &status, 0);
    // Death by a signal is told apart from a refusal as shells do it: an abort, signal 6, gives
    // 134, while the tool's own failures are expected to give 1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = where == stdout_to::file ? read_file(out_path) : "";
    result.err = read_file(err_path);
    return result;
  }

  // The command runs in the test's folder, and its status is that of the shell.
  run_result run_shell(const std::string& command) {
    return run({"sh", "-c", command}, stdout_to::file, "/bin/sh");
  }

  std::string dir_;
};

// The three checks do not stop at a failure, so a mismatch in the output still shows the error
// text and the status.
void expect_run(const run_result& result, const std::string& out, const std::string& err,
                int status) {
  EXPECT_EQ(result.out, out);
  EXPECT_EQ(result.err, err);
  EXPECT_EQ(result.status, status);
}

// The smallest design that gives a line of nearly every kind. The stitch count of 1 covers the
// stitch alone, not the color change before it. Coordinates are a whole part and 256ths: 10 and
// 128 list as 10.5, 20 and 64 as 20.25.
test_design small_design() {
  test_design design;
  design.header(1, 1).color(255, 0, 0).stitch_count(1).color_change(5).stitch(10, 128, 20, 64);
  design.bmp_name("").raw("OK");
  return design;
}

// The listing of small_design(), to be kept in step with it. The empty BMP name gives no line, and
// the line end after "OK" is added by the tool, as the remark in the design has none.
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

// The design exists, so these runs fail for the number of arguments and not for a missing file.
// The usage text is the same whatever name the program was started under.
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
  file("three.pcd", "2\x01\x00");
  // A folder can be opened for reading and fails only at the first read, hence "read header" and
  // not "open file" in its report.
  mkdir((dir_ + "/folder").c_str(), 0755);
  const struct {
    const char* path;
    const char* err;
  } cases[] = {
      {"missing.pcd", "open file: No such file or directory\n"},
      {"folder", "read header: Is a directory\n"},
      {"empty.pcd", "read header: unexpected end of file\n"},
      {"three.pcd", "read header: unexpected end of file\n"},
      {"./Rose.PCD", "./Rose.PCD does not appear to be a design file.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    expect_run(run({"Stichel", c.path}), "", c.err, 1);
  }
  // The report repeats the path as it was given, neither shortened to the file's name nor, as
  // "./Rose.PCD" shows above, tidied.
  const std::string absolute = dir_ + "/Rose.PCD";
  expect_run(run({"Stichel", absolute}), "", absolute + " does not appear to be a design file.\n",
             1);
}

// Byte 25 falls after the color change and before the end of the stitch at byte 28, so the listing
// stops after "color 5" with no part of the stitch.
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

// Writing to /dev/full fails with "no space left", so a lost listing must turn even a good design
// into status 1.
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
  // Stops here if the plain file already fails, since its output is the measure for the pipe and
  // the FIFO.
  ASSERT_EQ(from_file.status, 0);
  EXPECT_EQ(from_file.out, small_listing.substr(0, small_listing.size() - 1) +
                               std::string(300'000, 'r') + "\n");

  expect_run(run_shell("cat big.pcd | '" + binary + "' /dev/stdin"), from_file.out, "", 0);
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  // Opening a FIFO waits for the other end, so the writer has to run in the background. With exec
  // the tool takes the shell's place and the status is its own.
  expect_run(run_shell("cat big.pcd > fifo & exec '" + binary + "' fifo"), from_file.out, "", 0);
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
  // If the tool kept this write end of its own input, it would never see the end of the file.
  posix_spawn_file_actions_addclose(&actions, input[1]);
  posix_spawn_file_actions_addclose(&actions, master);
  std::string program = binary, path = "/dev/stdin";
  char* argv[] = {program.data(), path.data(), nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  // With the test's copy closed, the tool holds the last slave end. Should it die early, the read
  // on the master fails and ends the loop below.
  close(slave);

  const std::string design = small_design().str();
  const std::size_t first_part = 28;  // up to the end of the stitch list
  ASSERT_EQ(write(input[1], design.data(), first_part), static_cast<ssize_t>(first_part));
  const std::string expected_first = small_listing.substr(0, small_listing.find("Remark:"));
  std::string seen;
  // One read may bring only part of the lines, so they are gathered until the expected length is
  // there. A wait of 10 seconds without output gives up, and the comparison then fails on the
  // shorter text.
  while (seen.size() < expected_first.size()) {
    pollfd ready{.fd = master, .events = POLLIN, .revents = 0};
    if (poll(&ready, 1, 10'000) != 1) break;
    char bytes[256];
    const ssize_t count = read(master, bytes, sizeof bytes);
    if (count <= 0) break;
    seen.append(bytes, static_cast<std::size_t>(count));
  }
  EXPECT_EQ(seen, expected_first);

  ASSERT_EQ(write(input[1], design.data() + first_part, design.size() - first_part),
            static_cast<ssize_t>(design.size() - first_part));
  // The remark runs to the end of the file, so the tool can finish only after this close.
  close(input[1]);
  int status;
  // The master stays open until the tool has ended, as writing the remark's lines to a terminal
  // without its master would fail.
  waitpid(pid, &status, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(Cli, SampleDesignGivesItsListing) {
  const std::string examples = std::string(STICHEL_SOURCE_DIR) + "/examples";
  // The shell already runs in the test's folder, so the remade design lands there and the examples
  // stay untouched.
  const run_result made = run_shell("sh '" + examples + "/make-rose.sh' > remade.pcd");
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(read_file(dir_ + "/remade.pcd"), read_file(examples + "/rose.pcd"))
      << "rose.pcd is what its recipe makes";
  expect_run(run({"Stichel", examples + "/rose.pcd"}), read_file(examples + "/rose.txt"), "", 0);
}

}  // namespace
}  // namespace stichel
