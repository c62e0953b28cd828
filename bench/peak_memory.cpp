// Runs a command with its output thrown away and prints its peak resident
// memory in KiB, or "failed".
//
//   peak_memory COMMAND [ARGUMENT...]
//
// The peak that the system reports for a child counts what the child held
// between fork and exec, which is a copy of its parent's memory. This
// helper is small and static, so that copy is small, and the figure is the
// command's own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: peak_memory COMMAND [ARGUMENT...]\n");
    return 1;
  }
  const pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0) _exit(126);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("failed\n");
    return 1;
  }
  std::printf("%ld\n", usage.ru_maxrss);
  return 0;
}
