// stichel-pack: makes a PCD embroidery design file from the JSON Lines of
// stichel-json.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "format/byte_source.h"
#include "pack/design_target.h"
#include "format/failure.h"
#include "pack/pack.h"
#include "tools/tool_options.h"
#include "tools/tool_process.h"

namespace {

constexpr stichel::tool::command_line command = {"stichel-pack",
                                                 "usage: stichel-pack [-o PCD-file] [JSON-file]"};

enum option_value { output_option = 'o' };

void take_option(int value, const char* argument, void* context) {
  if (value == output_option) *static_cast<const char**>(context) = argument;
}

// What must be undone when the run fails: the temporary file of -o, or
// what was written of a design into a regular file on standard output.
struct cleanup {
  std::string temporary;  // its path, or empty
  int output_fd = STDOUT_FILENO;
  std::optional<off_t> truncate_output_to;
};
cleanup on_failure;

[[noreturn]] void undo_and_exit(std::span<const std::string_view> message_parts) {
  if (!on_failure.temporary.empty()) unlink(on_failure.temporary.c_str());
  if (on_failure.truncate_output_to) {
    (void)ftruncate(on_failure.output_fd, *on_failure.truncate_output_to);
  }
  stichel::tool::report_and_exit(message_parts);
}

// The temporary file's path while a signal could end the run before it is
// renamed: the handler may only read it and unlink it.
const char* volatile temporary_to_remove = nullptr;

extern "C" void remove_temporary_and_die(int signal_number) {
  if (const char* path = temporary_to_remove; path != nullptr) unlink(path);
  (void)std::signal(signal_number, SIG_DFL);
  (void)std::raise(signal_number);
}

// The signals that end a run from outside, as Ctrl-C and a closed terminal
// do; one that is ignored, as SIGINT in a background job, stays ignored.
void remove_temporary_on_signals() {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction action {};
    if (sigaction(signal_number, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
    action.sa_handler = remove_temporary_and_die;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(signal_number, &action, nullptr);
  }
}

int open_input(std::string_view name) {
  if (name == "-") return STDIN_FILENO;
  const int fd = open(std::string(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) stichel::fail("open file", stichel::error_text(errno));
  return fd;
}

// The mode a new file of the design gets: the target's own when it exists,
// else what the umask leaves of rw-rw-rw-.
mode_t mode_for(const std::string& target) {
  struct stat info {};
  if (stat(target.c_str(), &info) == 0) return info.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

void pack_to_descriptor(int fd, stichel::byte_source& input, std::string_view name);

// The file that a path names: a symlink's file rather than the link, so
// that the rename replaces the file and the link stays.
std::string file_named(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string file(resolved);
  std::free(resolved);
  return file;
}

void pack_into_file(stichel::byte_source& input, std::string_view name, const std::string& path) {
  // What is not a regular file, a FIFO or a device such as /dev/null, is
  // written into: replacing it would destroy it.
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) stichel::fail("write design", stichel::error_text(errno));
    pack_to_descriptor(fd, input, name);
    if (close(fd) != 0) stichel::fail("write design", stichel::error_text(errno));
    return;
  }
  const std::string target = file_named(path);
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  on_failure.temporary = folder + "." + base + ".XXXXXX";
  std::string& temporary = on_failure.temporary;
  remove_temporary_on_signals();
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    temporary.clear();
    stichel::fail("write design", stichel::error_text(error));
  }
  temporary_to_remove = temporary.c_str();
  stichel::fd_target design(fd, true);
  stichel::pack_design(input, name, design);
  design.flush();
  if (fchmod(fd, mode_for(target)) != 0 || fsync(fd) != 0 || close(fd) != 0 ||
      rename(temporary.c_str(), target.c_str()) != 0) {
    stichel::fail("write design", stichel::error_text(errno));
  }
  temporary_to_remove = nullptr;
  on_failure.temporary.clear();
  // The rename is made lasting too, where the folder can be synced.
  const int folder_fd =
      open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) {
    (void)fsync(folder_fd);
    close(folder_fd);
  }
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
