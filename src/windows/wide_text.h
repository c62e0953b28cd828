// UTF-8 text as the wide text of the Windows API, and back.
#pragma once

#include <string>
#include <string_view>

namespace stichel::windows {

// Bytes that are not UTF-8 become U+FFFD, as the system's own conversion
// makes them.
std::wstring wide_text(std::string_view utf8);
std::string utf8_text(std::wstring_view wide);

}  // namespace stichel::windows
