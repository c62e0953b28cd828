#include "memory_run.h"

#include <string_view>

#include "byte_source.h"
#include "design_file.h"
#include "failure.h"
#include "output.h"
#include "sections.h"

namespace stichel {
namespace {

struct listing_failure {
  std::string message;
};

[[noreturn]] void throw_failure(std::string_view message) {
  throw listing_failure{std::string(message)};
}

}  // namespace

listing_result list_in_memory(std::span<const std::uint8_t> bytes,
                              const memory_run_options& options) {
  memory_source source(bytes, options.fail_read_at, options.read_error);
  source.limit_read_size(options.read_size_limit);
  string_sink sink;
  listing_result result;
  set_failure_handler(throw_failure);
  design_file file(source, options.path);
  listing_output out(sink, delivery::buffered, options.output_buffer_size);
  try {
    list_design(file, out);
    out.deliver();
  } catch (const listing_failure& failure) {
    out.flush();  // as the tool delivers the listing before its message
    result.message = failure.message;
    result.status = 1;
  }
  result.listing = std::move(sink.text);
  result.bytes_read = source.bytes_served();
  return result;
}

}  // namespace stichel
