// stichel-info: summarises PCD embroidery design files, a line each, as
// text or as JSON Lines.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "collection/ordered_run.h"
#include "format/byte_source.h"
#include "format/design_file.h"
#include "format/failure.h"
#include "views/summary_view.h"
#include "tools/tool_options.h"
#include "tools/tool_process.h"
#include "format/walk.h"

namespace {

using stichel::tool::file_failure;

enum class form { text, json };

// Results waiting to be written, for each worker: enough that a slow file
// holds up the others only after they have read as many files again.
constexpr std::size_t window_per_worker = 4;

// What standard output takes of one file, in the order of the arguments:
// its line, and its failure if it failed.
struct file_result {
  std::string text;
  std::optional<file_failure> failure;
};

// Summarises files, one at a time: all that summarising a file takes, made
// once for the run. A failure while a file is read ends only that file.
class file_summariser {
 public:
  // The buffers are written before they are read; filling them first
  // would cost a pass over each for nothing.
  // cppcheck-suppress uninitMemberVar
  explicit file_summariser(form style)
      : style_(style), out_(sink_, stichel::delivery::buffered, line_buffer_) {}
  file_summariser(const file_summariser&) = delete;
  file_summariser& operator=(const file_summariser&) = delete;

  // The summary of the file at `path` (which outlives the run).
  void summarise(const char* path, file_result& result);

 private:
  [[noreturn]] static void end_this_file(void* summariser,
                                         std::span<const std::string_view> message_parts) {
    throw file_failure::of(static_cast<const file_summariser*>(summariser)->path_, message_parts);
  }

  form style_;
  // Static in size: its color map holds 65535 entries.
  stichel::summary_view summary_;
  std::uint8_t read_buffer_[stichel::design_file::default_buffer_size];
  char line_buffer_[16 * 1024];
  stichel::string_sink sink_;
  stichel::listing_output out_;
  // The path of the file being summarised.
  const char* path_ = nullptr;
};

void file_summariser::summarise(const char* path, file_result& result) {
  const stichel::failure_scope only_this_file(end_this_file, this);
  path_ = path;
  result.failure.reset();
  try {
    summary_.reset();
    const stichel::tool::open_design_file file(path);
    stichel::fd_source source(file.fd());
    stichel::design_file design(source, path, read_buffer_);
    stichel::walk_design(design, summary_);
    if (style_ == form::json) {
      summary_.write_json(out_, path);
    } else {
      summary_.write_text(out_, path);
    }
  } catch (const file_failure& failure) {
    if (style_ == form::json) {
      out_.put_text("{\"path\":");
      stichel::put_json_string(out_, path);
      out_.put_text(",\"error\":");
      stichel::put_json_string(out_, failure.message);
      out_.put_text("}\n");
    }
    result.failure = failure;
  }
  // Output into memory cannot be lost.
  out_.deliver();
  result.text.swap(sink_.text);
  sink_.text.clear();
}

constexpr stichel::tool::command_line command = {
    "stichel-info", "usage: stichel-info [--json] [-j N] PCD-file..."};

struct info_options {
  form style = form::text;
  std::optional<std::size_t> workers;
};

enum option_value { jobs_option = 'j', json_option = 0x200 };

void take_option(int value, const char* argument, void* context) {
  auto& options = *static_cast<info_options*>(context);
  if (value == json_option) options.style = form::json;
  if (value == jobs_option) options.workers = stichel::tool::worker_count_option(command, argument);
}

int summarise_all(int argc, char** argv) {
  stichel::tool::start("write summary");
  info_options chosen;
  static constexpr ::option options[] = {{"json", no_argument, nullptr, json_option},
                                         {"jobs", required_argument, nullptr, jobs_option}};
  const int first_path =
      stichel::tool::parse_options(argc, argv, command, "j:", options, take_option, &chosen);
  if (first_path >= argc) stichel::tool::usage_error(command);
  const std::span<char* const> paths(argv + first_path, static_cast<std::size_t>(argc - first_path));

  // A summariser and a window of results for each worker, made before any
  // file is read.
  const std::size_t workers =
      std::min(chosen.workers.value_or(stichel::collection::available_processors()), paths.size());
  std::vector<std::unique_ptr<file_summariser>> summarisers;
  for (std::size_t i = 0; i < workers; ++i) {
    summarisers.push_back(std::make_unique<file_summariser>(chosen.style));
  }
  std::vector<file_result> results(window_per_worker * workers);
  stichel::listing_output& out = stichel::tool::standard_output();
  int status = EXIT_SUCCESS;
  stichel::collection::ordered_jobs jobs;
  jobs.count = paths.size();
  jobs.workers = workers;
  jobs.window = results.size();
  jobs.work = [&](std::size_t worker, std::size_t job, std::size_t slot) {
    summarisers[worker]->summarise(paths[job], results[slot]);
  };
  jobs.take = [&](std::size_t job, std::size_t slot) {
    const file_result& result = results[slot];
    out.put_text(result.text);
    if (result.failure) {
      stichel::tool::write_file_failure(paths[job], *result.failure);
      status = EXIT_FAILURE;
    }
  };
  stichel::collection::run_in_order(jobs);
  return stichel::tool::finish(status);
}

}  // namespace

int main(int argc, char** argv) { return stichel::tool::run(summarise_all, argc, argv); }
