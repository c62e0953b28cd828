#include "format/failure.h"

#include <cstdlib>
#include <cstring>

namespace stichel {
namespace {

// Without a handler nobody could deliver the message; ending at once is the
// only thing left that cannot be mistaken for success.
[[noreturn]] void abort_without_handler(std::span<const std::string_view>) { std::abort(); }

thread_local failure_scope::handler current_handler = {abort_without_handler, nullptr, nullptr};

[[noreturn]] void fail_parts(std::span<const std::string_view> parts) {
  const failure_scope::handler handler = current_handler;
  if (handler.of_run != nullptr) {
    handler.of_run(handler.run, parts);
  } else {
    handler.plain(parts);
  }
  std::abort();  // a handler that returns has broken its contract
}

}  // namespace

void set_failure_handler(failure_handler handler) { current_handler = {handler, nullptr, nullptr}; }

failure_scope::failure_scope(failure_handler_of_run handler, void* run)
    : previous_(current_handler) {
  current_handler = {previous_.plain, handler, run};
}

failure_scope::~failure_scope() { current_handler = previous_; }

void fail(std::string_view message) { fail_parts({&message, 1}); }

void fail(std::string_view context, std::string_view reason) {
  fail_joined({context, ": ", reason});
}

void fail_joined(std::initializer_list<std::string_view> message_parts) {
  fail_parts({message_parts.begin(), message_parts.size()});
}

std::string_view error_text(int error_number) { return std::strerror(error_number); }

std::string join_message(std::span<const std::string_view> message_parts) {
  std::string message;
  for (const std::string_view part : message_parts) message.append(part);
  return message;
}

}  // namespace stichel
