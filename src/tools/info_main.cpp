// stichel-info: summarises PCD embroidery design files, a line each, as
// text or as JSON Lines.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collection/ordered_run.h"
#include "collection/progress_line.h"
#include "format/design_file.h"
#include "format/failure.h"
#include "views/summary_view.h"
#include "text/message_text.h"
#include "tools/collection_options.h"
#include "tools/design_input.h"
#include "tools/ending_signals.h"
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

  // The summary of the file at `path` (which outlives the run), or, when
  // `failure` is not empty, the failure of an input that cannot be read.
  void summarise(const char* path, std::string_view failure, file_result& result);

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

void file_summariser::summarise(const char* path, std::string_view failure,
                                file_result& result) {
  const stichel::failure_scope only_this_file(end_this_file, this);
  path_ = path;
  result.failure.reset();
  try {
    summary_.reset();
    if (!failure.empty()) stichel::fail(failure);
    stichel::tool::design_input source(path);
    stichel::design_file design(source, path, read_buffer_);
    stichel::walk_design(design, summary_);
    if (style_ == form::json) {
      summary_.write_json(out_, path);
    } else {
      // A line for people shows the path on one line, as a message does,
      // whatever it holds.
      summary_.write_text(out_, stichel::message_text(path));
    }
  } catch (const file_failure& failed) {
    if (style_ == form::json) {
      out_.put_text("{\"path\":");
      stichel::put_json_string(out_, path);
      out_.put_text(",\"error\":");
      stichel::put_json_string(out_, failed.message);
      out_.put_text("}\n");
    }
    result.failure = failed;
  }
  // Output into memory cannot be lost.
  out_.deliver();
  result.text.swap(sink_.text);
  sink_.text.clear();
}

// The loss of standard output while the results are written, which ends
// the run: it is reported only once the workers have stopped, so that the
// process never ends under them. `failure` is the file whose message was
// about to follow the results, and follows the report of the loss.
struct lost_output {
  std::string message;
  const char* path = nullptr;
  std::optional<file_failure> failure;
};

// The file whose message is about to be written, if any.
struct message_to_come {
  const char* path = nullptr;
  const file_failure* failure = nullptr;

  [[noreturn]] static void end_run(void* message,
                                   std::span<const std::string_view> message_parts) {
    const auto& next = *static_cast<const message_to_come*>(message);
    lost_output lost{stichel::join_message(message_parts), next.path, std::nullopt};
    if (next.failure != nullptr) lost.failure = *next.failure;
    throw lost;
  }
};

constexpr stichel::tool::command_line command = {
    "stichel-info",
    "usage: stichel-info [--json] [-j N] PATH...\n"
    "   or: stichel-info [--json] [-j N] --files-from FILE [-0]"};

struct info_options {
  form style = form::text;
  stichel::tool::collection_options run;
};

enum option_value { json_option = 0x200 };

void take_option(int value, const char* argument, void* context) {
  auto& options = *static_cast<info_options*>(context);
  if (value == json_option) options.style = form::json;
  options.run.take(command, value, argument);
}

// The end of a run that an ending signal stopped: the progress line is
// erased, the lines of the designs taken before it are delivered whole (no
// later line has begun: each design's lines are taken at once), and the
// process ends by the signal, which says that the run did not finish. A
// loss of that output goes unreported, as the signal already tells that
// the output is not whole.
[[noreturn]] void end_by_signal(stichel::collection::progress_line& progress,
                                stichel::listing_output& out) {
  progress.clear();
  (void)out.flush();
  stichel::tool::die_by(stichel::tool::ending_signal());
  std::abort();  // not reached: the signal's default action ends the process
}

int summarise_all(int argc, char** argv) {
  stichel::tool::start("write summary");
  info_options chosen;
  static constexpr ::option options[] = {{"json", no_argument, nullptr, json_option},
                                         stichel::tool::jobs_long_option,
                                         stichel::tool::files_from_long_option,
                                         stichel::tool::nul_long_option};
  const int first_operand = stichel::tool::parse_options(
      argc, argv, command, stichel::tool::collection_short_options, options, take_option, &chosen);
  const stichel::collection::design_inputs inputs =
      stichel::tool::gather_inputs(command, chosen.run, argc, argv, first_operand);

  // A summariser and a window of results for each worker, made before any
  // file is read.
  const std::size_t workers = stichel::tool::worker_count(chosen.run, inputs.size());
  std::vector<std::unique_ptr<file_summariser>> summarisers;
  for (std::size_t i = 0; i < workers; ++i) {
    summarisers.push_back(std::make_unique<file_summariser>(chosen.style));
  }
  std::vector<file_result> results(window_per_worker * workers);
  stichel::listing_output& out = stichel::tool::standard_output();
  const bool output_on_terminal = isatty(STDOUT_FILENO) == 1;
  stichel::collection::progress_line progress(STDERR_FILENO, "stichel-info: ", inputs.size(),
                                              stichel::collection::progress_line::clock::now());
  int status = EXIT_SUCCESS;
  stichel::collection::ordered_jobs jobs;
  jobs.count = inputs.size();
  jobs.workers = workers;
  jobs.window = results.size();
  jobs.work = [&](std::size_t worker, std::size_t job, std::size_t slot) {
    summarisers[worker]->summarise(inputs.path(job), inputs.failure(job), results[slot]);
  };
  message_to_come next_message;
  jobs.take = [&](std::size_t job, std::size_t slot) {
    stichel::tool::stop_if_signalled();
    const file_result& result = results[slot];
    if (output_on_terminal || result.failure) progress.clear();
    out.put_text(result.text);
    if (result.failure) {
      // Output lost by now is reported before the message.
      next_message = {inputs.path(job), &*result.failure};
      out.deliver();
      next_message = {};
      stichel::tool::write_file_failure(inputs.path(job), *result.failure);
      status = EXIT_FAILURE;
    }
  };
  jobs.tick = [&](std::size_t taken) {
    stichel::tool::stop_if_signalled();
    progress.update(taken, stichel::collection::progress_line::clock::now());
  };
  jobs.tick_interval = stichel::collection::progress_line::interval;
  // An ending signal stops the run at the next design's turn, or within a
  // moment while it waits for one (ending_signals.h).
  stichel::tool::stop_at_ending_signals();
  try {
    const stichel::failure_scope losses(message_to_come::end_run, &next_message);
    stichel::collection::run_in_order(jobs);
  } catch (const stichel::tool::stopped_by_signal&) {
    end_by_signal(progress, out);
  } catch (const lost_output& lost) {
    progress.clear();
    // Lost with a signal, such as the SIGPIPE of a reader that went away:
    // the run ends by it, as it would have without the progress line.
    if (stichel::tool::ending_signal() != 0) end_by_signal(progress, out);
    const std::string_view message = lost.message;
    if (lost.failure) {
      stichel::tool::print_message({&message, 1});
      stichel::tool::write_file_failure(lost.path, *lost.failure);  // ends the run
    }
    stichel::tool::report_and_exit({&message, 1});
  }
  progress.clear();
  // Delivered before the end is told, as a reader that went away sends
  // SIGPIPE then.
  (void)out.flush();
  if (stichel::tool::ending_signal() != 0) end_by_signal(progress, out);
  return stichel::tool::finish(status);
}

}  // namespace

int main(int argc, char** argv) { return stichel::tool::run(summarise_all, argc, argv); }
