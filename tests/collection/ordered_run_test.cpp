// The ordered run: every job done once, its result taken in the order of
// the jobs whatever the order the workers finish in, no more results held
// than the window, jobs started ahead of their turn in a window of their
// own, and a failure ending the run as one worker would end it.
#include "collection/ordered_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace stichel::collection {
namespace {

using namespace std::chrono_literals;

// Jobs that take a random while each, so that workers finish out of
// order; records what the run did. Every `ahead_every`th job from the
// fifth, if not 0, is started ahead in a window of `ahead_window`.
struct recorded_run {
  std::size_t workers, window, count;
  std::size_t ahead_window = 0;
  std::vector<std::size_t> ahead;
  std::vector<std::size_t> results;  // per slot: the job whose result it holds
  std::vector<std::size_t> taken;    // jobs in the order taken
  std::vector<std::size_t> worker_of;
  std::atomic<std::size_t> started{0}, finished{0};
  std::atomic<std::size_t> most_ahead{0};  // jobs in their turn started past the last one taken
  std::atomic<std::size_t> ahead_held{0}, most_ahead_held{0};  // jobs started ahead, not taken
  std::atomic<bool> slot_outside{false};   // a job's slot outside its window
  std::atomic<bool> shared_worker{false};  // one worker on two jobs at once
  std::vector<std::atomic<int>> busy;      // per worker: jobs under way

  recorded_run(std::size_t workers, std::size_t window, std::size_t count,
               std::size_t ahead_every = 0, std::size_t ahead_window = 0)
      : workers(workers), window(window), count(count), ahead_window(ahead_window),
        results(window + ahead_window, count), worker_of(count, workers), busy(workers) {
    for (std::size_t job = 4; ahead_every != 0 && job < count; job += ahead_every) {
      ahead.push_back(job);
    }
  }

  bool is_ahead(std::size_t job) const {
    return ahead_window > 0 && std::binary_search(ahead.begin(), ahead.end(), job);
  }

  ordered_jobs jobs() {
    ordered_jobs run;
    run.count = count;
    run.workers = workers;
    run.window = window;
    run.ahead = ahead;
    run.ahead_window = ahead_window;
    run.work = [this](std::size_t worker, std::size_t job, std::size_t slot) {
      if (busy[worker]++ != 0) shared_worker = true;
      ++started;
      const auto raise = [](std::atomic<std::size_t>& most, std::size_t value) {
        for (std::size_t seen = most; value > seen && !most.compare_exchange_weak(seen, value);) {
        }
      };
      if (is_ahead(job)) {
        raise(most_ahead_held, ++ahead_held);
        if (slot < window || slot >= window + ahead_window) slot_outside = true;
      } else {
        raise(most_ahead, job + 1 - taken_count.load());
        if (slot >= window) slot_outside = true;
      }
      std::mt19937 random(static_cast<unsigned>(job));
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
      results[slot] = job;
      worker_of[job] = worker;
      ++finished;
      --busy[worker];
    };
    run.take = [this](std::size_t job, std::size_t slot) {
      EXPECT_EQ(results[slot], job);
      taken.push_back(job);
      if (is_ahead(job)) --ahead_held;
      ++taken_count;
    };
    return run;
  }

  std::atomic<std::size_t> taken_count{0};
};

TEST(OrderedRun, TakesEveryResultInOrderWithinTheWindow) {
  const struct {
    std::size_t workers, window, count, ahead_every = 0, ahead_window = 0;
  } cases[] = {{1, 1, 50},       {2, 2, 200},        {4, 16, 500},      {8, 8, 300},
               {8, 32, 1000},    {16, 64, 7},        {4, 4, 0},         {4, 8, 1},
               {4, 8, 500, 7, 8}, {8, 16, 1000, 3, 4}, {2, 2, 200, 1, 2}, {1, 2, 60, 5, 2},
               {4, 8, 3, 2, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.workers << " workers, window " << c.window << ", "
                                      << c.count << " jobs, every " << c.ahead_every
                                      << " ahead in " << c.ahead_window);
    recorded_run run(c.workers, c.window, c.count, c.ahead_every, c.ahead_window);
    run_in_order(run.jobs());
    ASSERT_EQ(run.taken.size(), c.count);
    for (std::size_t job = 0; job < c.count; ++job) {
      EXPECT_EQ(run.taken[job], job);
      EXPECT_LT(run.worker_of[job], c.workers);
    }
    EXPECT_EQ(run.started, c.count);
    EXPECT_LE(run.most_ahead, c.window);
    EXPECT_LE(run.most_ahead_held, c.ahead_window);
    EXPECT_FALSE(run.slot_outside);
    EXPECT_FALSE(run.shared_worker);
    if (c.workers > 1 && c.count >= 100) {
      std::vector<bool> used(c.workers);
      for (const std::size_t worker : run.worker_of) used[worker] = true;
      EXPECT_GT(std::count(used.begin(), used.end(), true), 1) << "the jobs were not shared";
    }
  }
}

// What a job's work throws comes out at its turn: every result before it is
// taken, none after it, and no worker is still at work when the run ends.
// What a take throws ends the run alike.
TEST(OrderedRun, AFailureEndsTheRunAtItsTurn) {
  for (const bool in_take : {false, true}) {
    for (const std::size_t workers : {1u, 3u, 8u}) {
      SCOPED_TRACE(::testing::Message() << workers << " workers, failing in "
                                        << (in_take ? "take" : "work"));
      // Job 137 is among those started ahead (every 19th from the fifth).
      recorded_run run(workers, 4 * workers, 400, 19, 2 * workers);
      ordered_jobs jobs = run.jobs();
      const auto work = jobs.work;
      const auto take = jobs.take;
      constexpr std::size_t failing = 137;
      jobs.work = [&](std::size_t worker, std::size_t job, std::size_t slot) {
        work(worker, job, slot);
        if (!in_take && job == failing) throw std::runtime_error("job 137");
      };
      jobs.take = [&](std::size_t job, std::size_t slot) {
        if (in_take && job == failing) throw std::runtime_error("job 137");
        take(job, slot);
      };
      try {
        run_in_order(jobs);
        ADD_FAILURE() << "the run did not fail";
      } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()), "job 137");
      }
      EXPECT_EQ(run.taken.size(), failing);
      EXPECT_EQ(run.started.load(), run.finished.load()) << "a worker was still at work";
      EXPECT_LE(run.started, failing + 1 + 4 * workers + 2 * workers);
    }
  }
}

// Jobs started ahead are started as soon as there is a worker for them,
// long before their turn, but by no more than three workers of four: the
// others go on with the jobs in their turn, whose results go on being
// taken. Here the jobs started ahead wait for every job before them to be
// taken, which they would wait for in vain on all four workers.
TEST(OrderedRun, StartsJobsAheadOfTheirTurnOnAllButAQuarterOfTheWorkers) {
  constexpr std::size_t first_ahead = 60;
  const std::vector<std::size_t> ahead = {60, 61, 62, 63, 64, 65, 66};
  std::atomic<std::size_t> taken{0};
  std::atomic<bool> waited_in_vain{false};
  std::vector<std::size_t> taken_when_started(100, 100);
  ordered_jobs jobs;
  jobs.count = 100;
  jobs.workers = 4;
  jobs.window = 8;
  jobs.ahead = ahead;
  jobs.ahead_window = ahead.size();
  jobs.work = [&](std::size_t, std::size_t job, std::size_t) {
    taken_when_started[job] = taken;
    if (job < first_ahead || job > ahead.back()) return;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (taken < first_ahead) {
      if (std::chrono::steady_clock::now() > give_up) {
        waited_in_vain = true;
        return;
      }
      std::this_thread::sleep_for(1ms);
    }
  };
  std::vector<std::size_t> order;
  jobs.take = [&](std::size_t job, std::size_t) {
    order.push_back(job);
    ++taken;
  };
  run_in_order(jobs);
  EXPECT_FALSE(waited_in_vain) << "every worker waited on a job started ahead";
  ASSERT_EQ(order.size(), 100u);
  for (std::size_t job = 0; job < 100; ++job) EXPECT_EQ(order[job], job);
  EXPECT_LT(taken_when_started[first_ahead], first_ahead - jobs.window)
      << "the first job started ahead was started in its turn";
}

// Where every job is to start ahead, as in a run over a gallery whose
// designs have all changed, none waits for a worker kept for the others.
TEST(OrderedRun, StartsJobsAheadOnEveryWorkerWhereNoOtherMayStart) {
  std::vector<std::size_t> every_job(40);
  std::iota(every_job.begin(), every_job.end(), 0);
  std::atomic<std::size_t> under_way{0}, most_under_way{0};
  ordered_jobs jobs;
  jobs.count = every_job.size();
  jobs.workers = 4;
  jobs.window = 8;
  jobs.ahead = every_job;
  jobs.ahead_window = 8;
  jobs.work = [&](std::size_t, std::size_t, std::size_t) {
    const std::size_t now = ++under_way;
    for (std::size_t seen = most_under_way; now > seen && !most_under_way.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(5ms);
    --under_way;
  };
  std::size_t taken = 0;
  jobs.take = [&](std::size_t job, std::size_t) { EXPECT_EQ(job, taken++); };
  run_in_order(jobs);
  EXPECT_EQ(taken, every_job.size());
  EXPECT_EQ(most_under_way, 4u);
}

// While a slow job holds up the results, the calling thread is still
// called at every interval; the counts it is given never go back.
TEST(OrderedRun, TicksWhileItWaits) {
  ordered_jobs jobs;
  jobs.count = 6;
  jobs.workers = 2;
  jobs.window = 4;
  jobs.tick_interval = 20ms;
  jobs.work = [](std::size_t, std::size_t job, std::size_t) {
    if (job == 2) std::this_thread::sleep_for(300ms);
  };
  std::size_t taken = 0;
  jobs.take = [&](std::size_t, std::size_t) { ++taken; };
  std::vector<std::size_t> ticks;
  jobs.tick = [&](std::size_t count) {
    EXPECT_EQ(count, taken);
    ticks.push_back(count);
  };
  run_in_order(jobs);
  EXPECT_TRUE(std::is_sorted(ticks.begin(), ticks.end()));
  EXPECT_GE(std::count(ticks.begin(), ticks.end(), 2u), 5) << "too few ticks while job 2 ran";
  ASSERT_FALSE(ticks.empty());
  EXPECT_EQ(ticks.back(), 6u);
}

// After each take, the calling thread is told the count of results taken,
// by one worker on the calling thread as by many.
TEST(OrderedRun, TicksCountTheResultsTaken) {
  for (const std::size_t workers : {1u, 3u}) {
    SCOPED_TRACE(workers);
    ordered_jobs jobs;
    jobs.count = 5;
    jobs.workers = workers;
    jobs.window = 2 * workers;
    jobs.work = [](std::size_t, std::size_t, std::size_t) {};
    std::size_t taken = 0;
    jobs.take = [&](std::size_t, std::size_t) { ++taken; };
    std::vector<std::size_t> counts;  // each count told, once
    jobs.tick = [&](std::size_t count) {
      EXPECT_EQ(count, taken);
      if (counts.empty() || counts.back() != count) counts.push_back(count);
    };
    run_in_order(jobs);
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2, 3, 4, 5}));
  }
}

// A result is taken as soon as it and those before it are there, whatever
// the jobs after it do: a design read from a slow pipe holds back no line
// before it.
TEST(OrderedRun, TakesAResultWithoutWaitingForLaterJobs) {
  for (const std::size_t workers : {2u, 4u}) {
    SCOPED_TRACE(workers);
    std::atomic<std::size_t> taken{0};
    std::atomic<bool> waited_in_vain{false};
    ordered_jobs jobs;
    jobs.count = 2 * workers;
    jobs.workers = workers;
    jobs.window = 4 * workers;
    jobs.work = [&](std::size_t, std::size_t job, std::size_t) {
      // Every job but the first waits for the first to be taken.
      if (job == 0) return;
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (taken == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
          waited_in_vain = true;
          return;
        }
        std::this_thread::sleep_for(1ms);
      }
    };
    jobs.take = [&](std::size_t, std::size_t) { ++taken; };
    run_in_order(jobs);
    EXPECT_FALSE(waited_in_vain);
    EXPECT_EQ(taken, 2 * workers);
  }
}

TEST(OrderedRun, WorkerCounts) {
  const struct {
    const char* text;
    std::optional<std::size_t> count;
  } cases[] = {{"1", 1},         {"8", 8},     {"256", 256}, {"0", {}},
               {"257", {}},       {"", {}},     {"-1", {}},   {"+2", {}},
               {"2x", {}},        {" 2", {}},   {"08", 8},    {"0256", 256},
               {"00000000000000000000001", 1},  {"0257", {}}, {"18446744073709551617", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_worker_count(c.text), c.count);
  }
  EXPECT_GE(available_processors(), 1u);
}

}  // namespace
}  // namespace stichel::collection
