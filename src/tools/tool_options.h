// The command line of the companion tools: options parsed with getopt_long,
// so that every tool reads them alike. `--help` writes the usage on
// standard output and ends with status 0, `--version` writes the tool's name
// and the project's version, `--` ends the options, and a lone `-` is an
// operand. An unknown option or a missing option argument is the C
// library's message followed by the usage, on standard error, status 1.
#pragma once

#include <getopt.h>

#include <span>
#include <string_view>

namespace stichel::tool {

struct command_line {
  std::string_view name;   // the tool's name, for --version
  std::string_view usage;  // the whole usage line, "usage: NAME ..."
};

// The version that `--version` shows, set once in the build.
std::string_view version();

// Called for each option of the tool's own, with getopt's value for it and
// its argument (nullptr for an option without one).
using option_handler = void (*)(int value, const char* argument, void* context);

// Parses the options in `argv` and returns the index of the first operand.
// `short_options` and `long_options` are the tool's own options, as
// getopt_long takes them (the long table need not end in a zero entry);
// --help and --version are added here.
int parse_options(int argc, char** argv, const command_line& tool,
                  std::string_view short_options, std::span<const ::option> long_options,
                  option_handler handle, void* context);

// Writes the usage on standard error and ends the process with status 1.
[[noreturn]] void usage_error(const command_line& tool);

}  // namespace stichel::tool
