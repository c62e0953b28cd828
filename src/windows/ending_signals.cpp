// The ends of a run on Windows, which has no signals but those of the
// console: Ctrl+C, Ctrl+Break, and the closing of the console, the
// user's logging off or the system's shutting down. Each is taken as the
// signal that ends a run on Linux is (SIGINT for Ctrl+C, SIGBREAK for
// Ctrl+Break, SIGTERM for the others), in the console's own thread of
// this process; signals_held keeps that thread waiting while it lives.
// There is no limit on a file's size that a signal reports, nor anything
// to wait on for a pipe but its bytes.
#include "tools/ending_signals.h"

#include <windows.h>

#include <io.h>

#include <atomic>

#include "windows/file_handle.h"

namespace stichel::tool {
namespace {

// The status of a console program that Ctrl+C ended.
constexpr UINT ended_by_console = 0xC000013A;

// Held by signals_held, and by the console's thread while it undoes.
struct held_section {
  CRITICAL_SECTION section;
  held_section() { InitializeCriticalSection(&section); }
} held;

std::atomic<void (*)(int)> ending_handler{nullptr};
std::atomic<int> first_ending_signal{0};

int signal_of(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return SIGINT;
    case CTRL_BREAK_EVENT:
      return SIGBREAK;
    default:
      return SIGTERM;
  }
}

BOOL WINAPI on_console_event(DWORD event) {
  void (*const handler)(int) = ending_handler.load();
  if (handler == nullptr) return FALSE;
  EnterCriticalSection(&held.section);
  handler(signal_of(event));
  LeaveCriticalSection(&held.section);
  return TRUE;
}

void stop_at_next_turn(int signal_number) {
  int none = 0;
  // A second one ends the run at once, as the console's default does.
  if (!first_ending_signal.compare_exchange_strong(none, signal_number)) die_by(signal_number);
}

}  // namespace

void handle_ending_signals(void (*handler)(int signal_number)) {
  if (ending_handler.exchange(handler) == nullptr) SetConsoleCtrlHandler(on_console_event, TRUE);
}

void ignore_file_size_signal() {}

void die_by(int) { ExitProcess(ended_by_console); }

void stop_at_ending_signals() { handle_ending_signals(stop_at_next_turn); }

int ending_signal() { return first_ending_signal.load(std::memory_order_relaxed); }

bool wait_until_readable(int fd) {
  const HANDLE handle = stichel::windows::handle_of(fd);
  const DWORD type = GetFileType(handle);
  for (;;) {
    if (ending_signal() != 0) return false;
    if (type == FILE_TYPE_PIPE) {
      DWORD waiting = 0;
      // A pipe whose writer has gone, or that fails, is read for the end
      // or the failure.
      if (PeekNamedPipe(handle, nullptr, 0, nullptr, &waiting, nullptr) == 0 || waiting > 0) {
        return true;
      }
      Sleep(10);
    } else if (type == FILE_TYPE_CHAR) {
      if (WaitForSingleObject(handle, 100) != WAIT_TIMEOUT) return true;
    } else {
      return true;
    }
  }
}

signals_held::signals_held() : before_() { EnterCriticalSection(&held.section); }

signals_held::~signals_held() { LeaveCriticalSection(&held.section); }

}  // namespace stichel::tool
