/*
 * Tests the buffered reader on sources in memory that serve small pieces or fail at a chosen byte,
 * and compares the messages of the failures it reports.
 */
#include "design_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "failure.h"

namespace stichel {
namespace {

// A handler must not return, since fail() aborts after it; the exception leaves fail() and carries
// the message to the test.
[[noreturn]] void throw_message(std::string_view message) {
  throw std::runtime_error(std::string(message));
}

class DesignFile : public ::testing::Test {
 protected:
  void SetUp() override { set_failure_handler(throw_message); }

  static std::string failure_of(design_file& file, std::string_view context) {
    try {
      file.read_record<9>(context);
    } catch (const std::runtime_error& failure) {
      return failure.what();
    }
    return "no failure";
  }
};

TEST_F(DesignFile, RecordsSpanManySmallReads) {
  // More than the 131072 bytes of the buffer, so even the largest reads need a refill: 14563
  // records use 131067 bytes, and the next has 5 bytes before the refill and 4 after it.
  std::vector<std::uint8_t> bytes(200'000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  for (const std::size_t read_size : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
    memory_source source(bytes);
    source.limit_read_size(read_size);
    design_file file(source, "d.pcd");
    std::size_t offset = 0;
    // The 22222 whole records take 199998 bytes, which leaves 2 for read_available().
    while (offset + 9 <= bytes.size()) {
      const auto record = file.read_record<9>("read stitch");
      ASSERT_EQ(record[0], bytes[offset]) << offset;
      ASSERT_EQ(record[8], bytes[offset + 8]) << offset;
      offset += 9;
    }
    std::size_t rest = 0;
    for (auto chunk = file.read_available("read remark"); !chunk.empty();
         chunk = file.read_available("read remark")) {
      ASSERT_EQ(chunk[0], bytes[offset + rest]);
      rest += chunk.size();
    }
    EXPECT_EQ(offset + rest, bytes.size());
    EXPECT_EQ(failure_of(file, "read stitch"), "read stitch: unexpected end of file");
  }
}

TEST_F(DesignFile, ShortReadsNameTheirCause) {
  const std::vector<std::uint8_t> bytes(5, 1);
  {
    memory_source source(bytes);
    design_file file(source, "d.pcd");
    EXPECT_EQ(failure_of(file, "read stitch"), "read stitch: unexpected end of file");
  }
  {
    // Three bytes arrive and the second read fails, so the message must name the error, not an
    // early end.
    memory_source source(bytes, /*fail_at=*/3, EIO);
    design_file file(source, "d.pcd");
    EXPECT_EQ(failure_of(file, "read stitch"), "read stitch: Input/output error");
  }
  {
    // The first read fails here; an empty span would pass for the end of the file.
    memory_source source(bytes, /*fail_at=*/0, EISDIR);
    design_file file(source, "d.pcd");
    try {
      file.read_available("read remark");
      FAIL() << "no failure";
    } catch (const std::runtime_error& failure) {
      EXPECT_STREQ(failure.what(), "read remark: Is a directory");
    }
  }
}

}  // namespace
}  // namespace stichel
