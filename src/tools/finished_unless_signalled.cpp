// finished_unless_signalled(), the same on Linux and Windows: only what
// holds signals back (signals_held) and how a signal is known
// (ending_signal()) differ, in each build's ending_signals.cpp.
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "tools/ending_signals.h"

namespace stichel::tool {

bool finished_unless_signalled(std::function<void()> work) {
  // Shared with the thread, which may outlive the wait.
  struct outcome {
    std::function<void()> work;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr error;
  };
  const auto shared = std::make_shared<outcome>();
  shared->work = std::move(work);
  try {
    // Started with every signal held back, which on Linux it keeps: they
    // all come to the threads that wait for them. On Windows the console's
    // events come to a thread of their own, which waits only while the
    // thread is started.
    const signals_held on_the_thread;
    std::thread([shared] {
      std::exception_ptr error;
      try {
        shared->work();
      } catch (...) {
        error = std::current_exception();
      }
      const std::lock_guard lock(shared->mutex);
      shared->error = std::move(error);
      shared->done = true;
      shared->ended.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    shared->work();
    return true;
  }
  // A signal's handler cannot wake a condition variable: the signal is
  // looked for every few hundredths of a second.
  std::unique_lock lock(shared->mutex);
  while (
      !shared->ended.wait_for(lock, std::chrono::milliseconds(20), [&] { return shared->done; })) {
    if (ending_signal() != 0) return false;
  }
  if (shared->error) std::rethrow_exception(shared->error);
  return true;
}

}  // namespace stichel::tool
