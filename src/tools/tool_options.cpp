#include "tools/tool_options.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "format/failure.h"
#include "tools/tool_process.h"

namespace stichel::tool {
namespace {

// Values for the shared options, outside the range of any short option.
constexpr int help_option = 0x100;
constexpr int version_option = 0x101;

[[noreturn]] void write_and_exit(std::initializer_list<std::string_view> lines) {
  listing_output& out = standard_output();
  for (const std::string_view line : lines) out.put_text(line);
  std::exit(finish(EXIT_SUCCESS));
}

}  // namespace

std::string_view version() { return STICHEL_VERSION; }

int parse_options(int argc, char** argv, const command_line& tool,
                  std::string_view short_options, std::span<const ::option> long_options,
                  option_handler handle, void* context) {
  std::vector<::option> table(long_options.begin(), long_options.end());
  while (!table.empty() && table.back().name == nullptr) table.pop_back();
  table.push_back({"help", no_argument, nullptr, help_option});
  table.push_back({"version", no_argument, nullptr, version_option});
  table.push_back({nullptr, 0, nullptr, 0});
  // A leading ':' would silence getopt's own message, which says what is
  // wrong; the usage follows it.
  const std::string shorts(short_options);
  optind = 1;
  for (;;) {
    const int value = getopt_long(argc, argv, shorts.c_str(), table.data(), nullptr);
    if (value == -1) break;
    switch (value) {
      case help_option:
        write_and_exit({tool.usage, "\n"});
      case version_option:
        write_and_exit({tool.name, " ", version(), "\n"});
      case '?':
        usage_error(tool);
      default:
        handle(value, optarg, context);
    }
  }
  return optind;
}

void usage_error(const command_line& tool) { fail(tool.usage); }

}  // namespace stichel::tool
