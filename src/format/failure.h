// Ending a run on a failure.
//
// A failure is handled where it happens: the routine that meets it calls
// fail(), which never returns. What "ending" means belongs to whoever runs
// the walk: a tool delivers its output, prints the message and exits with
// status 1 (or, summarising many files, goes on with the next one); tests
// and the fuzzer catch it instead.
//
// The message comes in parts, so that reporting takes no memory: a run that
// fails for want of memory can still say so.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace stichel {

// Receives the message in parts, to be joined, without a line end. It must
// not return.
using failure_handler = void (*)(std::span<const std::string_view> message_parts);

void set_failure_handler(failure_handler handler);

[[noreturn]] void fail(std::string_view message);

// The report form "context: reason".
[[noreturn]] void fail(std::string_view context, std::string_view reason);

[[noreturn]] void fail_joined(std::initializer_list<std::string_view> message_parts);

// The system's text for an error number.
std::string_view error_text(int error_number);

std::string join_message(std::span<const std::string_view> message_parts);

}  // namespace stichel
