// The options that choose how a picture is drawn, the same for every tool
// that draws one (stichel-svg, stichel-png).
#pragma once

#include <getopt.h>

#include <span>
#include <string_view>

#include "tools/tool_options.h"
#include "views/picture_model.h"

namespace stichel::tool {

// The long options, for a tool's table of options (tool_options.h).
std::span<const ::option> picture_long_options();

// The options as the usage line shows them.
inline constexpr std::string_view picture_usage =
    "[--y-down] [--plain] [--background '#rrggbb'] [--thread-width UNITS]";

// Takes the option of getopt value `value` into `options` and returns
// true, or returns false where it is none of the picture's. A fabric color
// that is not #rrggbb, or a thread width that is not a number of design
// units above 0 and up to 65535, is a usage error of `tool`.
bool take_picture_option(int value, const char* argument, picture_options& options,
                         const command_line& tool);

}  // namespace stichel::tool
