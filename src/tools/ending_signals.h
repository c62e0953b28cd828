// The signals that end a tool's run, for a tool that must undo something
// first, such as remove its temporary file.
#pragma once

#include <csignal>
#include <functional>

namespace stichel::tool {

// Sets `handler` for every signal whose default action ends the process
// and that can be caught (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1,
// SIGALRM, ...). A signal that is ignored, as SIGINT in a background job,
// stays ignored, and one that has a handler already, as under a sanitizer,
// keeps it. SIGXFSZ is ignored instead, so that a write past the file size
// limit fails with EFBIG and is reported as any failed write.
//
// The handler undoes what it must with calls safe in a signal handler,
// then ends the process as the signal would: die_by(signal_number).
void handle_ending_signals(void (*handler)(int signal_number));

// Ignores SIGXFSZ, unless it is ignored or handled already, so that a
// write past the file size limit (ulimit -f) fails with EFBIG and is
// reported as the write error it is, not by a signal that says nothing.
void ignore_file_size_signal();

// Ends the process by the signal, as its default action does, at once:
// for the end of a handler set above, and of a run stopped by a signal.
void die_by(int signal_number);

// For a run that stops at its next turn rather than at once, to undo what
// it made (a gallery's staged folder) or to finish what it shows (the
// progress line, the lines it holds for standard output): sets a handler
// for every ending signal, as handle_ending_signals does, that keeps the
// first to come for ending_signal(), ends every wait_until_readable(), and
// lets a second ending signal, of any kind, end the process at once, by
// the first (die_by).
void stop_at_ending_signals();

// The first ending signal that came since stop_at_ending_signals(), or 0.
int ending_signal();

// What a run throws at its next turn once an ending signal came: the run
// unwinds, undoing what it made, and ends by ending_signal() (die_by).
struct stopped_by_signal {};
inline void stop_if_signalled() {
  if (ending_signal() != 0) throw stopped_by_signal{};
}

// Waits until `fd` can be read (or has ended, or failed) without waiting;
// false at once, or as soon as one comes, when an ending signal came. For a
// reader of a pipe, a FIFO or a terminal, which can keep it waiting for
// ever.
bool wait_until_readable(int fd);

// Runs `work`, which cannot be cut short (a syncfs takes seconds for a
// large gallery), on a thread of its own with every signal held back, and
// waits until it ends or an ending signal comes, whichever is first: true
// when it ended, having thrown here what it threw; false when a signal
// came first. The work is then left to finish alone while the run unwinds
// and ends, so it must own all it uses. Where no thread can be started,
// it is done here, and true returned.
bool finished_unless_signalled(std::function<void()> work);

// Holds back every signal while it lives, so that none comes between a
// change to the file system and the handler's knowing of it.
class signals_held {
 public:
  signals_held();
  ~signals_held();
  signals_held(const signals_held&) = delete;
  signals_held& operator=(const signals_held&) = delete;

 private:
  sigset_t before_;
};

}  // namespace stichel::tool
