// Where stichel-pack writes the design: a file descriptor (a temporary file,
// a regular file, a pipe) or memory, for the tests and the fuzzer.
//
// The stitch count stands before the records it counts, so a target that
// can overwrite what it has written takes the records as they come and
// the count last; one that cannot, a pipe, is given the records held until
// their count is known.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace stichel {

class design_target {
 public:
  virtual ~design_target() = default;

  // Appends `bytes`; a failure reports "write design: reason" and does not
  // return (failure.h).
  virtual void write(std::span<const std::uint8_t> bytes) = 0;

  // Whether bytes already written can be overwritten with patch().
  virtual bool can_patch() const = 0;

  // Overwrites the bytes at `offset` from the start of the design.
  virtual void patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;

  // Delivers everything written.
  virtual void flush() = 0;
};

class memory_target final : public design_target {
 public:
  explicit memory_target(bool patchable) : patchable_(patchable) {}
  void write(std::span<const std::uint8_t> bytes) override {
    design.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  bool can_patch() const override { return patchable_; }
  void patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    design.replace(offset, bytes.size(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  void flush() override {}

  std::string design;

 private:
  bool patchable_;
};

// Buffered writes to a file descriptor. Where `patchable`, the design
// starts at the descriptor's offset when it is made, and patches go there
// with pwrite(2). A failure to write is reported as "NAME: write design:
// reason", or without the name where it is empty, as for standard output.
class fd_target final : public design_target {
 public:
  fd_target(int fd, bool patchable, std::string_view name = {});

  // Starts writing each block to the disk as soon as it is written, for a
  // file that is synced once whole: the sync then waits for the last block
  // rather than for all of them.
  void start_writeback_early() { writeback_early_ = true; }
  void write(std::span<const std::uint8_t> bytes) override;
  bool can_patch() const override { return patchable_; }
  void patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  void flush() override;

  // Where the design starts in the file.
  std::uint64_t start() const { return start_; }

 private:
  static constexpr std::size_t buffer_size = 256 * 1024;

  [[noreturn]] void report_lost_output(int error_number) const;

  int fd_;
  bool patchable_;
  std::string_view name_;
  std::uint64_t start_ = 0;
  std::uint64_t written_ = 0;  // bytes written since it was made
  bool writeback_early_ = false;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace stichel
