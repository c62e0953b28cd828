// What the drivers of runs over many design files share: the options that
// choose the workers (-j N) and the inputs (operands, each folder among
// them walked, or a list of paths with --files-from and -0).
#pragma once

#include <getopt.h>

#include <cstddef>
#include <optional>

#include "collection/design_inputs.h"
#include "tools/tool_options.h"

namespace stichel::tool {

// Values of the options, outside the range of the tools' own long ones.
enum collection_option_value : int {
  jobs_option = 'j',
  nul_option = '0',
  files_from_option = 0x300,
};
// As getopt_long takes them, to add to a tool's own.
inline constexpr char collection_short_options[] = "j:0";
inline constexpr ::option jobs_long_option = {"jobs", required_argument, nullptr, jobs_option};
inline constexpr ::option files_from_long_option = {"files-from", required_argument, nullptr,
                                                    files_from_option};
inline constexpr ::option nul_long_option = {"null", no_argument, nullptr, nul_option};

struct collection_options {
  std::optional<std::size_t> workers;
  const char* list = nullptr;
  bool nul_separated = false;

  // Takes the option of getopt's `value`, if it is one of these; false
  // otherwise. A number of workers out of range is reported, with the
  // usage, and ends the process with status 1.
  bool take(const command_line& tool, int value, const char* argument);
};

// The inputs of the run: the operands from `first_operand` on, or the list.
// Neither, or both, is a usage error; so is -0 without a list. A list that
// cannot be read is reported, "LIST: reason", and ends the process with
// status 1 before anything is read.
collection::design_inputs gather_inputs(const command_line& tool,
                                        const collection_options& options, int argc,
                                        char** argv, int first_operand);

// The workers for `inputs` inputs: as many as asked, or one per processor,
// but no more than there are inputs, and at least one.
std::size_t worker_count(const collection_options& options, std::size_t inputs);

}  // namespace stichel::tool
