// stichel-pack: makes a PCD embroidery design file from the JSON Lines of
// stichel-json.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "format/byte_source.h"
#include "pack/design_target.h"
#include "format/failure.h"
#include "pack/pack.h"
#include "tools/target_file.h"
#include "tools/tool_options.h"
#include "tools/tool_process.h"

namespace {

constexpr stichel::tool::command_line command = {"stichel-pack",
                                                 "usage: stichel-pack [-o PCD-file] [JSON-file]"};

enum option_value { output_option = 'o' };

void take_option(int value, const char* argument, void* context) {
  if (value == output_option) *static_cast<const char**>(context) = argument;
}

// What must be undone when the run fails, beside the temporary file of
// -o: what was written of a design into a regular file on standard output.
struct cleanup {
  int output_fd = STDOUT_FILENO;
  std::optional<off_t> truncate_output_to;
};
cleanup on_failure;

[[noreturn]] void undo_and_exit(std::span<const std::string_view> message_parts) {
  stichel::tool::target_file::discard_pending();
  if (on_failure.truncate_output_to) {
    (void)ftruncate(on_failure.output_fd, *on_failure.truncate_output_to);
  }
  stichel::tool::report_and_exit(message_parts);
}

int open_input(std::string_view name) {
  if (name == "-") return STDIN_FILENO;
  const int fd = open(std::string(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) stichel::fail("open file", stichel::error_text(errno));
  return fd;
}

void pack_to_descriptor(int fd, stichel::byte_source& input, std::string_view name);

void pack_into_file(stichel::byte_source& input, std::string_view name, const char* path) {
  stichel::tool::target_file target(path, "write design");
  if (target.in_place()) {
    pack_to_descriptor(target.fd(), input, name);
  } else {
    stichel::fd_target design(target.fd(), true);
    stichel::pack_design(input, name, design);
    design.flush();
  }
  target.commit();
}

void pack_to_descriptor(int fd, stichel::byte_source& input, std::string_view name) {
  if (isatty(fd) == 1) {
    stichel::fail("will not write a design to a terminal: use -o PCD-file or redirect the output");
  }
  // A regular file is patched in place, unless it is appended to, where
  // writes at an offset would append too; anything else is given the
  // stitch list held until its count is known.
  struct stat info {};
  const int flags = fcntl(fd, F_GETFL);
  const bool patchable =
      fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flags >= 0 && (flags & O_APPEND) == 0;
  stichel::fd_target design(fd, patchable);
  if (patchable) {
    on_failure.output_fd = fd;
    on_failure.truncate_output_to = static_cast<off_t>(design.start());
  }
  stichel::pack_design(input, name, design);
  design.flush();
}

int pack(int argc, char** argv) {
  stichel::tool::start("write design");
  const char* output = nullptr;
  static constexpr ::option options[] = {{nullptr, 0, nullptr, 0}};
  const int first_operand =
      stichel::tool::parse_options(argc, argv, command, "o:", options, take_option, &output);
  if (argc > first_operand + 1) stichel::tool::usage_error(command);
  const std::string_view name = argc == first_operand ? "-" : argv[first_operand];

  stichel::set_failure_handler(undo_and_exit);
  stichel::fd_source input(open_input(name));
  if (output != nullptr) {
    pack_into_file(input, name, output);
  } else {
    pack_to_descriptor(STDOUT_FILENO, input, name);
  }
  return stichel::tool::finish(EXIT_SUCCESS);
}

}  // namespace

int main(int argc, char** argv) { return stichel::tool::run(pack, argc, argv); }
