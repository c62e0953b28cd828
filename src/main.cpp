// Stichel: lists a PCD embroidery design file as plain text.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "design_file.h"
#include "failure.h"
#include "output.h"
#include "sections.h"

namespace {

// The listing's writer on standard output, for the life of the process: the
// failure handler must reach it from wherever a failure happens.
stichel::listing_output& standard_listing() {
  static stichel::fd_sink standard_output(STDOUT_FILENO);
  static stichel::listing_output listing(standard_output, isatty(STDOUT_FILENO) == 1
                                                              ? stichel::delivery::every_line
                                                              : stichel::delivery::buffered);
  return listing;
}

void write_to_stderr(std::string_view message) {
  std::string line;
  line.reserve(message.size() + 1);
  line.append(message).push_back('\n');
  // Nothing is left to report a failing standard error to; the exit status
  // still tells.
  (void)stichel::fd_sink(STDERR_FILENO).write_all(line);
}

// What the listing has written comes out before the message, so that both
// on one terminal or file read in the order they happened.
[[noreturn]] void report_and_exit(std::string_view message) {
  stichel::listing_output& listing = standard_listing();
  if (!listing.flush() && !listing.failure_reported()) {
    write_to_stderr(
        std::string("write listing: ").append(stichel::error_text(listing.error_number())));
  }
  write_to_stderr(message);
  std::exit(EXIT_FAILURE);
}

[[noreturn]] void show_usage() { stichel::fail("usage: Stichel PCD-file"); }

}  // namespace

int main(int argc, char** argv) {
  stichel::set_failure_handler(report_and_exit);
  if (argc != 2) show_usage();

  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) stichel::fail("open file", stichel::error_text(errno));
  stichel::fd_source source(fd);
  stichel::design_file file(source, argv[1]);

  stichel::listing_output& out = standard_listing();
  stichel::list_design(file, out);
  out.deliver();
  return EXIT_SUCCESS;
}
