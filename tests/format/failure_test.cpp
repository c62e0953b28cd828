// Failures go to the handler of the thread that meets them: a scope sends
// them to the run it names, and the handler before it comes back after it.
#include "format/failure.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace stichel {
namespace {

struct plain_failure {
  std::string message;
};
struct run_failure {
  int run;
  std::string message;
};

[[noreturn]] void throw_plain(std::span<const std::string_view> parts) {
  throw plain_failure{join_message(parts)};
}

[[noreturn]] void throw_for_run(void* run, std::span<const std::string_view> parts) {
  throw run_failure{*static_cast<int*>(run), join_message(parts)};
}

// The run whose handler received a failure, or -1 for the plain handler.
int run_that_got(std::string_view message) {
  try {
    fail("read stitch", message);
  } catch (const run_failure& failure) {
    EXPECT_EQ(failure.message, "read stitch: " + std::string(message));
    return failure.run;
  } catch (const plain_failure& failure) {
    EXPECT_EQ(failure.message, "read stitch: " + std::string(message));
    return -1;
  }
}

TEST(Failure, ScopesNestAndEndPerThread) {
  set_failure_handler(throw_plain);
  EXPECT_EQ(run_that_got("before"), -1);
  int outer = 1, inner = 2;
  {
    const failure_scope first(throw_for_run, &outer);
    EXPECT_EQ(run_that_got("outer"), 1);
    {
      const failure_scope second(throw_for_run, &inner);
      EXPECT_EQ(run_that_got("inner"), 2);
    }
    EXPECT_EQ(run_that_got("outer again"), 1);
  }
  EXPECT_EQ(run_that_got("after"), -1);

  // Threads, each with a scope of its own, at the same time.
  std::vector<int> runs(8), got(8, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    runs[i] = 100 + i;
    threads.emplace_back([&, i] {
      set_failure_handler(throw_plain);
      const failure_scope mine(throw_for_run, &runs[i]);
      for (int k = 0; k < 1000; ++k) {
        if (run_that_got("unexpected end of file") != runs[i]) return;
      }
      got[i] = runs[i];
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(got, runs);
  EXPECT_EQ(run_that_got("on the first thread"), -1);
}

}  // namespace
}  // namespace stichel
