// Jobs done by several workers at once, their results taken in the order
// of the jobs.
//
// A run over many design files reads them side by side, a worker a
// thread, while what each file gives (its line, its card, its message)
// goes out in the order of the files, as one worker would give it. The
// results wait in a fixed window of slots: a worker starts job k only once
// the result of job k - window has been taken, so the memory held does not
// grow with the number of jobs, and a slow job holds up at most a window's
// worth of others.
//
// Where a few jobs are known to be slow among many quick ones (the designs
// of a gallery drawn again among those taken over), each would hold up the
// run for its whole time once the quick jobs after it fill the window. Such
// jobs are started ahead of their turn, as soon as a worker is free, by
// all the workers but a quarter (by all of them where no other job may
// start), and wait in a window of their own, so that they are done while
// the quick ones are.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace stichel::collection {

struct ordered_jobs {
  std::size_t count = 0;
  // Threads that do the work; with one, every job is done on the calling
  // thread, and no thread is started.
  std::size_t workers = 1;
  // Results held at most; at least `workers`.
  std::size_t window = 1;
  // Jobs, in increasing order, that are started ahead of their turn, each
  // once the one `ahead_window` places before it in this list has been
  // taken; their results wait in slots window .. window + ahead_window - 1.
  // Where `ahead_window` is 0, every job is started in its turn.
  std::span<const std::size_t> ahead;
  std::size_t ahead_window = 0;
  // Does job `job` into slot `slot` (of 0 .. window + ahead_window - 1), on the thread of
  // worker `worker` (of 0 .. workers - 1), which does one job at a time.
  std::function<void(std::size_t worker, std::size_t job, std::size_t slot)> work;
  // Takes the result of job `job` from slot `slot`, on the calling thread,
  // in the order of the jobs.
  std::function<void(std::size_t job, std::size_t slot)> take;
  // Called on the calling thread with the number of results taken: after
  // each take, and every `tick_interval` while it waits for a result.
  std::function<void(std::size_t taken)> tick;
  std::chrono::milliseconds tick_interval{250};
};

// Runs the jobs. What a job's work throws is thrown here at that job's
// turn, in place of its take, as a run by one worker would throw it; what
// a take throws is thrown here too. Either ends the run: no later result
// is taken, and the workers stop once their current jobs are done, before
// this returns. When the system starts fewer threads than asked, the jobs
// are done by those that started (by the calling thread if none did).
void run_in_order(const ordered_jobs& jobs);

// The number of processors this process may run on, at least 1.
std::size_t available_processors();

// The number of workers in `text`, a decimal from 1 to most_workers
// (zeros before it allowed), or nothing.
inline constexpr std::size_t most_workers = 256;
std::optional<std::size_t> parse_worker_count(std::string_view text);

}  // namespace stichel::collection
