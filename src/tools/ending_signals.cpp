#include "tools/ending_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace stichel::tool {
namespace {

// The signals whose default action ends the process, but SIGKILL and
// SIGSTOP, which cannot be caught, SIGXFSZ, and the real-time signals.
constexpr int ending_signals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1,
    SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// Sets `handler` for the signal unless its action is no longer the
// default (it is ignored, or handled already): in one call where it is
// the default, as at every start, and the action found put back where it
// is not.
void set_unless_changed(int signal_number, void (*handler)(int)) {
  struct sigaction action {}, before {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);  // nothing else runs while it undoes
  if (sigaction(signal_number, &action, &before) == 0 &&
      ((before.sa_flags & SA_SIGINFO) != 0 || before.sa_handler != SIG_DFL)) {
    (void)sigaction(signal_number, &before, nullptr);
  }
}

// The first ending signal, for stop_at_ending_signals(): set in a handler
// that may run on any thread, read by all of them.
std::atomic<int> first_ending_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set in a signal handler");

// A pipe that the handler writes a byte into, so that every wait in
// wait_until_readable() ends, however close to the signal it began (it
// polls the read end too); -1 where none could be made.
int wake_read_end = -1, wake_write_end = -1;

void stop_at_next_turn(int signal_number) {
  const int saved_errno = errno;
  // A second ending signal, of any kind, ends the run at once, and as the
  // first would have.
  if (int first = 0; !first_ending_signal.compare_exchange_strong(first, signal_number)) {
    die_by(first);
  }
  if (wake_write_end >= 0) {
    const char byte = 0;
    // A pipe too full to take it wakes every wait already.
    [[maybe_unused]] const ssize_t written = write(wake_write_end, &byte, 1);
  }
  errno = saved_errno;
}

}  // namespace

void stop_at_ending_signals() {
  int ends[2];
  if (wake_read_end < 0 && pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read_end = ends[0];
    wake_write_end = ends[1];
  }
  handle_ending_signals(stop_at_next_turn);
}

int ending_signal() { return first_ending_signal.load(std::memory_order_relaxed); }

bool wait_until_readable(int fd) {
  // Without the pipe, the signal is looked for a few times a second.
  const int timeout_ms = wake_read_end >= 0 ? -1 : 100;
  for (;;) {
    if (ending_signal() != 0) return false;
    pollfd waits[2] = {{.fd = fd, .events = POLLIN, .revents = 0},
                       {.fd = wake_read_end, .events = POLLIN, .revents = 0}};
    const int ready = poll(waits, 2, timeout_ms);
    if (ready < 0 && errno != EINTR) return true;  // the read says what is wrong
    if (ready > 0 && waits[0].revents != 0 && ending_signal() == 0) return true;
  }
}

void handle_ending_signals(void (*handler)(int signal_number)) {
  {
    // Held back while the actions change, so that none meets the handler
    // in place of the action it had: one that was ignored is dropped when
    // ignored again.
    const signals_held changing;
    for (const int signal_number : ending_signals) set_unless_changed(signal_number, handler);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
      set_unless_changed(signal_number, handler);
    }
#endif
  }
  ignore_file_size_signal();
}

void ignore_file_size_signal() {
  // In one call where nothing has changed the action, as at every start:
  // ignored at once, and a handler found in its place is put back.
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  sigfillset(&ignore.sa_mask);
  if (sigaction(SIGXFSZ, &ignore, &before) == 0 && ((before.sa_flags & SA_SIGINFO) != 0 ||
                                                    (before.sa_handler != SIG_DFL &&
                                                     before.sa_handler != SIG_IGN))) {
    (void)sigaction(SIGXFSZ, &before, nullptr);
  }
}

void die_by(int signal_number) {
  (void)std::signal(signal_number, SIG_DFL);
  (void)std::raise(signal_number);
  // Delivered here, also in a handler that holds every signal back: as the
  // handler returned, another signal held back could come first, and end
  // the process by itself.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  (void)pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

signals_held::signals_held() {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before_);
}

signals_held::~signals_held() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace stichel::tool
