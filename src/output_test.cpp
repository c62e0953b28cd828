#include "output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "failure.h"

namespace stichel {
namespace {

// Records every delivery, and can be told to fail with ENOSPC.
class recording_sink final : public byte_sink {
 public:
  bool write_all(std::string_view bytes) override {
    if (failing) {
      errno = ENOSPC;
      return false;
    }
    writes.emplace_back(bytes);
    return true;
  }
  std::vector<std::string> writes;
  bool failing = false;
};

[[noreturn]] void throw_message(std::string_view message) {
  throw std::runtime_error(std::string(message));
}

TEST(Output, BufferedDeliversOnlyWhenFullOrFlushed) {
  recording_sink sink;
  listing_output out(sink, delivery::buffered, 64);
  for (int i = 0; i < 10; ++i) {
    out.put_decimal(12345, 6);
    out.end_line();
  }
  // 70 bytes through a 64-byte buffer: one delivery when it filled.
  ASSERT_EQ(sink.writes.size(), 1u);
  EXPECT_GT(sink.writes[0].size(), 40u);
  EXPECT_TRUE(out.flush());
  ASSERT_EQ(sink.writes.size(), 2u);
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += " 12345\n";
  EXPECT_EQ(sink.writes[0] + sink.writes[1], expected);
}

TEST(Output, EveryLineDeliversEachLineEnd) {
  recording_sink sink;
  listing_output out(sink, delivery::every_line);
  out.put("mode: MAXI");
  EXPECT_TRUE(sink.writes.empty());
  out.end_line();
  out.put_text("remark\nwith lines");
  out.end_line();
  EXPECT_EQ(sink.writes, (std::vector<std::string>{"mode: MAXI\n", "remark\nwith lines", "\n"}));
}

TEST(Output, LongTextGoesOutWhole) {
  recording_sink sink;
  listing_output out(sink, delivery::buffered, 64);
  const std::string text(1000, 'x');
  out.put("ab");
  out.put(text);
  EXPECT_TRUE(out.flush());
  std::string all;
  for (const auto& w : sink.writes) all += w;
  EXPECT_EQ(all, "ab" + text);
}

TEST(Output, LostOutputIsReportedOnceAndNothingMoreIsWritten) {
  set_failure_handler(throw_message);
  recording_sink sink;
  listing_output out(sink, delivery::buffered, 64);
  sink.failing = true;
  try {
    for (int i = 0; i < 100; ++i) out.put("0123456789");
    FAIL() << "no failure";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "write listing: No space left on device");
  }
  EXPECT_TRUE(out.failure_reported());
  sink.failing = false;
  out.put("later");
  EXPECT_FALSE(out.flush());
  EXPECT_TRUE(sink.writes.empty());
  EXPECT_EQ(out.error_number(), ENOSPC);
}

TEST(Output, FailedFinalFlushIsNotSuccess) {
  recording_sink sink;
  listing_output out(sink, delivery::buffered);
  out.put("listing");
  sink.failing = true;
  EXPECT_FALSE(out.flush());
  EXPECT_FALSE(out.failure_reported());
  EXPECT_EQ(out.error_number(), ENOSPC);
}

}  // namespace
}  // namespace stichel
