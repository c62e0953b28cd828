// Text and bytes written into JSON exactly: strings of valid UTF-8 escaped
// as JSON requires and nothing more, and bytes as lower-case hexadecimal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "text/output.h"

namespace stichel {

// Whether `text` is well-formed UTF-8: no overlong form, surrogate, code
// point above U+10FFFF or unfinished sequence.
bool is_valid_utf8(std::string_view text);

// The length of `text` without the start of a sequence that its last bytes
// leave unfinished, so that a text cut into pieces can be cut between its
// characters.
std::size_t without_unfinished_sequence(std::string_view text);

// Writes valid UTF-8 as a JSON string, quotes included: the quote, the
// backslash and the control characters escaped, everything else as it is.
void put_json_text(listing_output& out, std::string_view valid_utf8);

// The same without the quotes, for a string written in pieces.
void put_json_escaped(listing_output& out, std::string_view valid_utf8);

// Writes `bytes` as two lower-case hexadecimal digits each, no quotes.
void put_hex_bytes(listing_output& out, std::span<const std::uint8_t> bytes);

}  // namespace stichel
