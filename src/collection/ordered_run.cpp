#include "collection/ordered_run.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace stichel::collection {
namespace {

// What the workers and the calling thread share, under one lock.
class job_queue {
 public:
  explicit job_queue(const ordered_jobs& jobs)
      : jobs_(jobs),
        ahead_(jobs.ahead_window > 0 ? jobs.ahead : std::span<const std::size_t>()),
        // A few workers are kept for the jobs in their turn, so that their
        // results go on being taken while the slow jobs are under way; where
        // the next result to take is a slow job's and no job in its turn
        // may start, those workers would wait, and take one ahead too.
        most_ahead_under_way_(std::max<std::size_t>(
            1, jobs.workers - std::max<std::size_t>(1, jobs.workers / 4))),
        done_(jobs.window + jobs.ahead_window, false),
        errors_(jobs.window + jobs.ahead_window) {
    pass_over_ahead_jobs();
  }

  // The loop of worker `worker`: takes the job that may start next, one
  // started ahead first.
  void serve(std::size_t worker) {
    std::unique_lock lock(mutex_);
    for (;;) {
      room_.wait(lock, [&] { return stopping_ || all_started() || may_start_ahead_now() || may_start_next(); });
      if (stopping_ || all_started()) return;
      std::size_t job = 0, slot = 0;
      const bool is_ahead = may_start_ahead_now();
      if (is_ahead) {
        job = ahead_[ahead_started_];
        slot = jobs_.window + ahead_started_ % jobs_.ahead_window;
        ++ahead_started_;
        ++ahead_under_way_;
      } else {
        job = next_++;
        slot = job % jobs_.window;
        pass_over_ahead_jobs();
      }
      // One notice of room may have made room for two jobs.
      if (may_start_ahead_now() || may_start_next()) room_.notify_one();
      lock.unlock();
      std::exception_ptr error;
      try {
        jobs_.work(worker, job, slot);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      ahead_under_way_ -= is_ahead;
      errors_[slot] = error;
      done_[slot] = true;
      if (job == taken_) result_.notify_one();
    }
  }

  // Takes every result in order, on the calling thread.
  void take_all() {
    while (taken_ < jobs_.count) {
      const bool is_ahead = next_taken_is_ahead();
      const std::size_t slot = is_ahead ? jobs_.window + ahead_taken_ % jobs_.ahead_window
                                        : taken_ % jobs_.window;
      std::exception_ptr error;
      {
        std::unique_lock lock(mutex_);
        while (!done_[slot]) {
          if (!jobs_.tick) {
            result_.wait(lock);
          } else if (result_.wait_for(lock, jobs_.tick_interval) == std::cv_status::timeout) {
            const std::size_t taken = taken_;
            lock.unlock();
            jobs_.tick(taken);
            lock.lock();
          }
        }
        done_[slot] = false;
        error = std::move(errors_[slot]);
        errors_[slot] = nullptr;
      }
      if (error) std::rethrow_exception(error);
      jobs_.take(taken_, slot);
      {
        const std::lock_guard lock(mutex_);
        ++taken_;
        ahead_taken_ += is_ahead;
      }
      room_.notify_one();
      if (jobs_.tick) jobs_.tick(taken_);
    }
  }

  void stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    room_.notify_all();
  }

 private:
  // Moves next_ past the jobs that are started ahead.
  void pass_over_ahead_jobs() {
    while (ahead_passed_ < ahead_.size() && ahead_[ahead_passed_] <= next_) {
      if (ahead_[ahead_passed_] == next_) ++next_;
      ++ahead_passed_;
    }
  }
  bool next_taken_is_ahead() const {
    return ahead_taken_ < ahead_.size() && ahead_[ahead_taken_] == taken_;
  }
  bool all_started() const { return next_ >= jobs_.count && ahead_started_ >= ahead_.size(); }
  // The next job started ahead has a slot: the one before it in its
  // window's turn has been taken.
  bool may_start_ahead() const {
    return ahead_started_ < ahead_.size() &&
           (ahead_started_ < jobs_.ahead_window ||
            ahead_[ahead_started_ - jobs_.ahead_window] < taken_);
  }
  // A worker is free for the next job started ahead: fewer of them are
  // under way than the most, or else no other job may start while the
  // next result to take is one of theirs.
  bool may_start_ahead_now() const {
    return may_start_ahead() && (ahead_under_way_ < most_ahead_under_way_ ||
                                 (!may_start_next() && next_taken_is_ahead()));
  }
  bool may_start_next() const { return next_ < jobs_.count && next_ < taken_ + jobs_.window; }

  const ordered_jobs& jobs_;
  const std::span<const std::size_t> ahead_;
  const std::size_t most_ahead_under_way_;
  std::mutex mutex_;
  std::condition_variable room_;    // a slot was freed, or the run stops
  std::condition_variable result_;  // the result awaited is there
  std::size_t next_ = 0;            // the next job to start in its turn
  std::size_t ahead_started_ = 0;   // of ahead_, the jobs started
  std::size_t ahead_passed_ = 0;    // of ahead_, those before next_
  std::size_t ahead_under_way_ = 0;  // of ahead_, the jobs being done
  std::size_t taken_ = 0;           // results taken
  std::size_t ahead_taken_ = 0;     // of ahead_, the results taken
  std::vector<bool> done_;          // per slot: its result is there
  std::vector<std::exception_ptr> errors_;
  bool stopping_ = false;
};

// The workers' threads, stopped and joined however the run ends.
class worker_threads {
 public:
  explicit worker_threads(job_queue& queue) : queue_(queue) {}
  ~worker_threads() {
    queue_.stop();
    for (std::thread& thread : threads_) thread.join();
  }
  worker_threads(const worker_threads&) = delete;
  worker_threads& operator=(const worker_threads&) = delete;

  // Starts up to `count` workers; false when not one would start.
  bool start(std::size_t count) {
    threads_.reserve(count);
    for (std::size_t worker = 0; worker < count; ++worker) {
      try {
        threads_.emplace_back([this, worker] { queue_.serve(worker); });
      } catch (const std::system_error&) {
        break;  // the workers that started do the jobs
      }
    }
    return !threads_.empty();
  }

 private:
  job_queue& queue_;
  std::vector<std::thread> threads_;
};

void run_on_this_thread(const ordered_jobs& jobs) {
  const std::span<const std::size_t> ahead =
      jobs.ahead_window > 0 ? jobs.ahead : std::span<const std::size_t>();
  const std::size_t ahead_window = std::max<std::size_t>(1, jobs.ahead_window);
  std::size_t ahead_done = 0;
  for (std::size_t job = 0; job < jobs.count; ++job) {
    // A job to start ahead is done in its turn, in a slot of its window.
    const bool is_ahead = ahead_done < ahead.size() && ahead[ahead_done] == job;
    const std::size_t slot =
        is_ahead ? jobs.window + ahead_done++ % ahead_window : job % jobs.window;
    jobs.work(0, job, slot);
    jobs.take(job, slot);
    if (jobs.tick) jobs.tick(job + 1);
  }
}

}  // namespace

void run_in_order(const ordered_jobs& jobs) {
  if (jobs.workers <= 1 || jobs.count <= 1) {
    run_on_this_thread(jobs);
    return;
  }
  job_queue queue(jobs);
  worker_threads threads(queue);
  if (!threads.start(jobs.workers)) {
    run_on_this_thread(jobs);
    return;
  }
  queue.take_all();
}

std::size_t available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<std::size_t>(count) : 1;
}

std::optional<std::size_t> parse_worker_count(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t count = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return std::nullopt;
    count = count * 10 + static_cast<std::size_t>(digit - '0');
    // Zeros before the number change nothing; past the most, no digit can
    // bring it back.
    if (count > most_workers) return std::nullopt;
  }
  if (count < 1 || count > most_workers) return std::nullopt;
  return count;
}

}  // namespace stichel::collection
