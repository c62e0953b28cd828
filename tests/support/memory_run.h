// Runs a whole walk of a design on bytes in memory, as the tools run it on
// a file, and catches the failure that would end a tool's process.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/byte_source.h"
#include "format/design_file.h"
#include "format/failure.h"
#include "text/output.h"
#include "views/picture_view.h"

namespace stichel {

struct listing_result {
  std::string listing;  // everything written to the output
  std::string message;  // the failure message without its line end, if any
  int status = 0;       // 0 or 1, as the tool's exit status
  std::size_t bytes_read = 0;
};

struct memory_run_options {
  std::string path = "design.pcd";
  std::size_t fail_read_at = static_cast<std::size_t>(-1);  // inject a read error here
  int read_error = 0;
  std::size_t read_size_limit = static_cast<std::size_t>(-1);
  std::size_t output_buffer_size = listing_output::default_buffer_size;
  bool pipe = false;  // no file size, as a pipe
};

// What the failure handler throws in a run in memory.
struct run_failure {
  std::string message;
};

[[noreturn]] void throw_run_failure(std::span<const std::string_view> message_parts);

// Runs walk(file, output) and, when it fails, on_failure(output) before the
// output is taken, as a tool finishes its output before the message.
template <class Walk, class OnFailure>
listing_result run_in_memory(std::span<const std::uint8_t> bytes,
                             const memory_run_options& options, Walk walk,
                             OnFailure on_failure) {
  memory_source source(bytes, options.fail_read_at, options.read_error);
  source.limit_read_size(options.read_size_limit);
  if (options.pipe) source.act_as_pipe();
  // Kept from run to run: the fuzzer makes millions of runs.
  static std::vector<std::uint8_t> read_buffer(design_file::default_buffer_size);
  static std::vector<char> output_space;
  output_space.resize(std::max(options.output_buffer_size, listing_output::minimum_buffer_size));
  const std::span<char> output_buffer(output_space);
  string_sink sink;
  listing_result result;
  set_failure_handler(throw_run_failure);
  listing_output out(sink, delivery::buffered, output_buffer);
  design_file file(source, options.path, read_buffer);
  try {
    walk(file, out);
    out.deliver();
  } catch (const run_failure& failure) {
    on_failure(out);
    out.flush();
    result.message = failure.message;
    result.status = 1;
  }
  result.listing = std::move(sink.text);
  result.bytes_read = source.bytes_served();
  return result;
}

listing_result list_in_memory(std::span<const std::uint8_t> bytes,
                              const memory_run_options& options = {});

// The picture, drawn as far as the design was read when a read fails.
listing_result draw_in_memory(std::span<const std::uint8_t> bytes, const picture_options& picture,
                              const memory_run_options& options = {});

// The PNG picture of a design, `size` pixels on its longer side, painted
// as far as the design was read when a read fails, by `threads`; nothing
// for a file that is no design.
listing_result paint_in_memory(std::span<const std::uint8_t> bytes, const picture_options& picture,
                               std::uint32_t size = 800, bool transparent = false,
                               const memory_run_options& options = {}, unsigned threads = 1);

// The JSON dump of a design, as far as it was read when a read fails.
listing_result dump_in_memory(std::span<const std::uint8_t> bytes,
                              const memory_run_options& options = {});

// The design that stichel-pack makes of `json`, named "-" in messages, in
// `listing`; into a target that can be patched, as a file, or not, as a
// pipe; read in pieces of at most `read_size_limit` bytes.
listing_result pack_in_memory(std::string_view json, bool patchable = true,
                              std::size_t read_size_limit = static_cast<std::size_t>(-1));

// The JSON summary line of a design that was read to its end.
listing_result summarise_in_memory(std::span<const std::uint8_t> bytes,
                                   const memory_run_options& options = {});

}  // namespace stichel
