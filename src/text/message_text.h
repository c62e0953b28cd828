// Text from outside, such as a file's name or a key read from the input,
// put into a message: a message is one line of valid UTF-8 that a terminal
// shows as it is, whatever the text held.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace stichel {

// `text` with each control character (U+0000 to U+001F, U+007F to U+009F)
// escaped as JSON writes it (\n, \t, \u001b, ...) and each byte that is not
// part of valid UTF-8 as \xHH; everything else as it is.
std::string message_text(std::string_view text);

// `text` as a JSON string, in double quotes, with the quote and the
// backslash escaped too; at most its first `longest` bytes, cut between
// characters and ended by "..." inside the quotes where something was left
// out.
std::string quoted_message_text(std::string_view text, std::size_t longest);

}  // namespace stichel
