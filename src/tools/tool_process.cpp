#include "tools/tool_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include "format/design_file.h"
#include "format/failure.h"
#include "text/message_text.h"
#include "tools/ending_signals.h"

namespace stichel::tool {
namespace {

// Static, so that the tools' memory is fixed before they start and no
// limit on memory can end them by a signal. Only the first block of the
// output buffer is touched unless the output is large.
char output_buffer[256 * 1024];
std::uint8_t design_buffer[design_file::default_buffer_size];

// The writer on standard output and its sink, made in place by start() and
// never destroyed: the run delivers the output itself before it ends
// (finish, report_and_exit), and a static object made on first use would
// cost a guard and an exit handler in every run.
alignas(fd_sink) unsigned char standard_output_sink[sizeof(fd_sink)];
alignas(listing_output) unsigned char standard_output_writer[sizeof(listing_output)];

listing_output* process_output = nullptr;

void write_to_stderr(std::span<const std::string_view> parts) {
  char line[4096];
  std::size_t length = 0;
  bool fits = true;
  for (const std::string_view part : parts) {
    if (part.size() > sizeof line - 1 - length) {
      fits = false;
      break;
    }
    // An empty part may have no bytes at all to copy from.
    if (!part.empty()) std::memcpy(line + length, part.data(), part.size());
    length += part.size();
  }
  fd_sink standard_error(STDERR_FILENO);
  // Nothing is left to report a failing standard error to; the exit status
  // still tells.
  if (fits) {
    line[length++] = '\n';
    (void)standard_error.write_all({line, length});
    return;
  }
  for (const std::string_view part : parts) (void)standard_error.write_all(part);
  (void)standard_error.write_all("\n");
}

// Delivers standard output; true when nothing of it has been lost. A loss
// not yet reported is reported here.
bool deliver_output() {
  if (process_output == nullptr || process_output->flush()) return true;
  if (!process_output->failure_reported()) {
    write_to_stderr(std::initializer_list<std::string_view>{
        process_output->failure_context(), ": ", error_text(process_output->error_number())});
  }
  return false;
}

[[noreturn]] void exit_on_failure(std::span<const std::string_view> parts) {
  report_and_exit(parts);
}

// A larger pipe takes the output in fewer, longer writes, with fewer
// switches to its reader: a pipe of `current` bytes is grown to the
// largest size the system allows, up to 1 MiB, beyond which a larger pipe
// gains nothing. The system's limit is a power of two pages, so halving
// finds it. Only grown, never shrunk; where the system allows no more, the
// pipe stays as it is.
void enlarge_output_pipe(int current) {
  constexpr int wanted_sizes[] = {1 << 20, 1 << 19, 1 << 18, 1 << 17};
  for (const int size : wanted_sizes) {
    if (current >= size || fcntl(STDOUT_FILENO, F_SETPIPE_SZ, size) >= 0) return;
  }
}

}  // namespace

void start(std::string_view output_context) {
  ignore_file_size_signal();
  // The size of a pipe is asked of nothing else: it tells a pipe, which is
  // no terminal, from everything else.
  const int pipe_size = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
  if (pipe_size >= 0) enlarge_output_pipe(pipe_size);
  const bool terminal = pipe_size < 0 && isatty(STDOUT_FILENO) == 1;
  auto* const sink = new (standard_output_sink) fd_sink(STDOUT_FILENO);
  process_output = new (standard_output_writer) listing_output(
      *sink, terminal ? delivery::every_line : delivery::buffered, output_buffer,
      output_context);
  set_failure_handler(exit_on_failure);
}

listing_output& standard_output() { return *process_output; }

std::span<std::uint8_t> read_buffer() { return design_buffer; }

void write_message(std::span<const std::string_view> message_parts) {
  if (!deliver_output()) {
    write_to_stderr(message_parts);
    std::exit(EXIT_FAILURE);
  }
  write_to_stderr(message_parts);
}

void write_message(std::initializer_list<std::string_view> message_parts) {
  write_message(std::span<const std::string_view>(message_parts.begin(), message_parts.size()));
}

void print_message(std::span<const std::string_view> message_parts) {
  write_to_stderr(message_parts);
}

void report_and_exit(std::span<const std::string_view> message_parts) {
  (void)deliver_output();
  write_to_stderr(message_parts);
  std::exit(EXIT_FAILURE);
}

file_failure file_failure::of(const char* path,
                              std::span<const std::string_view> message_parts) {
  if (message_parts.empty() || message_parts.front().data() != path) {
    return {join_message(message_parts), false};
  }
  std::string message = join_message(message_parts.subspan(1));
  if (!message.empty() && message.front() == ' ') message.erase(0, 1);
  return {std::move(message), true};
}

void write_file_failure(const char* path, const file_failure& failure) {
  const std::string shown = message_text(path);
  write_message({shown, failure.names_the_file ? " " : ": ", failure.message});
}

void report_file_failure_and_exit(const char* path,
                                  std::span<const std::string_view> message_parts) {
  const std::string shown = message_text(path);
  // The walk's message that begins with the path goes on after it.
  const bool named = !message_parts.empty() && message_parts.front().data() == path;
  if (named) message_parts = message_parts.subspan(1);
  // Messages come in a few parts; more than fit are joined.
  std::string_view parts[16] = {shown, named ? "" : ": "};
  if (message_parts.size() > std::size(parts) - 2) {
    const std::string joined = join_message(message_parts);
    const std::string_view whole[] = {shown, parts[1], joined};
    report_and_exit(whole);
  }
  std::copy(message_parts.begin(), message_parts.end(), parts + 2);
  report_and_exit({parts, message_parts.size() + 2});
}

bool output_lost() { return process_output != nullptr && process_output->error_number() != 0; }

namespace {

const char* failing_file = nullptr;

[[noreturn]] void exit_on_failure_of_file(std::span<const std::string_view> message_parts) {
  if (output_lost()) report_and_exit(message_parts);
  report_file_failure_and_exit(failing_file, message_parts);
}

}  // namespace

void fail_as_file(const char* path) {
  failing_file = path;
  set_failure_handler(exit_on_failure_of_file);
}

open_design_file::open_design_file(const char* path) : fd_(open(path, O_RDONLY | O_CLOEXEC)) {
  if (fd_ < 0) fail("open file", error_text(errno));
}

open_design_file::~open_design_file() { close(fd_); }

int finish(int status) { return deliver_output() ? status : EXIT_FAILURE; }

int run(int (*body)(int argc, char** argv), int argc, char** argv) {
  try {
    return body(argc, argv);
  } catch (const std::bad_alloc&) {
    const std::string_view message = "out of memory";
    report_and_exit({&message, 1});
  }
}

}  // namespace stichel::tool
