// Ending a run on a failure.
//
// A failure is handled where it happens: the routine that meets it calls
// fail(), which never returns. What "ending" means belongs to whoever runs
// the walk: a tool delivers its output, prints the message and exits with
// status 1 (or, summarising many files, goes on with the next one); tests
// and the fuzzer catch it instead.
//
// Each thread has its own handler, so that workers reading designs side by
// side each end only their own design. A thread that has set none ends the
// process (std::abort).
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

// Sets the calling thread's handler.
void set_failure_handler(failure_handler handler);

// A handler that needs the state of the run it ends, which it is called
// with. It must not return either.
using failure_handler_of_run = void (*)(void* run,
                                        std::span<const std::string_view> message_parts);

// While it lives, the calling thread's failures go to `handler`, called
// with `run`; the handler before it comes back at its end. For a part of a
// run that ends apart from the rest, such as one design file of many.
class failure_scope {
 public:
  failure_scope(failure_handler_of_run handler, void* run);
  ~failure_scope();
  failure_scope(const failure_scope&) = delete;
  failure_scope& operator=(const failure_scope&) = delete;

  struct handler {
    failure_handler plain;
    failure_handler_of_run of_run;  // when set, called instead of `plain`
    void* run;
  };

 private:
  handler previous_;
};

[[noreturn]] void fail(std::string_view message);

// The report form "context: reason".
[[noreturn]] void fail(std::string_view context, std::string_view reason);

[[noreturn]] void fail_joined(std::initializer_list<std::string_view> message_parts);

// The system's text for an error number.
std::string_view error_text(int error_number);

std::string join_message(std::span<const std::string_view> message_parts);

}  // namespace stichel
