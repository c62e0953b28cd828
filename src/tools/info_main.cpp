// stichel-info: summarises PCD embroidery design files, a line each, as
// text or as JSON Lines.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "format/byte_source.h"
#include "format/design_file.h"
#include "format/failure.h"
#include "views/summary_view.h"
#include "tools/tool_options.h"
#include "tools/tool_process.h"
#include "format/walk.h"

namespace {

using stichel::tool::file_failure;

// The path of the file being summarised.
const char* current_path = nullptr;

// Lost output ends the whole run; anything else ends only this file.
[[noreturn]] void end_this_file(std::span<const std::string_view> message_parts) {
  if (stichel::tool::standard_output().error_number() != 0) {
    stichel::tool::report_and_exit(message_parts);
  }
  throw file_failure::of(current_path, message_parts);
}

enum class form { text, json };

// Summarises one file; false when it failed.
bool summarise(const char* path, form style, stichel::summary_view& summary) {
  stichel::listing_output& out = stichel::tool::standard_output();
  current_path = path;
  try {
    summary.reset();
    const stichel::tool::open_design_file file(path);
    stichel::fd_source source(file.fd());
    stichel::design_file design(source, path, stichel::tool::read_buffer());
    stichel::walk_design(design, summary);
  } catch (const file_failure& failure) {
    if (style == form::json) {
      out.put_text("{\"path\":");
      stichel::put_json_string(out, path);
      out.put_text(",\"error\":");
      stichel::put_json_string(out, failure.message);
      out.put_text("}\n");
    }
    stichel::tool::write_file_failure(path, failure);
    return false;
  }
  if (style == form::json) {
    summary.write_json(out, path);
  } else {
    summary.write_text(out, path);
  }
  return true;
}

constexpr stichel::tool::command_line command = {
    "stichel-info", "usage: stichel-info [--json] PCD-file..."};

enum option_value { json_option = 'j' };

void take_option(int value, const char* /*argument*/, void* context) {
  if (value == json_option) *static_cast<form*>(context) = form::json;
}

int summarise_all(int argc, char** argv) {
  stichel::tool::start("write summary");
  form style = form::text;
  static constexpr ::option options[] = {{"json", no_argument, nullptr, json_option}};
  const int first_path =
      stichel::tool::parse_options(argc, argv, command, "", options, take_option, &style);
  if (first_path >= argc) stichel::tool::usage_error(command);

  stichel::set_failure_handler(end_this_file);
  // Static: its color map holds 65535 entries.
  static stichel::summary_view summary;
  int status = EXIT_SUCCESS;
  for (int i = first_path; i < argc; ++i) {
    if (!summarise(argv[i], style, summary)) status = EXIT_FAILURE;
  }
  return stichel::tool::finish(status);
}

}  // namespace

int main(int argc, char** argv) { return stichel::tool::run(summarise_all, argc, argv); }
