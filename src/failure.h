// Ending the listing on a failure.
//
// A failure is handled where it happens: the routine that meets it calls
// fail(), which never returns. What "ending" means belongs to whoever runs
// the listing: the tool flushes its listing, prints the message and exits
// with status 1; tests and the fuzzer catch it instead.
#pragma once

#include <string_view>

namespace stichel {

// Receives the whole message, without a line end. It must not return.
using failure_handler = void (*)(std::string_view message);

void set_failure_handler(failure_handler handler);

[[noreturn]] void fail(std::string_view message);

// The report form "context: reason".
[[noreturn]] void fail(std::string_view context, std::string_view reason);

// The system's text for an error number.
std::string_view error_text(int error_number);

}  // namespace stichel
