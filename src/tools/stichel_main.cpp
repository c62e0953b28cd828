// Stichel: lists a PCD embroidery design file as plain text.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "format/byte_source.h"
#include "format/design_file.h"
#include "format/failure.h"
#include "views/listing_view.h"
#include "tools/tool_process.h"

namespace {

[[noreturn]] void show_usage() { stichel::fail("usage: Stichel PCD-file"); }

int list(int argc, char** argv) {
  stichel::tool::start("write listing");
  if (argc != 2) show_usage();

  // Open to the end of the process, as the listing reads it to the end.
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) stichel::fail("open file", stichel::error_text(errno));
  stichel::fd_source source(fd);
  stichel::design_file file(source, argv[1], stichel::tool::read_buffer());
  stichel::list_design(file, stichel::tool::standard_output());
  return stichel::tool::finish(EXIT_SUCCESS);
}

}  // namespace

int main(int argc, char** argv) { return stichel::tool::run(list, argc, argv); }
