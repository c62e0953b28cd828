// Stichel: lists a PCD embroidery design file as plain text.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "byte_source.h"
#include "design_file.h"
#include "failure.h"
#include "listing_view.h"
#include "tool_process.h"

namespace {

[[noreturn]] void show_usage() { stichel::fail("usage: Stichel PCD-file"); }

int list(int argc, char** argv) {
  stichel::tool::start("write listing");
  // argc counts the program's name too, so 2 means exactly one path.
  if (argc != 2) show_usage();

  // Each object builds on the one before: source reads the descriptor that design holds, and file
  // reads through source. Destruction runs in reverse, so users go first.
  const stichel::tool::open_design_file design(argv[1]);
  stichel::fd_source source(design.fd());
  stichel::design_file file(source, argv[1], stichel::tool::read_buffer());
  stichel::list_design(file, stichel::tool::standard_output());
  return stichel::tool::finish(EXIT_SUCCESS);
}

}  // namespace

int main(int argc, char** argv) { return stichel::tool::run(list, argc, argv); }
