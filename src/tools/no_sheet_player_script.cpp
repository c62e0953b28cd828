// The tools built without the sheet player (cmake/sheet-player.cmake).
#include "tools/sheet_player_script.h"

namespace stichel::tool {

std::span<const std::string_view> sheet_player_script() { return {}; }

}  // namespace stichel::tool
