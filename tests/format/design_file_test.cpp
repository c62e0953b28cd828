#include "format/design_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "format/byte_source.h"
#include "format/failure.h"
#include "support/memory_run.h"

namespace stichel {
namespace {

class DesignFile : public ::testing::Test {
 protected:
  void SetUp() override { set_failure_handler(throw_run_failure); }

  // Tries to read one nine-byte record and gives the message of the failure. A read that succeeds
  // consumes the record and gives "no failure", which then shows up in the caller's comparison.
  static std::string failure_of(design_file& file, std::string_view context) {
    try {
      file.read_record<9>(context);
    } catch (const run_failure& failure) {
      return failure.message;
    }
    return "no failure";
  }

  // The rest of the file, read in pieces, is the rest of `bytes` from
  // `offset`, and leaves the reader at the end.
  static void expect_rest_in_pieces(design_file& file, const std::vector<std::uint8_t>& bytes,
                                    std::size_t offset) {
    // Only the first byte of each piece is compared; the summed sizes catch bytes lost or repeated
    // elsewhere. A failed ASSERT_EQ leaves this helper only, and the caller goes on.
    std::size_t rest = 0;
    for (auto chunk = file.read_piece(); !chunk.empty(); chunk = file.read_piece()) {
      ASSERT_EQ(chunk[0], bytes[offset + rest]);
      rest += chunk.size();
    }
    EXPECT_EQ(offset + rest, bytes.size());
    EXPECT_EQ(file.position(), bytes.size());
  }

  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(design_file::default_buffer_size);
};

TEST_F(DesignFile, RecordsSpanManySmallReads) {
  std::vector<std::uint8_t> bytes(200'000);
  // The pattern repeats every 251 bytes, a prime, so data shifted by a record or by a power of two
  // does not match: byte 256 is 5, not 0.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  // Reads of 1 or 7 bytes never hold a whole record, while 1 MiB exceeds the whole input.
  for (const std::size_t read_size : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
    memory_source source(bytes);
    source.limit_read_size(read_size);
    design_file file(source, "d.pcd", buffer_);
    std::size_t offset = 0;
    // Takes 22222 records, 199998 bytes, and leaves 2 bytes for the pieces.
    while (offset + 9 <= bytes.size()) {
      const auto record = file.read_record<9>("read stitch");
      ASSERT_EQ(record[0], bytes[offset]) << offset;
      ASSERT_EQ(record[8], bytes[offset + 8]) << offset;
      offset += 9;
    }
    expect_rest_in_pieces(file, bytes, offset);
    EXPECT_FALSE(file.read_failed());
    EXPECT_EQ(failure_of(file, "read stitch"), "read stitch: unexpected end of file");
  }
}

// A run of buffered records, of which the caller takes some: what it leaves
// is read next, whether records or the bytes that follow them.
TEST_F(DesignFile, RunsOfRecordsTakenInPart) {
  std::vector<std::uint8_t> bytes(200'000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  for (const std::size_t read_size : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
    // The last limit is more records than the input has, so it takes whole runs.
    for (const std::size_t most_taken : {std::size_t{1}, std::size_t{4}, bytes.size()}) {
      SCOPED_TRACE(testing::Message() << read_size << " " << most_taken);
      memory_source source(bytes);
      source.limit_read_size(read_size);
      design_file file(source, "d.pcd", buffer_);
      std::size_t offset = 0;
      // Stops at 199944, leaving 56 bytes, which may already be buffered when the reading in
      // pieces begins.
      while (offset + 9 <= bytes.size() - 50) {
        const auto run = file.buffered_records<9>("read stitch");
        ASSERT_FALSE(run.empty());
        ASSERT_EQ(run.size() % 9, 0U);
        // Whole records only, and none past the 50-byte margin: at offset 199935, 15 bytes remain
        // before it, which round down to 9. The loop's condition keeps this above zero.
        const std::size_t taken =
            std::min({run.size(), 9 * most_taken, (bytes.size() - 50 - offset) / 9 * 9});
        ASSERT_TRUE(std::equal(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(taken),
                               bytes.begin() + static_cast<std::ptrdiff_t>(offset)))
            << offset;
        file.take(taken);
        offset += taken;
        ASSERT_EQ(file.position(), offset);
      }
      expect_rest_in_pieces(file, bytes, offset);
    }
  }
  // One byte less than a record must fail, not give an empty run.
  const std::vector<std::uint8_t> short_of_a_record(8, 1);
  memory_source source(short_of_a_record);
  design_file file(source, "d.pcd", buffer_);
  try {
    file.buffered_records<9>("read stitch");
    ADD_FAILURE() << "a run of no whole record";
  } catch (const run_failure& failure) {
    EXPECT_EQ(failure.message, "read stitch: unexpected end of file");
  }
}

TEST_F(DesignFile, ShortReadsNameTheirCause) {
  const std::vector<std::uint8_t> bytes(5, 1);
  {
    memory_source source(bytes);
    design_file file(source, "d.pcd", buffer_);
    EXPECT_EQ(failure_of(file, "read stitch"), "read stitch: unexpected end of file");
  }
  {
    // Five bytes are too few for a record here too, but the source's error must be named instead
    // of the end of the file.
    memory_source source(bytes, /*fail_at=*/3, EIO);
    design_file file(source, "d.pcd", buffer_);
    EXPECT_EQ(failure_of(file, "read stitch"), "read stitch: Input/output error");
  }
  {
    memory_source source(bytes, /*fail_at=*/0, EISDIR);
    design_file file(source, "d.pcd", buffer_);
    // Reading a piece reports an error by an empty piece and read_failed(), without a throw; the
    // record read after it raises the failure, under its own context.
    EXPECT_TRUE(file.read_piece().empty());
    EXPECT_TRUE(file.read_failed());
    EXPECT_EQ(failure_of(file, "read header"), "read header: Is a directory");
  }
}

// errno tells of a failed read only: a read that ends the input after an
// interrupted one, which left EINTR in errno, is the end, not a read to try
// again for ever.
TEST_F(DesignFile, EndOfAPipeAfterAnInterruptedRead) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "2\1", 2), 2);
  close(ends[1]);
  fd_source source(ends[0]);
  std::uint8_t bytes[8];
  alarm(10);  // a read that loops is ended by SIGALRM, which fails the run
  errno = EINTR;
  EXPECT_EQ(source.read_some(bytes), 2);
  errno = EINTR;
  EXPECT_EQ(source.read_some(bytes), 0);
  alarm(0);
  close(ends[0]);
}

}  // namespace
}  // namespace stichel
