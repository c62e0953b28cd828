// The design's own bytes on its sheet, for the stitch player: a script
// file beside the sheet, designs/N-design.js, which sets the bytes as
// base64 text for the player's script (player.js, one for the whole
// gallery) to draw the design from. A script, because a page opened from
// the disk may load scripts but not read a file beside it.
//
// The bytes are the part of the file that the picture is drawn from,
// from the header to the end of the BMP name, or as far as a damaged file
// was read: the remark after it is on the sheet as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "text/output.h"

namespace stichel::gallery {

// The most bytes that a sheet carries. The largest part that a design's
// picture is drawn from, 65535 stitches and as many color changes with a
// map of 65535 colors, is 1.4 MiB; only a file of very many records of
// no known kind has a larger one, whose sheet shows the card's picture
// and says why it has no player.
inline constexpr std::size_t largest_carried_design = std::size_t{2} << 20;

// The player's script, beside the index.
inline constexpr std::string_view player_script_name = "player.js";

// designs/N-design.js for design `number`.
std::string design_script_name(std::uint32_t number);

// The script that carries `bytes`.
void write_design_script(listing_output& out, std::span<const std::uint8_t> bytes);

}  // namespace stichel::gallery
