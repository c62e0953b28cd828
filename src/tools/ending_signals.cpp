#include "tools/ending_signals.h"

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

bool has_default_action(int signal_number) {
  struct sigaction action {};
  return sigaction(signal_number, nullptr, &action) == 0 && (action.sa_flags & SA_SIGINFO) == 0 &&
         action.sa_handler == SIG_DFL;
}

void set_action(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);  // nothing else runs while it undoes
  (void)sigaction(signal_number, &action, nullptr);
}

void set_unless_changed(int signal_number, void (*handler)(int)) {
  if (has_default_action(signal_number)) set_action(signal_number, handler);
}

}  // namespace

void handle_ending_signals(void (*handler)(int signal_number)) {
  for (const int signal_number : ending_signals) set_unless_changed(signal_number, handler);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    set_unless_changed(signal_number, handler);
  }
#endif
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
  // Delivered as the handler returns, where the signal is held back.
  (void)std::signal(signal_number, SIG_DFL);
  (void)std::raise(signal_number);
}

signals_held::signals_held() {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before_);
}

signals_held::~signals_held() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace stichel::tool
