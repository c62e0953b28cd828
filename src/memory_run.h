// Runs the whole listing on bytes in memory, as the tool runs it on a file,
// and catches the failure that would end the tool's process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "output.h"

namespace stichel {

struct listing_result {
  std::string listing;  // everything written to the listing's output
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
};

listing_result list_in_memory(std::span<const std::uint8_t> bytes,
                              const memory_run_options& options = {});

}  // namespace stichel
