// The script that a gallery's sheets share, player.js: the web page's
// WebAssembly module and its stitch player, which draw a sheet's design
// from the bytes it carries. It is built with Emscripten from the tools'
// own walk and views (src/web), and is not in tools built without it,
// whose sheets each have a picture of their own instead.
#pragma once

#include <span>
#include <string_view>

namespace stichel::tool {

// The script in pieces, one after another, each short enough for any
// compiler to take as a string literal; none without the player.
std::span<const std::string_view> sheet_player_script();

}  // namespace stichel::tool
