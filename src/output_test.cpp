#include "output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "failure.h"
#include "line.h"
#include "memory_run.h"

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

struct buffer {
  explicit buffer(std::size_t size = listing_output::minimum_buffer_size) : bytes(size) {}
  std::vector<char> bytes;
  operator std::span<char>() { return bytes; }
};

TEST(Output, BufferedDeliversOnlyWhenFullOrFlushed) {
  recording_sink sink;
  buffer space;
  listing_output out(sink, delivery::buffered, space);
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

// On a terminal a line goes out at its end, and free text at once, with or
// without line ends of its own.
TEST(Output, EveryLineDeliversEachLineEndAndEachText) {
  recording_sink sink;
  buffer space;
  listing_output out(sink, delivery::every_line, space);
  listing_line(out).text("mode: ").keep();
  EXPECT_TRUE(sink.writes.empty());
  listing_line(out).text("MAXI").end();
  out.put_text("remark without line end");
  out.put_text("remark\nwith lines");
  listing_line(out).end();
  EXPECT_EQ(sink.writes, (std::vector<std::string>{"mode: MAXI\n", "remark without line end",
                                                   "remark\nwith lines", "\n"}));
}

TEST(Output, LongTextGoesOutWholeAndInOrder) {
  for (const std::size_t length : {std::size_t{1000}, listing_output::direct_text_size}) {
    SCOPED_TRACE(length);
    recording_sink sink;
    buffer space;
    listing_output out(sink, delivery::buffered, space);
    const std::string text(length, 'x');
    out.put_text("ab");
    out.put_text(text);
    out.put_text("cd");
    EXPECT_TRUE(out.flush());
    std::string all;
    for (const auto& w : sink.writes) all += w;
    EXPECT_EQ(all, "ab" + text + "cd");
  }
}

TEST(Output, LostOutputIsReportedOnceAndNothingMoreIsWritten) {
  set_failure_handler(throw_run_failure);
  recording_sink sink;
  buffer space;
  listing_output out(sink, delivery::buffered, space, "write picture");
  sink.failing = true;
  try {
    for (int i = 0; i < 100; ++i) out.put_text("0123456789");
    FAIL() << "no failure";
  } catch (const run_failure& failure) {
    EXPECT_EQ(failure.message, "write picture: No space left on device");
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
  buffer space;
  listing_output out(sink, delivery::buffered, space);
  out.put_text("listing");
  sink.failing = true;
  EXPECT_FALSE(out.flush());
  EXPECT_FALSE(out.failure_reported());
  EXPECT_EQ(out.error_number(), ENOSPC);
}

// Text that lies in a file may be moved by the sink instead of copied;
// what the sink cannot move is written, and a real failure is the output's.
TEST(Output, FileTextMovedWrittenOrLost) {
  class moving_sink final : public byte_sink {
   public:
    bool write_all(std::string_view bytes) override {
      text.append(bytes);
      return true;
    }
    std::size_t move_from_file(const file_region& from, std::size_t length) override {
      const std::size_t moved = std::min(length, can_move);
      text.append(moved, '@');  // stands for bytes moved from the file
      moved_at = from.offset;
      errno = moved < length ? why : 0;
      return moved;
    }
    std::string text;
    std::size_t can_move = 0;
    int why = 0;
    std::uint64_t moved_at = 0;
  };
  const std::string long_text(listing_output::direct_text_size, 'x');
  const struct {
    std::size_t can_move;
    int why;
    std::string out;
    int error;
  } cases[] = {
      {long_text.size(), 0, "ab" + std::string(long_text.size(), '@'), 0},
      {10, ENOSYS, "ab" + std::string(10, '@') + long_text.substr(10), 0},
      {10, 0, "ab" + std::string(10, '@') + long_text.substr(10), 0},  // the file ended
      {10, EIO, "ab" + std::string(10, '@'), EIO},
  };
  set_failure_handler(throw_run_failure);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    moving_sink sink;
    sink.can_move = c.can_move;
    sink.why = c.why;
    buffer space;
    listing_output out(sink, delivery::buffered, space);
    out.put_text("ab");
    try {
      out.put_file_text(long_text, {.fd = 5, .offset = 1234});
      out.put_file_text("short", {.fd = 5, .offset = 99});  // copied, not moved
      EXPECT_TRUE(out.flush());
      EXPECT_EQ(sink.text, c.out + "short");
    } catch (const run_failure& failure) {
      EXPECT_EQ(failure.message, "write listing: Input/output error");
      EXPECT_EQ(sink.text, c.out);
    }
    EXPECT_EQ(out.error_number(), c.error);
    EXPECT_EQ(sink.moved_at, 1234u);
  }
}

// A write that takes nothing would be tried again for ever.
TEST(Output, WriteThatTakesNothingFails) {
  static int calls = 0;
  fd_sink sink(1, [](int, const void*, std::size_t) -> ssize_t {
    ++calls;
    return 0;
  });
  errno = 0;
  EXPECT_FALSE(sink.write_all("listing"));
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(calls, 1);
}

// A non-blocking pipe takes what fits and then refuses: that is no
// complete write.
TEST(Output, PartialWriteIntoAFullPipeFails) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  const int capacity = fcntl(fds[1], F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  const std::string bytes(static_cast<std::size_t>(capacity) + 4096, 'x');
  fd_sink sink(fds[1]);
  errno = 0;
  EXPECT_FALSE(sink.write_all(bytes));
  EXPECT_EQ(errno, EAGAIN);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace stichel
