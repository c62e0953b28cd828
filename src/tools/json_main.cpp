// stichel-json: writes a PCD embroidery design file as JSON Lines, every
// byte of it, for scripts and for stichel-pack.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "format/byte_source.h"
#include "format/design_file.h"
#include "format/failure.h"
#include "views/json_view.h"
#include "tools/tool_options.h"
#include "tools/tool_process.h"

namespace {

constexpr stichel::tool::command_line command = {"stichel-json", "usage: stichel-json PCD-file"};

// It uses none of its arguments, so dump() can pass a null context along with its empty option
// lists.
void take_no_option(int, const char*, void*) {}

int dump(int argc, char** argv) {
  stichel::tool::start("write json");
  const int first_path =
      stichel::tool::parse_options(argc, argv, command, "", {}, take_no_option, nullptr);
  // Exactly one operand is accepted: for "stichel-json a.pcd", argc is 2 and first_path is 1, so
  // the test passes; with no operand or two, argc differs from first_path + 1.
  if (argc != first_path + 1) stichel::tool::usage_error(command);
  const char* path = argv[first_path];

  stichel::tool::fail_as_file(path);
  // Declared before source and file, which read through its descriptor, so that it is destroyed
  // after both.
  const stichel::tool::open_design_file design(path);
  stichel::fd_source source(design.fd());
  stichel::design_file file(source, path, stichel::tool::read_buffer());
  stichel::dump_design(file, stichel::tool::standard_output());
  return stichel::tool::finish(EXIT_SUCCESS);
}

}  // namespace

int main(int argc, char** argv) { return stichel::tool::run(dump, argc, argv); }
