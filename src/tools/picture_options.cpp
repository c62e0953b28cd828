/*
 * Turns picture options into a picture_options and the -s argument into a number. A tool's getopt
 * callback, as in stichel-png, offers each value to take_picture_option and handles it itself when
 * that returns false. An argument that does not parse is reported under the tool's name and ends
 * in usage_error, so what is stored or returned has passed its check.
 */
#include "tools/picture_options.h"

#include <charconv>
#include <optional>
#include <string>

#include "text/message_text.h"
#include "tools/tool_process.h"

namespace stichel::tool {
namespace {

// Above every character, so that no value is taken for a short option, and
// above those of --help and --version (tool_options.cpp).
enum option_value {
  // The values count up from here, which makes look_option 0x204; stichel-png's own start at
  // 0x300, and the two ranges must not meet.
  y_down_option = 0x200,
  plain_option,
  background_option,
  thread_width_option,
  look_option
};

// No all-zero entry closes the table, which lets a tool copy it and append its own options.
constexpr ::option long_options[] = {
    {"y-down", no_argument, nullptr, y_down_option},
    {"plain", no_argument, nullptr, plain_option},
    {"background", required_argument, nullptr, background_option},
    {"thread-width", required_argument, nullptr, thread_width_option},
    look_long_option};
// The header writes this value out as a number, so an option put in before look_option stops the
// build here.
static_assert(look_long_option.val == look_option);

// A fabric color that is not #rrggbb: a wrong argument, as getopt reports,
// shown on one line whatever it holds.
[[noreturn]] void bad_background(const char* argument, const command_line& tool) {
  const std::string shown = message_text(argument);
  const std::string_view parts[] = {tool.name, ": --background takes a color as #rrggbb, not '",
                                    shown, "'"};
  print_message(parts);
  usage_error(tool);
}

[[noreturn]] void bad_thread_width(const char* argument, const command_line& tool) {
  const std::string shown = message_text(argument);
  const std::string_view parts[] = {
      tool.name, ": --thread-width takes a width in design units above 0 and up to 65535, not '",
      shown, "'"};
  print_message(parts);
  usage_error(tool);
}

[[noreturn]] void bad_look(const char* argument, const command_line& tool) {
  const std::string shown = message_text(argument);
  const std::string_view parts[] = {tool.name, ": --look takes sewn or plan, not '", shown, "'"};
  print_message(parts);
  usage_error(tool);
}

}  // namespace

std::uint32_t picture_size(const char* argument, const command_line& tool) {
  const std::string_view text(argument);
  std::uint32_t size = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  // The number must fill the whole argument: 800px stops at the p, -5 is no unsigned number, and
  // 99999999999 overflows with an error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      size < least_picture_size || size > most_picture_size) {
    const std::string shown = message_text(argument);
    const std::string_view parts[] = {tool.name, ": -s takes a size of 16 to 4096 pixels, not '",
                                      shown, "'"};
    print_message(parts);
    usage_error(tool);
  }
  return size;
}

std::span<const ::option> picture_long_options() { return long_options; }

bool take_picture_option(int value, const char* argument, picture_options& options,
                         const command_line& tool) {
  switch (value) {
    case y_down_option:
      options.axis = y_axis::down;
      return true;
    case plain_option:
      options.plain = true;
      return true;
    case background_option: {
      const std::optional<rgb_color> color = parse_hex_color(argument);
      // bad_background does not return, so the optional is read only when it holds a color; given
      // twice, the option keeps its last value.
      if (!color) bad_background(argument, tool);
      options.background = *color;
      return true;
    }
    case thread_width_option: {
      const std::optional<std::int64_t> width = parse_thread_width(argument);
      if (!width) bad_thread_width(argument, tool);
      options.thread_width = *width;
      return true;
    }
    case look_option: {
      const std::optional<picture_look> look = parse_picture_look(argument);
      if (!look) bad_look(argument, tool);
      options.look = *look;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace stichel::tool
