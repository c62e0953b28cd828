// The file that a tool's -o names, written whole or not at all: the output
// goes into a temporary file in the same folder, which is renamed over the
// file once everything is written and synced. Until then the file is left
// as it was; on a failure, or any signal that ends the run and can be
// caught, the temporary file is removed (ending_signals.h). SIGKILL, which
// cannot be caught, leaves the temporary file, never a file cut short.
//
// Where the path is a symbolic link, the file it leads to is replaced, or
// made where it does not exist yet, and the link stays. A FIFO or a device such as /dev/null is written into, as
// standard output is: replacing it would destroy it.
#pragma once

#include <string>
#include <string_view>

namespace stichel::tool {

// How a regular file is written.
enum class writing {
  // Through the temporary file: whole or as it was.
  replacing,
  // Into the file itself, emptied first, and emptied again when the run
  // fails or a signal that can be caught ends it (removed, where the run
  // made it): for a program that made the file and reads the output back
  // through the descriptor it made it with, which a rename would leave on
  // the old file. SIGKILL leaves the output cut short there.
  in_place,
};

class target_file {
 public:
  // Opens where the output for `path` goes; a failure reports
  // "CONTEXT: reason" (failure.h).
  target_file(const char* path, std::string_view context, writing how = writing::replacing);
  ~target_file();
  target_file(const target_file&) = delete;
  target_file& operator=(const target_file&) = delete;

  // Where to write.
  int fd() const { return fd_; }

  // Whether the output goes into the file itself (a FIFO, a device, or a
  // file written in place) rather than into a temporary file.
  bool in_place() const { return temporary_.empty(); }

  // Puts the written file in place; a failure reports "CONTEXT: reason".
  void commit();

  // Removes the temporary file of a run that failed, or empties again the
  // file it wrote in place (removes it, where the run made it). For the
  // failure handler: it does nothing once the file is committed.
  static void discard_pending();

 private:
  std::string_view context_;
  // Opens the file itself, for writing::in_place.
  void open_in_place(const char* path);

  std::string target_, folder_, temporary_;
  std::string made_;  // the file written in place, where the run made it
  int fd_ = -1;
};

}  // namespace stichel::tool
