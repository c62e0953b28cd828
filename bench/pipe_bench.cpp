// Times the tool against the floor for its work: cat of the finished
// listing into the same kind of pipe. Every run's output is checked against
// the expected listing while it is read.
//
//   pipe_bench TOOL DIR [RUNS]
//
// DIR holds the workloads of make_workload. Prints, for the regular design
// and the flood of irregular records, the median of the ratios tool time /
// cat time over RUNS alternating pairs after a warm-up, and the peak resident
// memory of the tool on the small design, the flood and the 1 GiB remark.
// Exits with 1 when a listing differs or a target is missed.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct mapped_file {
  explicit mapped_file(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
      std::perror(path.c_str());
      std::exit(1);
    }
    size = static_cast<std::size_t>(info.st_size);
    if (size != 0) {
      data = static_cast<const char*>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
      if (data == MAP_FAILED) {
        std::perror(path.c_str());
        std::exit(1);
      }
    }
    close(fd);
  }
  const char* data = nullptr;
  std::size_t size = 0;
};

struct run_result {
  double seconds;
  long peak_kib;
  bool output_matches;
};

// Runs `argv` with its standard output on a pipe that this process drains,
// comparing what arrives with `expected`. The child is forked rather than
// spawned in this process's memory: the peak memory that the system reports
// for it also counts what it held before starting the program, and a fork
// holds only this small process's own pages, not the mapped listing.
run_result run_into_pipe(std::vector<std::string> argv, const mapped_file& expected) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  std::vector<char*> args;
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (pid == 0) {
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    execv(args[0], args.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  static char buffer[128 * 1024];
  std::size_t offset = 0;
  bool matches = true;
  for (;;) {
    const ssize_t count = read(pipe_fds[0], buffer, sizeof buffer);
    if (count <= 0) break;
    const auto length = static_cast<std::size_t>(count);
    if (offset + length > expected.size ||
        std::memcmp(buffer, expected.data + offset, length) != 0) {
      matches = false;
    }
    offset += length;
  }
  int status;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  close(pipe_fds[0]);
  matches = matches && offset == expected.size && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss, matches};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: pipe_bench TOOL DIR [RUNS]\n");
    return 1;
  }
  const std::string tool = argv[1], dir = argv[2];
  const int runs = argc == 4 ? std::atoi(argv[3]) : 9;
  bool ok = true;

  struct {
    const char* name;
    double target;
  } const timed[] = {{"regular", 2.0}, {"flood", 1.5}};
  for (const auto& workload : timed) {
    const std::string design = dir + "/" + workload.name + ".pcd";
    const std::string listing = dir + "/" + workload.name + ".txt";
    const mapped_file expected(listing);
    run_into_pipe({tool, design}, expected);  // warm-up
    run_into_pipe({"/bin/cat", listing}, expected);
    std::vector<double> ratios, tool_times, cat_times;
    bool matches = true;
    for (int run = 0; run < runs; ++run) {
      const run_result ours = run_into_pipe({tool, design}, expected);
      const run_result floor = run_into_pipe({"/bin/cat", listing}, expected);
      matches = matches && ours.output_matches && floor.output_matches;
      tool_times.push_back(ours.seconds);
      cat_times.push_back(floor.seconds);
      ratios.push_back(ours.seconds / floor.seconds);
    }
    const double ratio = median(ratios);
    std::printf("%-8s %6.1f MB out  tool %8.4f s  cat %8.4f s  ratio %.2f (target %.1f)%s%s\n",
                workload.name, static_cast<double>(expected.size) / 1e6, median(tool_times),
                median(cat_times), ratio, workload.target,
                ratio <= workload.target ? "" : "  OVER TARGET",
                matches ? "" : "  LISTING DIFFERS");
    ok = ok && matches && ratio <= workload.target;
  }

  long lowest = 0, highest = 0;
  for (const char* name : {"small", "flood", "remark"}) {
    const mapped_file expected(dir + "/" + name + ".txt");
    const run_result ours = run_into_pipe({tool, dir + "/" + name + ".pcd"}, expected);
    std::printf("%-8s peak memory %ld KiB%s\n", name, ours.peak_kib,
                ours.output_matches ? "" : "  LISTING DIFFERS");
    ok = ok && ours.output_matches;
    lowest = lowest == 0 ? ours.peak_kib : std::min(lowest, ours.peak_kib);
    highest = std::max(highest, ours.peak_kib);
  }
  const bool memory_ok = highest - lowest <= 1024 && highest < 8 * 1024;
  std::printf(
      "memory   spread %ld KiB (target within 1024), highest %ld KiB (target under 8192)%s\n",
      highest - lowest, highest, memory_ok ? "" : "  OVER TARGET");
  ok = ok && memory_ok;
  return ok ? 0 : 1;
}
