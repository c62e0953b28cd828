// Runs a tool's binary through the shell and takes what it wrote, for the
// end-to-end tests of the picture and the summary.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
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

}  // namespace stichel::testing
