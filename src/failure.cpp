#include "failure.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace stichel {
namespace {

// Without a handler nobody could deliver the message; ending at once is the
// only thing left that cannot be mistaken for success.
[[noreturn]] void abort_without_handler(std::string_view) { std::abort(); }

failure_handler current_handler = abort_without_handler;

}  // namespace

void set_failure_handler(failure_handler handler) { current_handler = handler; }

void fail(std::string_view message) {
  current_handler(message);
  std::abort();  // a handler that returns has broken its contract
}

void fail(std::string_view context, std::string_view reason) {
  std::string message;
  message.reserve(context.size() + 2 + reason.size());
  message.append(context).append(": ").append(reason);
  fail(message);
}

std::string_view error_text(int error_number) { return std::strerror(error_number); }

}  // namespace stichel
