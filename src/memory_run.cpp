#include "memory_run.h"

#include "listing_view.h"

namespace stichel {

void throw_run_failure(std::span<const std::string_view> message_parts) {
  throw run_failure{join_message(message_parts)};
}

listing_result list_in_memory(std::span<const std::uint8_t> bytes,
                              const memory_run_options& options) {
  return run_in_memory(bytes, options, list_design, [](listing_output&) {});
}

}  // namespace stichel
