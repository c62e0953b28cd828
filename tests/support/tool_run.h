// Runs a tool's binary through the shell and takes what it wrote, for the
// end-to-end tests of the picture and the summary.
#pragma once

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace stichel::testing {

struct tool_run {
  std::string out, err;
  int status = -1;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each argument is quoted for the shell; `input` is a shell redirection of
// standard input.
inline tool_run run_tool(const std::vector<std::string>& argv,
                         const std::string& input = "< /dev/null") {
  const std::string out = (std::filesystem::temp_directory_path() /
                           ("stichel-tool-" + std::to_string(getpid())))
                              .string();
  std::string command;
  for (const auto& arg : argv) command += "'" + arg + "' ";
  command += "> '" + out + ".out' 2> '" + out + ".err' " + input;
  const int status = std::system(command.c_str());
  tool_run result;
  result.out = read_file(out + ".out");
  result.err = read_file(out + ".err");
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::filesystem::remove(out + ".out");
  std::filesystem::remove(out + ".err");
  return result;
}

// A tool reading /dev/stdin from a pipe that the test writes, and writing
// into a pipe that the test reads, for what it delivers while its input is
// still being written.
class piped_tool {
 public:
  explicit piped_tool(const std::string& binary) {
    int input[2], output[2];
    if (pipe(input) != 0 || pipe(output) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(input[0], 0);
      dup2(output[1], 1);
      for (const int fd : {input[0], input[1], output[0], output[1]}) close(fd);
      execl(binary.c_str(), binary.c_str(), "/dev/stdin", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(input[0]);
    close(output[1]);
    input_ = input[1];
    output_ = output[0];
  }
  piped_tool(const piped_tool&) = delete;
  piped_tool& operator=(const piped_tool&) = delete;
  ~piped_tool() {
    if (pid_ > 0) finish();
  }

  bool started() const { return pid_ > 0; }

  bool write(std::string_view bytes) const {
    return ::write(input_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  // Appends to `seen` up to `most` bytes that the tool writes within ten
  // seconds; false when nothing came.
  bool read_some(std::string& seen, std::size_t most) const {
    pollfd ready{.fd = output_, .events = POLLIN, .revents = 0};
    if (poll(&ready, 1, 10'000) != 1) return false;
    std::string bytes(most, '\0');
    const ssize_t count = read(output_, bytes.data(), most);
    if (count <= 0) return false;
    seen.append(bytes, 0, static_cast<std::size_t>(count));
    return true;
  }

  // Ends the input, as the end of the file.
  void close_input() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }

  // Ends the input, waits for the tool and returns its exit status, or -1
  // when it did not exit.
  int finish() {
    close_input();
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    close(output_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  int output_fd() const { return output_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1, output_ = -1;
};

}  // namespace stichel::testing
