#include "output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "failure.h"
#include "line.h"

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
  listing_output out(sink, delivery::buffered, listing_output::minimum_buffer_size);
  for (int i = 0; i < 30; ++i) listing_line(out).decimal(12345, 6).end();
  // 210 bytes through a 256-byte buffer: one delivery when it filled.
  ASSERT_EQ(sink.writes.size(), 1u);
  EXPECT_GT(sink.writes[0].size(), 256u - listing_line::room);
  EXPECT_TRUE(out.flush());
  ASSERT_EQ(sink.writes.size(), 2u);
  std::string expected;
  for (int i = 0; i < 30; ++i) expected += " 12345\n";
  EXPECT_EQ(sink.writes[0] + sink.writes[1], expected);
}

TEST(Output, EveryLineDeliversEachLineEnd) {
  recording_sink sink;
  listing_output out(sink, delivery::every_line);
  out.put_text("no line end");
  EXPECT_TRUE(sink.writes.empty());
  listing_line(out).text(": mode: MAXI").end();
  out.put_text("remark\nwith lines");
  listing_line(out).end();
  EXPECT_EQ(sink.writes,
            (std::vector<std::string>{"no line end: mode: MAXI\n", "remark\nwith lines", "\n"}));
}

TEST(Output, LongTextGoesOutWhole) {
  recording_sink sink;
  listing_output out(sink, delivery::buffered, listing_output::minimum_buffer_size);
  const std::string text(1000, 'x');
  out.put_text("ab");
  out.put_text(text);
  EXPECT_TRUE(out.flush());
  std::string all;
  for (const auto& w : sink.writes) all += w;
  EXPECT_EQ(all, "ab" + text);
}

TEST(Output, LostOutputIsReportedOnceAndNothingMoreIsWritten) {
  set_failure_handler(throw_message);
  recording_sink sink;
  listing_output out(sink, delivery::buffered, listing_output::minimum_buffer_size);
  sink.failing = true;
  try {
    for (int i = 0; i < 100; ++i) out.put_text("0123456789");
    FAIL() << "no failure";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "write listing: No space left on device");
  }
  EXPECT_TRUE(out.failure_reported());
  sink.failing = false;
  out.put_text("later");
  EXPECT_FALSE(out.flush());
  EXPECT_TRUE(sink.writes.empty());
  EXPECT_EQ(out.error_number(), ENOSPC);
}

TEST(Output, FailedFinalFlushIsNotSuccess) {
  recording_sink sink;
  listing_output out(sink, delivery::buffered);
  out.put_text("listing");
  sink.failing = true;
  EXPECT_FALSE(out.flush());
  EXPECT_FALSE(out.failure_reported());
  EXPECT_EQ(out.error_number(), ENOSPC);
}

}  // namespace
}  // namespace stichel
