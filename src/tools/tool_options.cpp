#include "tools/tool_options.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "format/failure.h"
#include "text/message_text.h"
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

// The long option of `table` that `given` ("--name" or "--name=value", or
// the start of a name) names, as getopt took it: the one whose name is
// given whole, or else those that it is the start of.
std::vector<const ::option*> long_options_named(std::span<const ::option> table,
                                                std::string_view given) {
  std::string_view name = given.substr(2);
  name = name.substr(0, name.find('='));
  std::vector<const ::option*> found;
  for (const ::option& candidate : table) {
    if (candidate.name == nullptr) break;
    const std::string_view whole(candidate.name);
    if (whole == name) return {&candidate};
    if (whole.starts_with(name)) found.push_back(&candidate);
  }
  return found;
}

// What getopt finds wrong with an option, in its own words, but after the
// tool's name, not the path it was run by, and with the option as given
// made safe to show: getopt would write it as it is, controls and all.
// `given` is the argument that held it where it was a long option.
[[noreturn]] void option_error(const command_line& tool, std::span<const ::option> table,
                               bool missing_argument, const char* given) {
  std::string message;
  if (given == nullptr) {
    const std::string option = message_text(std::string(1, static_cast<char>(optopt)));
    message = (missing_argument ? "option requires an argument -- '" : "invalid option -- '") +
              option + "'";
  } else {
    const std::vector<const ::option*> named = long_options_named(table, given);
    const std::string shown = message_text(given);
    if (named.size() == 1 && optopt != 0) {
      message = std::string("option '--") + named.front()->name +
                (missing_argument ? "' requires an argument" : "' doesn't allow an argument");
    } else if (named.size() > 1) {
      message = "option '" + shown + "' is ambiguous; possibilities:";
      for (const ::option* possible : named) message += std::string(" '--") + possible->name + "'";
    } else {
      message = "unrecognized option '" + shown + "'";
    }
  }
  const std::string_view parts[] = {tool.name, ": ", message};
  print_message(parts);
  usage_error(tool);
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
  // getopt's own messages are silenced (opterr, and the leading ':' that
  // tells a missing argument apart); option_error() says what is wrong,
  // and the usage follows it.
  const std::string shorts = ":" + std::string(short_options);
  opterr = 0;
  optind = 1;
  for (;;) {
    const int before = optind;
    const int value = getopt_long(argc, argv, shorts.c_str(), table.data(), nullptr);
    if (value == -1) break;
    switch (value) {
      case help_option:
        write_and_exit({tool.usage, "\n"});
      case version_option:
        write_and_exit({tool.name, " ", version(), "\n"});
      case '?':
      case ':': {
        // A long option is the argument getopt has just passed; a letter
        // of short options within an argument ("-0x") is not passed yet,
        // and an argument of them never starts with "--".
        const char* given = argv[optind - 1];
        const bool long_option = optind > before && std::string_view(given).starts_with("--");
        option_error(tool, table, value == ':', long_option ? given : nullptr);
      }
      default:
        handle(value, optarg, context);
    }
  }
  return optind;
}

void usage_error(const command_line& tool) { fail(tool.usage); }

}  // namespace stichel::tool
