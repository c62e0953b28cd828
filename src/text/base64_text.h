// Bytes as base64 text (RFC 4648, with padding, in one line), the form in
// which a script carries binary data that a browser decodes with atob().
#pragma once

#include <cstdint>
#include <span>

#include "text/output.h"

namespace stichel {

void put_base64(listing_output& out, std::span<const std::uint8_t> bytes);

}  // namespace stichel
