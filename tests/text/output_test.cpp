#include "text/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "format/failure.h"
#include "text/line.h"
#include "support/memory_run.h"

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
  for (int i = 0; i < 30; ++i) listing_line(out).decimal<6>(12345).end();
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

// A line longer than the room it takes at a time comes out whole, in both
// modes and through the smallest buffer: long text, and more fields than
// the room holds.
TEST(Output, LineLongerThanItsRoomComesOutWhole) {
  const std::string long_text(300, 't');
  std::string fields;
  for (int i = 0; i < 12; ++i) fields += "18446744073709551615,#0a0b0c,-1.5 ";
  const struct {
    const char* name;
    void (*write)(listing_output& out);
    std::string expected;
  } cases[] = {
      {"long text",
       [](listing_output& out) {
         listing_line(out).text("a").text(std::string(300, 't')).text("b").end();
       },
       "a" + long_text + "b\n"},
      {"many fields",
       [](listing_output& out) {
         listing_line line(out);
         for (int i = 0; i < 12; ++i) {
           line.decimal64(UINT64_MAX).text(",").hex_color(10, 11, 12).text(",").exact(-384).space();
         }
         line.end();
       },
       fields + "\n"},
  };
  for (const auto& c : cases) {
    for (const delivery mode : {delivery::buffered, delivery::every_line}) {
      SCOPED_TRACE(c.name);
      recording_sink sink;
      buffer space;
      listing_output out(sink, mode, space);
      listing_line(out).text("first line").end();
      c.write(out);
      listing_line(out).text("last line").end();
      EXPECT_TRUE(out.flush());
      std::string all;
      for (const auto& w : sink.writes) all += w;
      EXPECT_EQ(all, "first line\n" + c.expected + "last line\n");
    }
  }
}

// A piece that would not fit the room left in a line goes out through
// fresh room: nothing is written past the buffer, even by a line that took
// the buffer's last room. The buffer is followed by guard bytes that must
// stay as they were.
TEST(Output, PiecesNeverWritePastTheBuffer) {
  const struct {
    const char* name;
    void (*piece)(listing_line& line);
    std::string text;
  } cases[] = {
      {"text that fits", [](listing_line& line) { line.text("123456"); }, "123456"},
      {"text one byte too long", [](listing_line& line) { line.text("1234567"); }, "1234567"},
      {"text longer than the room left",
       [](listing_line& line) { line.text("1234567890abcdef"); }, "1234567890abcdef"},
      {"a 64-bit number", [](listing_line& line) { line.decimal64(UINT64_MAX); },
       "18446744073709551615"},
      {"a coordinate", [](listing_line& line) { line.coordinate(0xFFFFFF); }, "65536"},
      {"an exact number", [](listing_line& line) { line.exact(-0x7FFFFFFFFF); },
       "-2147483647.99609375"},
  };
  constexpr std::size_t guard_size = 64;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recording_sink sink;
    std::vector<char> storage(listing_output::minimum_buffer_size + guard_size, '#');
    listing_output out(sink, delivery::buffered,
                       std::span<char>(storage.data(), listing_output::minimum_buffer_size));
    // The line starts where exactly its room is left, and its first piece
    // leaves 6 bytes of it.
    const std::size_t start = listing_output::minimum_buffer_size - listing_line::room;
    out.put_text(std::string(start, 'p'));
    listing_line line(out);
    line.text(std::string(listing_line::room - 6, 'a'));
    c.piece(line);
    line.end();
    EXPECT_EQ(std::string(storage.end() - guard_size, storage.end()),
              std::string(guard_size, '#'));
    EXPECT_TRUE(out.flush());
    std::string all;
    for (const auto& w : sink.writes) all += w;
    EXPECT_EQ(all, std::string(start, 'p') + std::string(listing_line::room - 6, 'a') + c.text +
                       "\n");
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
