// Times the tools against the floors for their work, into the same kind of
// pipe, and checks every run's output while it is read.
//
//   pipe_bench BUILD DIR [RUNS [WORKLOAD]]
//
// With WORKLOAD, only that listing workload is timed, or with "gallery"
// only the gallery and its memory.
// BUILD holds the tools, DIR the workloads of make_workload. Prints:
//   - for each listing workload, the median over alternating pairs (RUNS,
//     or more for short runs; after a warm-up) of the ratio Stichel time /
//     floor time, the floor being a program, linked as a program is by
//     default (listing_floor_default), that copies the expected listing;
//     each listing compared byte for byte, with the ratio of their
//     processor time; then the same against that floor linked statically,
//     as the tools are (listing_floor), which starts faster;
//   - the picture of the largest design against its listing, alternating;
//     the sewn picture against the plan, in time and size, and the plan
//     against the listing, read in 1 MiB blocks and through cat;
//   - stichel-png on the garden in the sewn look against the plan's;
//   - stichel-png on it at 256 pixels against stichel-svg through
//     rsvg-convert, and at 800 pixels against stichel-svg alone;
//   - the summary of 2,000 small designs in one run against 2,000 runs of
//     Stichel;
//   - the gallery of 2,000 small designs in one run against 2,000 runs each
//     of stichel-png --palette at 840 and at 400 pixels into files, the
//     sheets' and the cards' pictures, each of its pictures compared with
//     theirs;
//   - the JSON dump of the largest design and of the flood against their
//     listing, and the packing of each dump with -o against the listing,
//     the packed file compared with the design;
//   - the peak resident memory of each tool on the largest workloads.
// Exits with 1 when an output differs or a target is missed.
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
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The pipe that every tool and floor writes into, grown to the size that
// the tools grow it to themselves.
constexpr int pipe_size = 1 << 20;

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
  mapped_file(const char* bytes, std::size_t length) : data(bytes), size(length) {}
  const char* data = nullptr;
  std::size_t size = 0;
};

// Starts the program of `argv` with its standard output on `output`, where
// the child closes `unused` (when not -1); 127 is its status when it
// cannot be run.
pid_t start_program(const std::vector<std::string>& argv, int output, int unused = -1) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (pid == 0) {
    if (dup2(output, STDOUT_FILENO) < 0) _exit(127);
    if (output != STDOUT_FILENO) close(output);
    if (unused >= 0) close(unused);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

struct run_result {
  double seconds;
  double cpu_seconds;  // the children's user and system time
  long peak_kib;
  bool output_matches;
  std::string output;  // kept only when asked for
};

// Runs each of `commands` in turn, each with its standard output on a pipe
// of 1 MiB that this process drains in blocks of that size, comparing all that arrives with
// `expected` (when given) or keeping it. The children are forked rather than spawned in this
// process's memory: the peak memory that the system reports for a child also counts what it held
// before starting the program, and a fork holds only this small process's own pages, not the mapped
// listing.
run_result run_into_pipe(const std::vector<std::vector<std::string>>& commands,
                         const mapped_file* expected, bool keep = false) {
  static char buffer[pipe_size];
  std::size_t offset = 0;
  run_result result{};
  result.output_matches = true;
  const auto start = std::chrono::steady_clock::now();
  for (const auto& argv : commands) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0 || fcntl(pipe_fds[1], F_SETPIPE_SZ, pipe_size) < pipe_size) {
      std::perror("pipe of 1 MiB");
      std::exit(1);
    }
    const pid_t pid = start_program(argv, pipe_fds[1], pipe_fds[0]);
    close(pipe_fds[1]);
    for (;;) {
      const ssize_t count = read(pipe_fds[0], buffer, sizeof buffer);
      if (count <= 0) break;
      const auto length = static_cast<std::size_t>(count);
      if (expected != nullptr && (offset + length > expected->size ||
                                  std::memcmp(buffer, expected->data + offset, length) != 0)) {
        result.output_matches = false;
      }
      if (keep) result.output.append(buffer, length);
      offset += length;
    }
    close(pipe_fds[0]);
    int status;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.output_matches = result.output_matches && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.peak_kib = std::max(result.peak_kib, usage.ru_maxrss);
    result.cpu_seconds +=
        static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  const auto end = std::chrono::steady_clock::now();
  if (expected != nullptr)
    result.output_matches = result.output_matches && offset == expected->size;
  result.seconds = std::chrono::duration<double>(end - start).count();
  return result;
}

// Runs each of `commands` in turn with its standard output in a file of
// its own (outputs[i]), as a shell's redirection would, and returns the
// seconds they took; exits when one fails.
double run_into_files(const std::vector<std::vector<std::string>>& commands,
                      const std::vector<std::string>& outputs) {
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const char* const output = i < outputs.size() ? outputs[i].c_str() : "/dev/null";
    const int fd = open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::perror(output);
      std::exit(1);
    }
    const pid_t pid = start_program(commands[i], fd);
    close(fd);
    int status;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "pipe_bench: %s failed\n", commands[i][0].c_str());
      std::exit(1);
    }
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Drops a program from the page cache, so that it is mapped as one read
// from disk is, whatever wrote it. A program just written by the linker
// can cost more page faults to start than a copy of it: an identical copy
// of the floor ran in 0.92 of its time on the development machine.
void drop_from_page_cache(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return;  // a tool that is missing fails when it is timed
  // Only pages already written back can be dropped.
  if (fsync(fd) != 0 || posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) {
    std::fprintf(stderr, "pipe_bench: %s stays in the page cache as it was\n", path.c_str());
  }
  close(fd);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct pair_timing {
  double ratio, first_seconds, second_seconds, low, high;
  double cpu_ratio;  // of the medians of the two's processor time
  bool matches;
  int pairs;
};

// Alternates the two after one warm-up each, each pair in the other order
// from the one before, as whichever runs second in a pair tends to run a
// little faster; the median of the ratios and the spread of the middle
// half. Runs of a few milliseconds move by more than the differences they
// are timed for, so at least `runs` pairs are timed and as many more as
// fit in about two seconds, up to 1,001.
pair_timing time_pairs(const std::vector<std::vector<std::string>>& first,
                       const mapped_file* first_expected,
                       const std::vector<std::vector<std::string>>& second,
                       const mapped_file* second_expected, int runs) {
  run_into_pipe(first, first_expected);
  run_into_pipe(second, second_expected);
  std::vector<double> ratios, first_times, second_times, first_cpu, second_cpu;
  bool matches = true;
  const auto start = std::chrono::steady_clock::now();
  for (int run = 0; run < runs || (run < 1001 && std::chrono::steady_clock::now() - start <
                                                     std::chrono::seconds(2));
       ++run) {
    run_result a, b;
    if (run % 2 == 0) {
      a = run_into_pipe(first, first_expected);
      b = run_into_pipe(second, second_expected);
    } else {
      b = run_into_pipe(second, second_expected);
      a = run_into_pipe(first, first_expected);
    }
    matches = matches && a.output_matches && b.output_matches;
    first_times.push_back(a.seconds);
    second_times.push_back(b.seconds);
    first_cpu.push_back(a.cpu_seconds);
    second_cpu.push_back(b.cpu_seconds);
    ratios.push_back(a.seconds / b.seconds);
  }
  std::vector<double> sorted = ratios;
  std::sort(sorted.begin(), sorted.end());
  return {median(ratios),
          median(first_times),
          median(second_times),
          sorted[sorted.size() / 4],
          sorted[sorted.size() * 3 / 4],
          median(first_cpu) / median(second_cpu),
          matches,
          static_cast<int>(ratios.size())};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: pipe_bench BUILD DIR [RUNS [WORKLOAD]]\n");
    return 1;
  }
  const std::string build = argv[1], dir = argv[2];
  const std::string listing_tool = build + "/Stichel", picture_tool = build + "/stichel-svg",
                    summary_tool = build + "/stichel-info", json_tool = build + "/stichel-json",
                    pack_tool = build + "/stichel-pack", png_tool = build + "/stichel-png",
                    floor_tool = build + "/listing_floor",
                    default_floor_tool = build + "/listing_floor_default";
  const int runs = argc >= 4 ? std::atoi(argv[3]) : 15;
  const std::string only = argc == 5 ? argv[4] : "";
  bool ok = true;
  for (const std::string& program : {listing_tool, picture_tool, summary_tool, json_tool, pack_tool,
                                     png_tool, floor_tool, default_floor_tool}) {
    drop_from_page_cache(program);
  }

  std::printf(
      "listing: median of alternating pairs (at least %d), tool / floor (the expected listing "
      "copied in 1 MiB blocks)\n",
      runs);
  struct {
    const char* name;
    double target;
  } const timed[] = {
      {"small", 1.0}, {"realistic", 1.0}, {"regular", 1.1}, {"flood", 1.1}, {"text", 1.0}};
  for (const auto& workload : timed) {
    if (!only.empty() && only != workload.name) continue;
    const std::string design = dir + "/" + workload.name + ".pcd";
    const std::string listing = dir + "/" + workload.name + ".txt";
    const mapped_file expected(listing);
    const pair_timing t = time_pairs({{listing_tool, design}}, &expected,
                                     {{default_floor_tool, listing}}, &expected, runs);
    std::printf(
        "  %-10s %8.1f MB out  tool %8.4f s  floor %8.4f s  ratio %.2f (middle half %.2f to "
        "%.2f; target %.1f; processor time %.2f; %d pairs)%s%s\n",
        workload.name, static_cast<double>(expected.size) / 1e6, t.first_seconds, t.second_seconds,
        t.ratio, t.low, t.high, workload.target, t.cpu_ratio, t.pairs,
        t.ratio <= workload.target ? "" : "  OVER TARGET", t.matches ? "" : "  OUTPUT DIFFERS");
    // The same against the floor linked as the tools are, which does not
    // pay at its start for finding and loading the shared C library.
    const pair_timing d =
        time_pairs({{listing_tool, design}}, &expected, {{floor_tool, listing}}, &expected, runs);
    std::printf(
        "  %-10s against the floor linked statically  ratio %.2f (middle half %.2f to %.2f; "
        "processor time %.2f; %d pairs)%s\n",
        "", d.ratio, d.low, d.high, d.cpu_ratio, d.pairs, d.matches ? "" : "  OUTPUT DIFFERS");
    ok = ok && t.matches && d.matches && t.ratio <= workload.target;
  }

  if (!only.empty() && only != "gallery") return ok ? 0 : 1;
  const bool tools = only.empty();
  if (tools) {
    const std::string design = dir + "/regular.pcd";
    const mapped_file listing(dir + "/regular.txt");
    const run_result reference = run_into_pipe({{picture_tool, design}}, nullptr, true);
    const mapped_file picture(reference.output.data(), reference.output.size());
    const pair_timing t =
        time_pairs({{picture_tool, design}}, &picture, {{listing_tool, design}}, &listing, runs);
    const bool matches = t.matches && reference.output_matches;
    std::printf(
        "picture: largest design, stichel-svg / Stichel  %.4f s / %.4f s  ratio %.2f "
        "(target 3.0)%s%s\n",
        t.first_seconds, t.second_seconds, t.ratio, t.ratio <= 3.0 ? "" : "  OVER TARGET",
        matches ? "" : "  OUTPUT DIFFERS");
    ok = ok && matches && t.ratio <= 3.0;
  }

  // The two looks: the sewn picture (the default) against the plan, in time
  // and in size, and the plan against the listing, read in 1 MiB blocks
  // and through cat.
  if (tools) {
    const std::string design = dir + "/regular.pcd";
    const mapped_file listing(dir + "/regular.txt");
    const run_result plan_run =
        run_into_pipe({{picture_tool, "--look=plan", design}}, nullptr, true);
    const run_result sewn_run = run_into_pipe({{picture_tool, design}}, nullptr, true);
    const mapped_file plan(plan_run.output.data(), plan_run.output.size()),
        sewn(sewn_run.output.data(), sewn_run.output.size());
    const double size_ratio =
        static_cast<double>(sewn.size) / static_cast<double>(std::max<std::size_t>(plan.size, 1));
    const pair_timing looks = time_pairs({{picture_tool, design}}, &sewn,
                                         {{picture_tool, "--look=plan", design}}, &plan, runs);
    std::printf(
        "picture: largest design, stichel-svg / stichel-svg --look plan  %.4f s / %.4f s  ratio "
        "%.2f (target 1.5); %zu / %zu bytes, ratio %.2f (target 1.5)%s%s\n",
        looks.first_seconds, looks.second_seconds, looks.ratio, sewn.size, plan.size, size_ratio,
        looks.ratio <= 1.5 && size_ratio <= 1.5 ? "" : "  OVER TARGET",
        looks.matches ? "" : "  OUTPUT DIFFERS");
    const pair_timing t = time_pairs({{picture_tool, "--look=plan", design}}, &plan,
                                     {{listing_tool, design}}, &listing, runs);
    std::printf(
        "picture: largest design, stichel-svg --look plan / Stichel  %.4f s / %.4f s  ratio %.2f "
        "(target 3.0)%s%s\n",
        t.first_seconds, t.second_seconds, t.ratio, t.ratio <= 3.0 ? "" : "  OVER TARGET",
        t.matches ? "" : "  OUTPUT DIFFERS");
    const auto through_cat = [](const std::string& tool, const std::string& options,
                                const std::string& path) {
      return std::vector<std::string>{
          "/bin/sh", "-c", "'" + tool + "' " + options + " '" + path + "' | cat >/dev/null"};
    };
    const pair_timing c = time_pairs({through_cat(picture_tool, "--look=plan", design)}, nullptr,
                                     {through_cat(listing_tool, "", design)}, nullptr, runs);
    std::printf(
        "picture: the same read by cat  %.4f s / %.4f s  ratio %.2f (target 3.0)%s%s\n",
        c.first_seconds, c.second_seconds, c.ratio, c.ratio <= 3.0 ? "" : "  OVER TARGET",
        c.matches ? "" : "  A RUN FAILED");
    ok = ok && looks.matches && t.matches && c.matches && looks.ratio <= 1.5 &&
         size_ratio <= 1.5 && t.ratio <= 3.0 && c.ratio <= 3.0;
  }

  // The sewn look's PNG against the plan's, at 800 pixels on the garden.
  if (tools) {
    const std::string garden = "examples/garden.pcd", png = dir + "/garden.png";
    const pair_timing t = time_pairs({{png_tool, "-o", png, garden}}, nullptr,
                                     {{png_tool, "--look=plan", "-o", png, garden}}, nullptr, runs);
    std::printf(
        "png: garden at 800 px, stichel-png -o / stichel-png --look plan -o  %.4f s / %.4f s  "
        "ratio %.2f (middle half %.2f to %.2f; target 2.0)%s%s\n",
        t.first_seconds, t.second_seconds, t.ratio, t.low, t.high,
        t.ratio <= 2.0 ? "" : "  OVER TARGET", t.matches ? "" : "  A RUN FAILED");
    ok = ok && t.matches && t.ratio <= 2.0;
  }

  // stichel-png on the largest design, side by side with what it replaces,
  // stichel-svg through rsvg-convert at 256 pixels, and with stichel-svg
  // alone at 800.
  if (tools) {
    const std::string design = dir + "/regular.pcd", png = dir + "/regular.png";
    const int png_runs = std::max(3, runs / 5);
    if (std::system("command -v rsvg-convert >/dev/null") == 0) {
      const std::string through_svg = "'" + picture_tool + "' '" + design +
                                      "' | rsvg-convert -w 256 -o '" + dir + "/regular-svg.png'";
      const pair_timing t = time_pairs({{png_tool, "-s", "256", "-o", png, design}}, nullptr,
                                       {{"/bin/sh", "-c", through_svg}}, nullptr, png_runs);
      std::printf(
          "png: largest design at 256 px, stichel-png -o / stichel-svg | rsvg-convert  %.4f s / "
          "%.4f s  ratio %.3f over %d pairs (target 0.05)%s%s\n",
          t.first_seconds, t.second_seconds, t.ratio, png_runs,
          t.ratio <= 0.05 ? "" : "  OVER TARGET", t.matches ? "" : "  A RUN FAILED");
      ok = ok && t.matches && t.ratio <= 0.05;
    } else {
      std::printf("png: rsvg-convert is not installed, stichel-png at 256 px not compared\n");
    }
    const pair_timing t = time_pairs({{png_tool, "-o", png, design}}, nullptr,
                                     {{picture_tool, design}}, nullptr, runs);
    std::printf(
        "png: largest design at 800 px, stichel-png -o / stichel-svg  %.4f s / %.4f s  ratio %.2f "
        "(middle half %.2f to %.2f; target 8.0)%s%s\n",
        t.first_seconds, t.second_seconds, t.ratio, t.low, t.high,
        t.ratio <= 8.0 ? "" : "  OVER TARGET", t.matches ? "" : "  A RUN FAILED");
    ok = ok && t.matches && t.ratio <= 8.0;
  }

  if (tools) {
    for (const char* name : {"regular", "flood"}) {
      const std::string design = dir + "/" + name + ".pcd";
      const mapped_file listing(dir + "/" + name + ".txt");
      const run_result reference = run_into_pipe({{json_tool, design}}, nullptr, true);
      const std::string dump_path = dir + "/" + name + ".jsonl";
      {
        std::FILE* file = std::fopen(dump_path.c_str(), "wb");
        if (file == nullptr ||
            std::fwrite(reference.output.data(), 1, reference.output.size(), file) !=
                reference.output.size() ||
            std::fclose(file) != 0) {
          std::perror(dump_path.c_str());
          return 1;
        }
      }
      const mapped_file dump(reference.output.data(), reference.output.size());
      const pair_timing dumped =
          time_pairs({{json_tool, design}}, &dump, {{listing_tool, design}}, &listing, runs);
      const bool dump_ok = dumped.matches && reference.output_matches;
      std::printf(
          "json: %-8s %6.1f MB, stichel-json / Stichel  %.4f s / %.4f s  ratio %.2f "
          "(middle half %.2f to %.2f; target 2.5)%s%s\n",
          name, static_cast<double>(dump.size) / 1e6, dumped.first_seconds, dumped.second_seconds,
          dumped.ratio, dumped.low, dumped.high, dumped.ratio <= 2.5 ? "" : "  OVER TARGET",
          dump_ok ? "" : "  OUTPUT DIFFERS");
      ok = ok && dump_ok && dumped.ratio <= 2.5;

      const std::string packed_path = dir + "/" + name + ".packed.pcd";
      const pair_timing packed = time_pairs({{pack_tool, "-o", packed_path, dump_path}}, nullptr,
                                            {{listing_tool, design}}, &listing, runs);
      const mapped_file original(design), packed_design(packed_path);
      const bool pack_ok = packed.matches && packed_design.size == original.size &&
                           std::memcmp(packed_design.data, original.data, original.size) == 0;
      std::printf(
          "pack: %-8s stichel-pack -o / Stichel  %.4f s / %.4f s  ratio %.2f (middle half "
          "%.2f to %.2f; target 4.0)%s%s\n",
          name, packed.first_seconds, packed.second_seconds, packed.ratio, packed.low, packed.high,
          packed.ratio <= 4.0 ? "" : "  OVER TARGET", pack_ok ? "" : "  DESIGN DIFFERS");
      ok = ok && pack_ok && packed.ratio <= 4.0;
    }
  }

  if (tools) {
    std::vector<std::string> summary{summary_tool};
    std::vector<std::vector<std::string>> listings;
    for (int i = 0; i < 2000; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/many/%04d.pcd", i);
      summary.push_back(dir + name);
      listings.push_back({listing_tool, dir + name});
    }
    const int many_runs = std::max(3, runs / 5);
    const pair_timing t = time_pairs({summary}, nullptr, listings, nullptr, many_runs);
    std::printf(
        "summary: 2,000 small designs, one stichel-info / 2,000 Stichel  %.4f s / %.4f s  "
        "ratio %.3f over %d pairs (target 0.2)%s%s\n",
        t.first_seconds, t.second_seconds, t.ratio, many_runs,
        t.ratio <= 0.2 ? "" : "  OVER TARGET", t.matches ? "" : "  A RUN FAILED");
    ok = ok && t.matches && t.ratio <= 0.2;
  }

  const std::string gallery_tool = build + "/stichel-gallery";
  {
    const std::string gallery = dir + "/gallery", pictures = dir + "/pictures";
    std::vector<std::string> command{gallery_tool, "-o", gallery};
    std::vector<std::vector<std::string>> drawings;
    std::vector<std::string> outputs;
    for (int i = 0; i < 2000; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/many/%04d.pcd", i);
      command.push_back(dir + name);
      drawings.push_back({png_tool, "--palette", "-s", "840", dir + name});
      drawings.push_back({png_tool, "--palette", "-s", "400", dir + name});
      outputs.push_back(pictures + "/" + std::to_string(i + 1) + ".png");
      outputs.push_back(pictures + "/" + std::to_string(i + 1) + "-card.png");
    }
    const int many_runs = std::max(3, runs / 5);
    // Both write their files anew in each timed run: what the last run left
    // is removed untimed. Replacing a gallery also removes the old one,
    // which is timed on its own: on a file system mounted with discard,
    // each removed file that has reached the disk costs about 0.1 ms.
    const auto clear = [&] {
      std::filesystem::remove_all(gallery);
      std::filesystem::remove_all(pictures);
      std::filesystem::create_directory(pictures);
    };
    clear();
    run_into_files({command}, {});
    run_into_files(drawings, outputs);
    std::vector<double> ratios, gallery_times, drawing_times, rerun_times;
    for (int run = 0; run < many_runs; ++run) {
      clear();
      gallery_times.push_back(run_into_files({command}, {}));
      rerun_times.push_back(run_into_files({command}, {}));
      drawing_times.push_back(run_into_files(drawings, outputs));
      ratios.push_back(gallery_times.back() / drawing_times.back());
    }
    bool same = true;
    for (std::size_t i = 0; i < outputs.size() && same; ++i) {
      const mapped_file drawn(outputs[i]);
      const mapped_file in_gallery(gallery + "/designs/" +
                                   outputs[i].substr(outputs[i].rfind('/') + 1));
      same = drawn.size == in_gallery.size &&
             (drawn.size == 0 || std::memcmp(drawn.data, in_gallery.data, drawn.size) == 0);
    }
    const double ratio = median(ratios);
    std::printf(
        "gallery: 2,000 small designs, one stichel-gallery / 4,000 stichel-png into files  "
        "%.4f s / %.4f s  ratio %.3f over %d pairs (target 0.25)%s%s\n",
        median(gallery_times), median(drawing_times), ratio, many_runs,
        ratio <= 0.25 ? "" : "  OVER TARGET", same ? "" : "  PICTURES DIFFER");
    std::printf(
        "gallery: the same, over the gallery of the last run, whose pictures it takes over  "
        "%.4f s\n",
        median(rerun_times));
    ok = ok && same && ratio <= 0.25;
  }

  std::printf("peak memory\n");
  const std::string peak_memory = build + "/peak_memory";
  const auto peak_kib = [&](std::vector<std::string> command) {
    command.insert(command.begin(), peak_memory);
    const run_result measured = run_into_pipe({command}, nullptr, true);
    return measured.output_matches ? std::atol(measured.output.c_str()) : -1;
  };
  if (tools) {
    long lowest = 0, highest = 0;
    for (const char* name : {"small", "flood", "remark", "text"}) {
      const long kib = peak_kib({listing_tool, dir + "/" + name + ".pcd"});
      std::printf("  Stichel      %-8s %6ld KiB%s\n", name, kib, kib > 0 ? "" : "  RUN FAILED");
      ok = ok && kib > 0;
      lowest = lowest == 0 ? kib : std::min(lowest, kib);
      highest = std::max(highest, kib);
    }
    const bool listing_memory_ok = highest - lowest <= 1024 && highest < 8 * 1024;
    std::printf(
        "  Stichel      spread %ld KiB (target within 1024), highest %ld KiB (target under "
        "8192)%s\n",
        highest - lowest, highest, listing_memory_ok ? "" : "  OVER TARGET");
    ok = ok && listing_memory_ok;
    for (const char* name : {"small", "regular", "flood", "remark", "text"}) {
      const long kib = peak_kib({picture_tool, dir + "/" + name + ".pcd"});
      const bool fits = kib > 0 && kib < 16 * 1024;
      std::printf("  stichel-svg  %-8s %6ld KiB (target under 16384)%s\n", name, kib,
                  fits ? "" : "  OVER TARGET OR FAILED");
      ok = ok && fits;
    }
    // The picture's pixels, 4 bytes each, and at most 16 MiB beside them.
    for (const int size : {16, 256, 800, 4096}) {
      const long kib = peak_kib(
          {png_tool, "-s", std::to_string(size), "-o", dir + "/regular.png", dir + "/regular.pcd"});
      const long target = static_cast<long>(size) * size * 4 / 1024 + 16 * 1024;
      const bool fits = kib > 0 && kib <= target;
      std::printf("  stichel-png  regular at %4d px %6ld KiB (target at most %ld)%s\n", size, kib,
                  target, fits ? "" : "  OVER TARGET OR FAILED");
      ok = ok && fits;
    }
    {
      const long kib = peak_kib({summary_tool, "--json", dir + "/flood.pcd", dir + "/remark.pcd",
                                 dir + "/text.pcd", dir + "/regular.pcd"});
      const bool fits = kib > 0 && kib < 16 * 1024;
      std::printf(
          "  stichel-info flood, remark, text and regular in one run %ld KiB (target under "
          "16384)%s\n",
          kib, fits ? "" : "  OVER TARGET OR FAILED");
      ok = ok && fits;
    }
  }
  {
    std::vector<std::string> command{gallery_tool, "-o", dir + "/gallery"};
    for (int i = 0; i < 2000; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/many/%04d.pcd", i);
      command.push_back(dir + name);
    }
    const long many = peak_kib(command);
    std::printf("  stichel-gallery 2,000 small designs %6ld KiB (target under 65536)%s\n", many,
                many > 0 && many < 64 * 1024 ? "" : "  OVER TARGET OR FAILED");
    ok = ok && many > 0 && many < 64 * 1024;
    // The flood and the 1 GiB remark take no more than the largest regular
    // design, which fills the fixed arrays of its 65535 stitches and the
    // most shapes that its pictures keep: what a design takes does not
    // grow with its file.
    long regular = 0, highest = 0;
    for (const char* name : {"small", "regular", "flood", "remark"}) {
      const long kib = peak_kib({gallery_tool, "-o", dir + "/gallery", dir + "/" + name + ".pcd"});
      std::printf("  stichel-gallery %-8s %6ld KiB%s\n", name, kib, kib > 0 ? "" : "  RUN FAILED");
      ok = ok && kib > 0;
      if (std::string_view(name) == "regular") regular = kib;
      if (std::string_view(name) == "flood" || std::string_view(name) == "remark") {
        highest = std::max(highest, kib);
      }
    }
    const bool fixed = highest <= regular;
    std::printf(
        "  stichel-gallery flood and remark at most %ld KiB, the largest regular design %ld KiB "
        "(target at most it)%s\n",
        highest, regular, fixed ? "" : "  OVER TARGET");
    ok = ok && fixed;
  }
  if (tools) {
    for (const char* name : {"flood", "remark", "text"}) {
      const long kib = peak_kib({json_tool, dir + "/" + name + ".pcd"});
      const bool fits = kib > 0 && kib < 16 * 1024;
      std::printf("  stichel-json %-8s %6ld KiB (target under 16384)%s\n", name, kib,
                  fits ? "" : "  OVER TARGET OR FAILED");
      ok = ok && fits;
    }
    {
      const long kib = peak_kib({pack_tool, "-o", dir + "/flood.packed.pcd", dir + "/flood.jsonl"});
      const bool fits = kib > 0 && kib < 16 * 1024;
      std::printf("  stichel-pack flood    %6ld KiB (target under 16384)%s\n", kib,
                  fits ? "" : "  OVER TARGET OR FAILED");
      ok = ok && fits;
    }
    // The dump of a 1 GiB remark goes straight from stichel-json into the
    // packer, which is measured alone.
    for (const char* name : {"remark", "text"}) {
      const std::string packed_path = dir + "/" + name + ".packed.pcd";
      const std::string command = "'" + json_tool + "' '" + dir + "/" + name + ".pcd' | '" +
                                  peak_memory + "' '" + pack_tool + "' -o '" + packed_path + "'";
      const run_result measured = run_into_pipe({{"/bin/sh", "-c", command}}, nullptr, true);
      const long kib = measured.output_matches ? std::atol(measured.output.c_str()) : -1;
      const mapped_file original(dir + "/" + name + ".pcd"), packed_design(packed_path);
      const bool same = packed_design.size == original.size &&
                        std::memcmp(packed_design.data, original.data, original.size) == 0;
      std::remove(packed_path.c_str());
      const bool fits = kib > 0 && kib < 16 * 1024 && same;
      std::printf("  stichel-pack %-8s %6ld KiB (target under 16384)%s\n", name, kib,
                  fits ? "" : "  OVER TARGET, FAILED OR DESIGN DIFFERS");
      ok = ok && fits;
    }
  }
  return ok ? 0 : 1;
}
