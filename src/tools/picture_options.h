// The options that choose how a picture is drawn, the same for every tool
// that draws one (stichel-svg, stichel-png, stichel-gallery).
#pragma once

#include <getopt.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "tools/tool_options.h"
#include "views/picture_model.h"

namespace stichel::tool {

// The long options, for a tool's table of options (tool_options.h).
std::span<const ::option> picture_long_options();

// --look alone, for a tool that takes no other picture option.
inline constexpr ::option look_long_option = {"look", required_argument, nullptr, 0x204};

// The options as the usage line shows them.
inline constexpr std::string_view picture_usage =
    "[--look sewn|plan] [--y-down] [--plain] [--background '#rrggbb'] [--thread-width UNITS]";

// Takes the option of getopt value `value` into `options` and returns
// true, or returns false where it is none of the picture's. A fabric color
// that is not #rrggbb, or a thread width that is not a number of design
// units above 0 and up to 65535, is a usage error of `tool`.
// The longer side of a picture, a whole number of 16 to 4096 pixels, as
// `-s` gives it; any other is a usage error of `tool`.
std::uint32_t picture_size(const char* argument, const command_line& tool);

bool take_picture_option(int value, const char* argument, picture_options& options,
                         const command_line& tool);

}  // namespace stichel::tool
