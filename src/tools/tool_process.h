// What the tools' drivers share: the process's writer on standard output,
// its messages on standard error, and how a failure ends the process.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "text/output.h"

namespace stichel::tool {

// Sets up the process: the writer on standard output (its loss reported
// under `output_context`) and the failure handler that ends the process.
void start(std::string_view output_context);

// The writer on standard output, for the life of the process.
listing_output& standard_output();

// The buffer for reading the design file; the tools read one file at a time.
std::span<std::uint8_t> read_buffer();

// Writes a message and its line end on standard error, after delivering
// what standard output holds, so that both read in the order written. A
// loss of standard output found on the way is reported first and ends the
// process.
void write_message(std::span<const std::string_view> message_parts);
void write_message(std::initializer_list<std::string_view> message_parts);

// Writes a message and its line end on standard error, and nothing else.
void print_message(std::span<const std::string_view> message_parts);

// Writes the message as above and ends the process with status 1.
[[noreturn]] void report_and_exit(std::span<const std::string_view> message_parts);

// The end of a run: delivers standard output and returns `status`, or 1
// after reporting that the output was lost.
int finish(int status);

// The failure of one of many design files, for the tools that go on with
// the others.
struct file_failure {
  // What failed, without the path: "open file: No such file or directory",
  // "does not appear to be a design file.".
  std::string message;
  bool names_the_file;  // the walk's message began with the path itself

  // The failure that the walk of the file at `path` reports in
  // `message_parts`. The walk names a file by the very path it was given;
  // a message that merely reads like the path, such as that of a file
  // named "read header", does not name the file.
  static file_failure of(const char* path, std::span<const std::string_view> message_parts);
};

// Writes a file's failure on standard error as "PATH: MESSAGE", or as the
// walk wrote it, "PATH MESSAGE", where it names the file (write_message).
// The path is shown on one line, its control characters escaped
// (message_text.h).
void write_file_failure(const char* path, const file_failure& failure);

// Reports a failure met in reading the design file at `path` and ends the
// process with status 1, as write_file_failure writes it.
[[noreturn]] void report_file_failure_and_exit(const char* path,
                                               std::span<const std::string_view> message_parts);

// Whether standard output has been lost: a failure reported then is that
// loss, which is no fault of the file being read.
bool output_lost();

// For a tool that reads one design file: from here on, every failure is
// one of the file at `path` (report_file_failure_and_exit), except the loss
// of standard output, which is reported as it is. Set it before the file is
// opened, so that "open file" names it too.
void fail_as_file(const char* path);

// A design file opened for reading, closed when it goes out of use; a file
// that cannot be opened fails as "open file: reason".
class open_design_file {
 public:
  explicit open_design_file(const char* path);
  ~open_design_file();
  open_design_file(const open_design_file&) = delete;
  open_design_file& operator=(const open_design_file&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Runs `body`, reporting "out of memory" if memory runs out anywhere in it.
int run(int (*body)(int argc, char** argv), int argc, char** argv);

}  // namespace stichel::tool
