// stichel-pack: makes a PCD embroidery design file from the JSON Lines of
// stichel-json.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "format/byte_source.h"
#include "format/failure.h"
#include "pack/design_target.h"
#include "pack/pack.h"
#include "text/message_text.h"
#include "tools/ending_signals.h"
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

// What must be undone when the run fails or a signal ends it, beside the
// temporary file of -o: what was written of a design into a regular file
// on standard output, which is cut back to the length that the file had.
// Kept where a signal handler may read it.
volatile sig_atomic_t output_to_cut = -1;  // its descriptor, or -1
volatile off_t length_to_cut_to = 0;

void undo() {
  stichel::tool::target_file::discard_pending();
  if (const int fd = output_to_cut; fd >= 0) (void)ftruncate(fd, length_to_cut_to);
}

[[noreturn]] void undo_and_exit(std::span<const std::string_view> message_parts) {
  undo();
  stichel::tool::report_and_exit(message_parts);
}

extern "C" void cut_output_and_die(int signal_number) {
  if (const int fd = output_to_cut; fd >= 0) (void)ftruncate(fd, length_to_cut_to);
  stichel::tool::die_by(signal_number);
}

int open_input(std::string_view path, std::string_view shown_path) {
  if (path == "-") return STDIN_FILENO;
  const int fd = open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) stichel::fail_joined({shown_path, ": open file: ", stichel::error_text(errno)});
  return fd;
}

void pack_to_descriptor(int fd, stichel::byte_source& input, std::string_view name,
                        std::string_view output_name);

// The design into the file that -o names; failures name it too.
void pack_into_file(stichel::byte_source& input, std::string_view name, const char* path) {
  const std::string output_name = stichel::message_text(path);
  const std::string context = output_name + ": write design";
  stichel::tool::target_file target(path, context);
  if (target.in_place()) {
    pack_to_descriptor(target.fd(), input, name, output_name);
  } else {
    stichel::fd_target design(target.fd(), true, output_name);
    design.start_writeback_early();
    stichel::pack_design(input, name, design);
    design.flush();
  }
  target.commit();
}

// The design into a descriptor: standard output, or the FIFO or device
// that -o names (`output_name`).
void pack_to_descriptor(int fd, stichel::byte_source& input, std::string_view name,
                        std::string_view output_name) {
  if (isatty(fd) == 1) {
    stichel::fail("will not write a design to a terminal: use -o PCD-file or redirect the output");
  }
  // A regular file is patched in place, unless it is appended to, where
  // writes at an offset would append too; anything else is given the
  // stitch list held until its count is known.
  struct stat info {};
  const int flags = fcntl(fd, F_GETFL);
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  const bool patchable = regular && flags >= 0 && (flags & O_APPEND) == 0;
  stichel::fd_target design(fd, patchable, output_name);
  if (regular) {
    // What the file held before, such as what the shell wrote first, stays.
    length_to_cut_to = info.st_size;
    output_to_cut = fd;
    stichel::tool::handle_ending_signals(cut_output_and_die);
  }
  stichel::pack_design(input, name, design);
  design.flush();
  output_to_cut = -1;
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
  // A name in a message is one line, whatever it holds.
  const std::string shown_name = stichel::message_text(name);
  stichel::fd_source input(open_input(name, shown_name));
  try {
    if (output != nullptr) {
      pack_into_file(input, shown_name, output);
    } else {
      pack_to_descriptor(STDOUT_FILENO, input, shown_name, {});
    }
  } catch (const std::bad_alloc&) {
    undo();  // then reported as any run out of memory
    throw;
  }
  return stichel::tool::finish(EXIT_SUCCESS);
}

}  // namespace

int main(int argc, char** argv) { return stichel::tool::run(pack, argc, argv); }
