/*
 * Turns the command line of a run over many files into its inputs and its number of workers.
 * take() records the options one by one as they are parsed. gather_inputs() then checks how they
 * combine, which can be judged only once it is known whether operands follow, and collects the
 * inputs. worker_count() needs the number of inputs, so it comes after them.
 */
#include "tools/collection_options.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "collection/ordered_run.h"
#include "text/message_text.h"
#include "tools/tool_process.h"

namespace stichel::tool {

bool collection_options::take(const command_line& tool, int value, const char* argument) {
  switch (value) {
    case jobs_option: {
      workers = collection::parse_worker_count(argument);
      if (!workers) {
        const std::string most = std::to_string(collection::most_workers);
        const std::string shown = message_text(argument);
        const std::string_view parts[] = {tool.name, ": -j takes a number of workers from 1 to ",
                                          most, ", not '", shown, "'"};
        print_message(parts);
        usage_error(tool);
      }
      return true;
    }
    case files_from_option:
      // Only the pointer is kept, so the argument must outlive the options, as the strings of argv
      // do.
      list = argument;
      return true;
    case nul_option:
      nul_separated = true;
      return true;
    default:
      return false;
  }
}

collection::design_inputs gather_inputs(const command_line& tool,
                                        const collection_options& options, int argc,
                                        char** argv, int first_operand) {
  const bool operands = first_operand < argc;
  // The two ways of giving designs are one or the other; the usage alone
  // would leave the user to guess which rule was broken.
  const std::string_view reason =
      options.list != nullptr && operands ? "file operands cannot be combined with --files-from"
      : options.list == nullptr && options.nul_separated ? "-0 applies only to the list of --files-from"
                                                         : "";
  if (!reason.empty()) {
    const std::string_view parts[] = {tool.name, ": ", reason};
    print_message(parts);
    usage_error(tool);
  }
  // Nothing was given to read, so no rule was broken that would need a message of its own before
  // the usage.
  if (!operands && options.list == nullptr) usage_error(tool);
  collection::design_inputs inputs;
  if (options.list == nullptr) {
    for (int i = first_operand; i < argc; ++i) inputs.add(argv[i]);
    return inputs;
  }
  try {
    inputs.add_list(options.list, options.nul_separated);
  } catch (const collection::list_failure& failure) {
    // The message begins with the list's name as given, which is shown on
    // one line, as any path is.
    const std::string shown = message_text(options.list);
    // The name is cut off the message by its unaltered length and replaced by its shown form,
    // which may be longer: for a list "a", the message "a: reason" leaves ": reason". This relies
    // on the message starting with exactly the name passed to add_list().
    const std::string_view parts[] = {
        shown, std::string_view(failure.message).substr(std::string_view(options.list).size())};
    report_and_exit(parts);
  }
  return inputs;
}

std::size_t worker_count(const collection_options& options, std::size_t inputs) {
  const std::size_t wanted = options.workers.value_or(collection::available_processors());
  // Asking for 8 with 3 inputs gives 3. With no inputs the inner minimum is 0, which the outer
  // maximum raises to 1.
  return std::max<std::size_t>(1, std::min(wanted, inputs));
}

}  // namespace stichel::tool
