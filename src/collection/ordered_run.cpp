#include "collection/ordered_run.h"

#include <sched.h>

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
      : jobs_(jobs), done_(jobs.window, false), errors_(jobs.window) {}

  // The loop of worker `worker`: takes the next job while the window has
  // room for its result.
  void serve(std::size_t worker) {
    std::unique_lock lock(mutex_);
    for (;;) {
      room_.wait(lock, [&] {
        return stopping_ || next_ >= jobs_.count || next_ < taken_ + jobs_.window;
      });
      if (stopping_ || next_ >= jobs_.count) return;
      const std::size_t job = next_++;
      const std::size_t slot = job % jobs_.window;
      lock.unlock();
      std::exception_ptr error;
      try {
        jobs_.work(worker, job, slot);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      errors_[slot] = error;
      done_[slot] = true;
      if (job == taken_) result_.notify_one();
    }
  }

  // Takes every result in order, on the calling thread.
  void take_all() {
    while (taken_ < jobs_.count) {
      const std::size_t slot = taken_ % jobs_.window;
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
  const ordered_jobs& jobs_;
  std::mutex mutex_;
  std::condition_variable room_;    // a slot was freed, or the run stops
  std::condition_variable result_;  // the result awaited is there
  std::size_t next_ = 0;            // the next job to start
  std::size_t taken_ = 0;           // results taken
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
  for (std::size_t job = 0; job < jobs.count; ++job) {
    const std::size_t slot = job % jobs.window;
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
