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

stichel::listing_output* listing = nullptr;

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
  if (listing != nullptr && !listing->flush() && !listing->failure_reported()) {
    write_to_stderr(std::string("write listing: ").append(stichel::error_text(listing->error_number())));
  }
  write_to_stderr(message);
  std::exit(EXIT_FAILURE);
}

void show_usage() { stichel::fail("usage: Stichel PCD-file"); }

}  // namespace

int main(int argc, char** argv) {
  stichel::set_failure_handler(report_and_exit);
  if (argc != 2) show_usage();

  stichel::fd_sink standard_output(STDOUT_FILENO);
  stichel::listing_output out(standard_output, isatty(STDOUT_FILENO) ? stichel::delivery::every_line
                                                                     : stichel::delivery::buffered);
  listing = &out;

  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) stichel::fail("open file", stichel::error_text(errno));
  stichel::fd_source source(fd);
  stichel::design_file file(source, argv[1]);

  stichel::list_design(file, out);
  out.deliver();
  return EXIT_SUCCESS;
}
