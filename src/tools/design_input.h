// A design file read by a worker of a run over many (stichel-info,
// stichel-gallery), whose waits end with the run.
//
// A FIFO that no one opens for writing, or a pipe whose writer writes
// nothing, keeps its reader waiting for ever; a worker waiting there in
// open(2) or read(2) would keep a run that a signal stopped from ending, as
// the run waits for its workers before it undoes what it made. So the file
// is opened without waiting, and any file but a regular one is read only
// once poll(2) says it can be, in a wait that an ending signal ends
// (ending_signals.h): the read then fails with EINTR. A FIFO is still read
// as a blocking open and read would read it, once a writer has opened it
// and written, to the end of what its writers write: poll tells a FIFO that
// no writer has opened yet from one whose writers have closed it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "format/byte_source.h"

namespace stichel::tool {

class design_input final : public byte_source {
 public:
  // Opens the file at `path`; fails as "open file: reason".
  explicit design_input(const char* path);
  ~design_input() override;
  design_input(const design_input&) = delete;
  design_input& operator=(const design_input&) = delete;

  std::ptrdiff_t read_some(std::span<std::uint8_t> into) override;
  // The open file, for its status.
  int fd() const { return fd_; }
  std::optional<std::uint64_t> file_size() const override { return source_.file_size(); }

 private:
  int fd_;
  fd_source source_;
  // The next read waits for the file first: before the first read of any
  // file but a regular one (a FIFO without a writer yet reads as ended),
  // and after a read that would have waited.
  bool wait_first_;
};

}  // namespace stichel::tool
