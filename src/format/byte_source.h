// Where the bytes of a design file come from: an open file descriptor for
// the tools, a block of memory for tests and the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace stichel {

class byte_source {
 public:
  virtual ~byte_source() = default;

  // Reads up to into.size() bytes. Returns the count, 0 at the end of the
  // input, or -1 with errno set when the read failed.
  virtual std::ptrdiff_t read_some(std::span<std::uint8_t> into) = 0;

  // The whole size of a regular file, which can be skipped to its end; none
  // for a pipe, FIFO or terminal, which must be read through.
  virtual std::optional<std::uint64_t> file_size() const = 0;
};

class fd_source final : public byte_source {
 public:
  explicit fd_source(int fd);
  std::ptrdiff_t read_some(std::span<std::uint8_t> into) override;
  std::optional<std::uint64_t> file_size() const override { return file_size_; }

 private:
  int fd_;
  std::optional<std::uint64_t> file_size_;
  std::uint64_t bytes_read_ = 0;
};

// Serves `bytes`, optionally failing with `error_number` once `fail_at`
// bytes have been served, so that read errors can be tested.
class memory_source final : public byte_source {
 public:
  explicit memory_source(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  memory_source(std::span<const std::uint8_t> bytes, std::size_t fail_at, int error_number)
      : bytes_(bytes), fail_at_(fail_at), error_number_(error_number) {}

  std::ptrdiff_t read_some(std::span<std::uint8_t> into) override;
  std::optional<std::uint64_t> file_size() const override {
    if (!regular_file_) return std::nullopt;
    return bytes_.size();
  }

  std::size_t bytes_served() const { return served_; }

  // Serve at most this many bytes per call, as a pipe may.
  void limit_read_size(std::size_t limit) { read_limit_ = limit; }

  // Behave as a pipe, which has no size, rather than as a regular file.
  void act_as_pipe() { regular_file_ = false; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t served_ = 0;
  std::size_t fail_at_ = static_cast<std::size_t>(-1);
  int error_number_ = 0;
  std::size_t read_limit_ = static_cast<std::size_t>(-1);
  bool regular_file_ = true;
};

}  // namespace stichel
