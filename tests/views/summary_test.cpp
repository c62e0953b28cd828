// The summary end to end: every JSON field, read back with a JSON parser,
// and the text form, on designs built here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "format/design_file.h"
#include "support/folder_test_fixture.h"
#include "support/test_design.h"
#include "support/tool_run.h"

namespace stichel {
namespace {

using nlohmann::json;
using testing::read_file;
using testing::run_tool;
using testing::test_design;
using testing::tool_run;

const std::string info_tool = STICHEL_INFO_BINARY;
const std::string usage = "usage: stichel-info [--json] [-j N] PATH...\n   or: stichel-info [--json] [-j N] --files-from FILE [-0]\n";
const std::string examples = std::string(STICHEL_SOURCE_DIR) + "/examples";

class Summary : public testing::folder_test {
 protected:

  // Every line of standard output parsed as JSON.
  static std::vector<json> json_lines(const std::string& out) {
    std::vector<json> lines;
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);) {
      EXPECT_TRUE(json::accept(line)) << line;
      if (json::accept(line)) lines.push_back(json::parse(line));
    }
    EXPECT_TRUE(out.empty() || out.back() == '\n');
    return lines;
  }

  json summary_of(const test_design& design) {
    const std::string path = file("d.pcd", design.str());
    const tool_run result = run_tool({info_tool, "--json", path});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<json> lines = json_lines(result.out);
    EXPECT_EQ(lines.size(), 1u);
    return lines.empty() ? json() : lines[0];
  }

  struct spawned_run {
    std::string out, err;
    int status = -1;
    long long bytes_read = -1;  // what the tool read, as the system counts it
  };

  // Runs `program` with `argv` (argv[0] as given), and takes the count of
  // bytes it read from the system before it is reaped.
  spawned_run spawn(const std::string& program, std::vector<std::string> argv) {
    const std::string out_path = dir_ + "/.out", err_path = dir_ + "/.err";
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    spawned_run result;
    const pid_t pid = fork();
    if (pid < 0) {
      ADD_FAILURE() << "cannot fork";
      return result;
    }
    if (pid == 0) {
      const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
      execv(program.c_str(), args.data());
      _exit(127);
    }
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    std::istringstream io(read_file("/proc/" + std::to_string(pid) + "/io"));
    for (std::string field; io >> field;) {
      if (field == "rchar:") io >> result.bytes_read;
    }
    int status;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
  }
};

TEST_F(Summary, EveryFieldOfTheSample) {
  const std::string path = examples + "/rose.pcd";
  const tool_run result = run_tool({info_tool, "--json", path});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<json> lines = json_lines(result.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], json::parse(R"({
    "path": ")" + path + R"(", "mode": 1, "mode_name": "MAXI",
    "color_count": 3, "colors": ["#ff0000", "#008000", "#ff60c0"],
    "stitches": 6, "color_changes": 3, "other_records": 1, "strange_records": 3,
    "extent": {"min_x": 10.5, "min_y": 17.75, "max_x": 100.125, "max_y": 200.33203125},
    "threads": [{"color": 0, "rgb": "#ff0000", "stitches": 3, "length": 5.837},
                {"color": 1, "rgb": "#008000", "stitches": 2, "length": 0.791},
                {"color": 2, "rgb": "#ff60c0", "stitches": 1, "length": 0}],
    "jumps": 0, "jump_length": 0,
    "bmp_name": "ROSE.BMP", "remark_bytes": 61,
    "remark": "A rose in three colors.\nSample design of the Stichel sources."})"));
  EXPECT_EQ(result.err, "");
}

// A color used in two runs is one thread; its length does not bridge the
// runs. A number without an entry, even the first past the map, has no rgb.
TEST_F(Summary, ThreadsFollowTheRuns) {
  test_design design;
  design.header(7, 2).color(255, 0, 0).color(0, 0, 255).stitch_count(8);
  design.stitch(0, 0, 0, 0).stitch(3, 0, 4, 0);  // entry 0 before any change: 5 long
  design.color_change(1).stitch(100, 0, 100, 0).stitch(100, 128, 100, 0);  // 0.5
  design.color_change(0).stitch(10, 0, 10, 0).stitch(10, 0, 16, 0);        // 6 more for 0
  design.color_change(9).stitch(1, 0, 1, 0);                               // no entry 9
  design.color_change(2).stitch(1, 0, 1, 0);                               // just past the map
  design.bmp_name("");
  const json summary = summary_of(design);
  EXPECT_EQ(summary["mode"], 7);
  EXPECT_EQ(summary["mode_name"], nullptr);
  EXPECT_EQ(summary["threads"], json::parse(R"([
    {"color": 0, "rgb": "#ff0000", "stitches": 4, "length": 11},
    {"color": 1, "rgb": "#0000ff", "stitches": 2, "length": 0.5},
    {"color": 9, "rgb": null, "stitches": 1, "length": 0},
    {"color": 2, "rgb": null, "stitches": 1, "length": 0}])"));
  EXPECT_EQ(summary["extent"], json::parse(R"({"min_x": 0, "min_y": 0, "max_x": 100.5, "max_y": 100})"));
  EXPECT_EQ(summary["bmp_name"], nullptr);
  EXPECT_EQ(summary["remark_bytes"], 0);
  EXPECT_EQ(summary["remark"], "");
}

// A segment to a stitch of kind 2 is a jump, as the picture draws it: no
// thread, counted and measured apart, in both forms. A run's first stitch
// ends no segment, whatever its kind; a jump may have no length.
TEST_F(Summary, JumpsApartFromTheThread) {
  test_design design;
  design.header(1, 2).color(255, 0, 0).color(0, 0, 255).stitch_count(7);
  design.stitch(0, 0, 0, 0, 2).stitch(3, 0, 4, 0, 2);          // a jump 5 long
  design.stitch(3, 0, 10, 0).stitch(3, 0, 10, 0, 2);           // thread 6, a jump of 0
  design.color_change(1).stitch(100, 0, 100, 0, 2);            // begins the run
  design.stitch(100, 128, 100, 0).stitch(101, 128, 100, 0, 2);  // thread 0.5, a jump of 1
  design.bmp_name("");
  const json summary = summary_of(design);
  EXPECT_EQ(summary["threads"], json::parse(R"([
    {"color": 0, "rgb": "#ff0000", "stitches": 4, "length": 6},
    {"color": 1, "rgb": "#0000ff", "stitches": 3, "length": 0.5}])"));
  EXPECT_EQ(summary["jumps"], 3);
  EXPECT_EQ(summary["jump_length"], 6);
  const std::string path = file("d.pcd", design.str());
  EXPECT_EQ(run_tool({info_tool, path}).out,
            path + ": MAXI, 2 colors, 7 stitches, 1 color change, 0 strange records, "
                   "3 jumps (6 long in all), extent 0,0 to 101.5,100\n");
}

// A jump is one move without thread, whatever number of records of kind 2
// it is stored in: a segment of thread ends it, and so does a color
// change, but not a record of no meaning; a strange record of kind 2 is
// part of it. Each design starts with a stitch at (0,0), then moves along
// x by 10 units a record.
TEST_F(Summary, AJumpIsAMoveHoweverManyRecordsItTakes) {
  const stitch_record other_kind{.x_fraction = 0, .x_whole = 0, .x_top = 0, .y_fraction = 0,
                                 .y_whole = 0, .y_top = 0, .kind = 5};
  const stitch_record strange_jump{.x_fraction = 0, .x_whole = 20, .x_top = 0, .y_fraction = 0,
                                   .y_whole = 0, .y_top = 1, .kind = 2};
  const struct {
    const char* name;
    std::vector<stitch_record> records;  // after the first stitch
    int jumps;
    double jump_length;
    const char* jumps_text;
  } cases[] = {
      {"five records of kind 2, then thread",
       {{0, 10, 0, 0, 0, 0, 2}, {0, 20, 0, 0, 0, 0, 2}, {0, 30, 0, 0, 0, 0, 2},
        {0, 40, 0, 0, 0, 0, 2}, {0, 50, 0, 0, 0, 0, 2}, {0, 60, 0, 0, 0, 0, 0}},
       1, 50, "1 jump (50 long)"},
      {"a stitch of thread between two",
       {{0, 10, 0, 0, 0, 0, 2}, {0, 20, 0, 0, 0, 0, 0}, {0, 30, 0, 0, 0, 0, 2}},
       2, 20, "2 jumps (20 long in all)"},
      {"a color change between two, to the same color",
       {{0, 10, 0, 0, 0, 0, 2}, {0, 0, 0, 0, 0, 0, 3}, {0, 20, 0, 0, 0, 0, 2},
        {0, 30, 0, 0, 0, 0, 2}},
       2, 20, "2 jumps (20 long in all)"},
      {"a record of no meaning within one",
       {{0, 10, 0, 0, 0, 0, 2}, other_kind, {0, 20, 0, 0, 0, 0, 2}},
       1, 20, "1 jump (20 long)"},
      {"a strange record of kind 2 within one",
       {{0, 10, 0, 0, 0, 0, 2}, strange_jump, {0, 30, 0, 0, 0, 0, 2}},
       1, 30, "1 jump (30 long)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_design design;
    int stitches = 1;
    for (const stitch_record& record : c.records) stitches += record.kind == 0 || record.kind == 2;
    design.header(1, 1).color(1, 2, 3).stitch_count(static_cast<std::uint16_t>(stitches));
    design.stitch(0, 0, 0, 0);
    for (const stitch_record& record : c.records) design.record(record);
    design.bmp_name("");
    const json summary = summary_of(design);
    EXPECT_EQ(summary["jumps"], c.jumps);
    EXPECT_EQ(summary["jump_length"], c.jump_length);
    const std::string path = file("d.pcd", design.str());
    const std::string line = run_tool({info_tool, path}).out;
    EXPECT_NE(line.find(std::string(", ") + c.jumps_text + ", extent"), std::string::npos) << line;
  }
}

// A stitch at (0,0) gives 0, never -0, in the JSON text itself (a parser
// reads -0 as 0).
TEST_F(Summary, ZeroIsWrittenWithoutASign) {
  test_design design;
  design.header(1, 1).color(1, 2, 3).stitch_count(1).stitch(0, 0, 0, 0).bmp_name("");
  const std::string path = file("d.pcd", design.str());
  const tool_run result = run_tool({info_tool, "--json", path});
  EXPECT_NE(result.out.find(R"("extent":{"min_x":0,"min_y":0,"max_x":0,"max_y":0})"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find(R"("length":0}],"jumps":0,"jump_length":0,)"), std::string::npos)
      << result.out;
}

// 59,999 steps of the square root of 5, summed without drifting, to three
// places.
TEST_F(Summary, LengthOverALongZigzag) {
  test_design design;
  design.header(1, 1).color(1, 2, 3).stitch_count(60'000);
  for (int i = 0; i < 30'000; ++i) design.stitch(0, 0, 0, 0).stitch(1, 0, 2, 0);
  design.bmp_name("");
  EXPECT_EQ(summary_of(design)["threads"], json::parse(R"([
    {"color": 0, "rgb": "#010203", "stitches": 60000, "length": 134161.843}])"));
}

TEST_F(Summary, NoStitchesStrangeRecordsAndAnyBytesInTheText) {
  test_design design;
  design.header(2, 0).stitch_count(0);
  design.bmp_name("N\x01\xff");
  const std::string remark("tab\there \x1b[1m \xc3\xa9 \xe2\x82 end\0after", 29);
  design.raw(remark);
  const json summary = summary_of(design);
  EXPECT_EQ(summary["colors"], json::array());
  EXPECT_EQ(summary["stitches"], 0);
  EXPECT_EQ(summary["extent"], nullptr);
  EXPECT_EQ(summary["threads"], json::array());
  EXPECT_EQ(summary["bmp_name"], "N\x01\xEF\xBF\xBD");
  EXPECT_EQ(summary["remark"], "tab\there \x1b[1m \xc3\xa9 \xEF\xBF\xBD end");
  EXPECT_EQ(summary["remark_bytes"], remark.size());

  test_design strange;
  strange.header(0, 0).stitch_count(1);
  strange.record({.x_fraction = 1, .x_whole = 2, .x_top = 0, .y_fraction = 0, .y_whole = 3,
                  .y_top = 0, .kind = 1});
  strange.record({.x_fraction = 0, .x_whole = 2, .x_top = 0, .y_fraction = 0, .y_whole = 3,
                  .y_top = 5, .kind = 3});
  strange.record({.x_fraction = 0, .x_whole = 2, .x_top = 9, .y_fraction = 0, .y_whole = 3,
                  .y_top = 0, .kind = 2});
  strange.bmp_name("");
  const json counted = summary_of(strange);
  EXPECT_EQ(counted["stitches"], 1);
  EXPECT_EQ(counted["color_changes"], 1);
  EXPECT_EQ(counted["other_records"], 1);
  EXPECT_EQ(counted["strange_records"], 3);
}

// Only the first 4096 bytes of the text are kept; the count is of every
// byte after the BMP name, from a file and from a pipe alike.
TEST_F(Summary, LongRemarks) {
  for (const std::size_t size : {std::size_t{100'000}, std::size_t{1'000'000}}) {
    SCOPED_TRACE(size);
    test_design design;
    design.header(1, 0).stitch_count(0).bmp_name("").raw(std::string(size, 'r'));
    const std::string path = file("long.pcd", design.str());
    const tool_run from_file = run_tool({info_tool, "--json", path});
    const tool_run from_pipe =
        run_tool({info_tool, "--json", "/dev/stdin"}, "< '" + path + "'");
    for (const tool_run* result : {&from_file, &from_pipe}) {
      ASSERT_EQ(result->status, 0) << result->err;
      const std::vector<json> lines = json_lines(result->out);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0]["remark_bytes"], size);
      EXPECT_EQ(lines[0]["remark"], std::string(4096, 'r'));
    }
  }
}

// Files such as those under /proc report a size of 0 whatever they hold:
// their remark is counted, not taken from the size. The tool summarises its
// own command line, whose arguments, each ended by a NUL, make a design:
// header "2", mode 1, no colors; no stitches; the BMP name "NAME.BMP" in 13
// bytes; then the remark.
TEST_F(Summary, RemarkOfAFileThatReportsNoSize) {
  const spawned_run result = spawn(
      info_tool, {"2\x01", "", "", "", "NAME.BMP", "abc", "/proc/self/cmdline", "--json"});
  const std::vector<json> lines = json_lines(result.out);
  ASSERT_EQ(lines.size(), 6u) << result.out;  // five paths that do not exist
  const json& summary = lines[5];
  EXPECT_EQ(summary["path"], "/proc/self/cmdline");
  EXPECT_EQ(summary["bmp_name"], "NAME.BMP");
  EXPECT_EQ(summary["remark"], "/proc/self/cmdline");
  EXPECT_EQ(summary["remark_bytes"], std::string("/proc/self/cmdline\0--json\0", 26).size());
}

// Once the summary has the text it keeps, a regular file is not read
// further: a remark of 200 MiB, mostly a hole, costs one read of a block,
// where reading it through would take 200 MiB.
TEST_F(Summary, RemarkOfARegularFileIsNotReadPastTheKeptText) {
  test_design design;
  design.header(1, 0).stitch_count(0).bmp_name("").raw(std::string(300'000, 'r'));
  const std::string path = file("huge.pcd", design.str());
  const std::uint64_t size = std::uint64_t{200} << 20;
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
  const spawned_run result = spawn(info_tool, {"stichel-info", "--json", path});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<json> lines = json_lines(result.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["remark_bytes"], size - 19);
  EXPECT_EQ(lines[0]["remark"], std::string(4096, 'r'));
  if (result.bytes_read < 0) GTEST_SKIP() << "the system does not count a process's reads";
  EXPECT_LE(result.bytes_read, 2 * design_file::default_buffer_size);
}

// A file that fails does not stop the others; the status tells. A path
// and a message that hold quotes stay valid JSON.
TEST_F(Summary, ManyFilesSomeOfThemBroken) {
  const std::string rose = examples + "/rose.pcd";
  const std::string not_a_design = file("\"text\".pcd", "just some text");
  const std::string cut = file("cut.pcd", read_file(rose).substr(0, 60));  // in the stitch list
  const std::string missing = dir_ + "/missing.pcd";
  const std::string empty = file("empty.pcd", "");
  const std::vector<std::string> paths{rose, missing, not_a_design, cut, empty, rose};

  std::vector<std::string> argv{info_tool, "--json"};
  argv.insert(argv.end(), paths.begin(), paths.end());
  const tool_run as_json = run_tool(argv);
  EXPECT_EQ(as_json.status, 1);
  const std::vector<json> lines = json_lines(as_json.out);
  ASSERT_EQ(lines.size(), paths.size());
  EXPECT_EQ(lines[0]["stitches"], 6);
  // The error is the same kind of text for every failure; the path is in
  // "path" alone.
  EXPECT_EQ(lines[1], (json{{"path", missing}, {"error", "open file: No such file or directory"}}));
  EXPECT_EQ(lines[2],
            (json{{"path", not_a_design}, {"error", "does not appear to be a design file."}}));
  EXPECT_EQ(lines[3], (json{{"path", cut}, {"error", "read stitch: unexpected end of file"}}));
  EXPECT_EQ(lines[4], (json{{"path", empty}, {"error", "read header: unexpected end of file"}}));
  EXPECT_EQ(lines[5], lines[0]);
  // Every message names its file; one that names it already stands alone.
  const std::string errors = missing + ": open file: No such file or directory\n" +
                             not_a_design + " does not appear to be a design file.\n" + cut +
                             ": read stitch: unexpected end of file\n" + empty +
                             ": read header: unexpected end of file\n";
  EXPECT_EQ(as_json.err, errors);

  argv.erase(argv.begin() + 1);
  const tool_run as_text = run_tool(argv);
  EXPECT_EQ(as_text.status, 1);
  const std::string rose_line =
      rose + ": MAXI, 3 colors, 6 stitches, 3 color changes, 3 strange records, 0 jumps, extent "
             "10.5,17.75 to 100.125,200.332\n";
  EXPECT_EQ(as_text.out, rose_line + rose_line);
  EXPECT_EQ(as_text.err, errors);
}

// Every count in its noun's form for that count.
TEST_F(Summary, TextLines) {
  test_design unnamed;
  unnamed.header(9, 0).stitch_count(0).bmp_name("");
  test_design one_each;
  one_each.header(3, 1).color(1, 2, 3).stitch_count(1).color_change(0);
  one_each.record({.x_fraction = 0, .x_whole = 0, .x_top = 0, .y_fraction = 0, .y_whole = 0,
                   .y_top = 0, .kind = 7});
  one_each.stitch(5, 128, 6, 0).bmp_name("");
  test_design two_each;
  two_each.header(0, 2).color(1, 2, 3).color(4, 5, 6).stitch_count(2);
  two_each.color_change(1).stitch(1, 0, 9, 0).color_change(0);
  two_each.record({.x_fraction = 0, .x_whole = 0, .x_top = 1, .y_fraction = 0, .y_whole = 0,
                   .y_top = 0, .kind = 3});
  two_each.record({.x_fraction = 0, .x_whole = 0, .x_top = 0, .y_fraction = 0, .y_whole = 0,
                   .y_top = 0, .kind = 9});
  two_each.stitch(3, 64, 2, 0, 2).bmp_name("");
  test_design one_jump;
  one_jump.header(1, 0).stitch_count(2).stitch(1, 0, 1, 0).stitch(1, 0, 1, 64, 2).bmp_name("");
  const struct {
    const test_design* design;
    const char* line;
  } cases[] = {
      {&unnamed,
       "mode 9, 0 colors, 0 stitches, 0 color changes, 0 strange records, 0 jumps, extent none"},
      {&one_each,
       "large frame, 1 color, 1 stitch, 1 color change, 1 strange record, 0 jumps, "
       "extent 5.5,6 to 5.5,6"},
      {&two_each,
       "9mm, 2 colors, 2 stitches, 3 color changes, 2 strange records, 0 jumps, "
       "extent 1,2 to 3.25,9"},
      {&one_jump,
       "MAXI, 0 colors, 2 stitches, 0 color changes, 0 strange records, 1 jump (0.25 long), "
       "extent 1,1 to 1,1.25"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string path = file("d.pcd", c.design->str());
    const tool_run result = run_tool({info_tool, path});
    EXPECT_EQ(result.out, path + ": " + c.line + "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
  }
}

// A line for people shows the path on one line that a terminal shows as it
// is, its control characters and broken UTF-8 escaped as in messages; the
// JSON line has the path as it is.
TEST_F(Summary, TextLinesShowThePathOnOneLine) {
  test_design empty;
  empty.header(1, 0).stitch_count(0).bmp_name("");
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"odd\n\x1b[2J.pcd", "odd\\n\\u001b[2J.pcd"},
      {"tab\t\x7f\xc2\x9b.pcd", "tab\\t\\u007f\\u009b.pcd"},
      {"bad\xff.pcd", "bad\\xff.pcd"},
      {"caf\xc3\xa9.pcd", "caf\xc3\xa9.pcd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    const std::string path = file(c.name, empty.str());
    const tool_run text = run_tool({info_tool, path});
    EXPECT_EQ(text.out, dir_ + "/" + c.shown +
                            ": MAXI, 0 colors, 0 stitches, 0 color changes, 0 strange records, "
                            "0 jumps, extent none\n");
    EXPECT_EQ(text.status, 0);
    if (c.name != "bad\xff.pcd") {
      const tool_run json_run = run_tool({info_tool, "--json", path});
      const std::vector<json> lines = json_lines(json_run.out);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0]["path"], path);
    }
    std::filesystem::remove(path);
  }
}

// Each file's summary is its own: what one run gathered from the files
// before it (colors, threads and their runs, extent, counts, names, remark)
// leaves no trace, in either form.
TEST_F(Summary, FilesInOneRunShareNothing) {
  test_design rich;
  rich.header(1, 3).color(255, 0, 0).color(0, 255, 0).color(0, 0, 255).stitch_count(4);
  rich.stitch(100, 0, 200, 0).color_change(1).stitch(300, 0, 400, 0).stitch(310, 0, 410, 0);
  rich.color_change(2);
  rich.record({.x_fraction = 0, .x_whole = 0, .x_top = 0, .y_fraction = 0, .y_whole = 0,
               .y_top = 0, .kind = 5});
  rich.stitch(900, 128, 901, 0).bmp_name("ABCDEFGHIJKLM").raw("a remark");  // a name of all 13 bytes, no NUL
  test_design plain;  // one color; its color 1 has no entry here
  plain.header(2, 1).color(9, 9, 9).stitch_count(2).color_change(1);
  plain.stitch(50, 0, 60, 0).stitch(53, 0, 64, 0).bmp_name("");
  test_design empty;
  empty.header(0, 0).stitch_count(0).bmp_name("");
  const std::string rich_path = file("rich.pcd", rich.str());
  const std::string plain_path = file("plain.pcd", plain.str());
  const std::string empty_path = file("empty.pcd", empty.str());
  const std::vector<std::string> order{rich_path, plain_path, empty_path, rich_path, plain_path};

  for (const bool as_json : {true, false}) {
    SCOPED_TRACE(as_json);
    std::vector<std::string> argv{info_tool};
    if (as_json) argv.push_back("--json");
    std::string alone;
    for (const std::string& path : order) {
      std::vector<std::string> single = argv;
      single.push_back(path);
      alone += run_tool(single).out;
    }
    argv.insert(argv.end(), order.begin(), order.end());
    const tool_run together = run_tool(argv);
    EXPECT_EQ(together.status, 0) << together.err;
    EXPECT_EQ(together.out, alone);
  }
  const json rich_summary = summary_of(rich);
  EXPECT_EQ(rich_summary["bmp_name"], "ABCDEFGHIJKLM");
  EXPECT_EQ(summary_of(plain)["threads"], json::parse(R"([
    {"color": 1, "rgb": null, "stitches": 2, "length": 5}])"));
}

// Many files, and fewer descriptors than files: each file is closed once
// summarised, whether it failed or not.
TEST_F(Summary, MoreFilesThanDescriptors) {
  const std::string rose = examples + "/rose.pcd";
  const std::string broken = file("broken.pcd", "not a design");
  std::vector<std::string> argv{"sh", "-c", "ulimit -n 64 && exec \"$0\" \"$@\"", info_tool};
  std::string expected_out, expected_err;
  const std::string rose_line = run_tool({info_tool, rose}).out;
  ASSERT_FALSE(rose_line.empty());
  for (int i = 0; i < 200; ++i) {
    argv.push_back(i % 2 == 0 ? rose : broken);
    if (i % 2 == 0) {
      expected_out += rose_line;
    } else {
      expected_err += broken + " does not appear to be a design file.\n";
    }
  }
  const tool_run result = run_tool(argv);
  EXPECT_EQ(result.out, expected_out);
  EXPECT_EQ(result.err, expected_err);
  EXPECT_EQ(result.status, 1);
}

// A folder among the operands gives its design files, walked in byte
// order, at its place; a list gives its paths, a folder among them walked
// too. A list that cannot be read ends the run before anything is read.
TEST_F(Summary, FoldersAndLists) {
  const std::string rose = read_file(examples + "/rose.pcd");
  const std::string folder = dir_ + "/designs";
  for (const char* name : {"b.pcd", "A.PCD", "sub/c.pcd", "sub-d.pcd"}) {
    std::filesystem::create_directories(std::filesystem::path(folder + "/" + name).parent_path());
    file(std::string("designs/") + name, rose);
  }
  file("designs/notes.txt", "not a design");
  file("designs/broken.pcd", "not a design either");
  const std::string single = file("single.pcd", rose);
  const std::vector<std::string> walked = {
      folder + "/A.PCD", folder + "/b.pcd", folder + "/broken.pcd", folder + "/sub-d.pcd",
      folder + "/sub/c.pcd"};
  std::vector<std::string> expected_argv{info_tool, single};
  expected_argv.insert(expected_argv.end(), walked.begin(), walked.end());
  expected_argv.push_back(single);
  const tool_run expected = run_tool(expected_argv);
  EXPECT_EQ(expected.err, folder + "/broken.pcd does not appear to be a design file.\n");

  const std::string lines = file("list", single + "\n" + folder + "\n\n" + single + "\n");
  const std::string nul_ended =
      file("list0", single + std::string(1, '\0') + folder + std::string(1, '\0') + single);
  const struct {
    const char* name;
    std::vector<std::string> argv;
    std::string input = "< /dev/null";
  } cases[] = {
      {"operands", {info_tool, single, folder, single}},
      {"operands, 3 workers", {info_tool, "-j", "3", single, folder + "/", single}},
      {"a list", {info_tool, "--files-from", lines}},
      {"a list on standard input, NUL-ended", {info_tool, "-0", "--files-from", "-"},
       "< '" + nul_ended + "'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const tool_run result = run_tool(c.argv, c.input);
    // A folder named with its slash gives the same paths.
    EXPECT_EQ(result.out, expected.out);
    EXPECT_EQ(result.err, expected.err);
    EXPECT_EQ(result.status, 1);
  }

  // The two ways are one or the other, and the run says which rule it broke.
  const struct {
    std::vector<std::string> argv;
    std::string reason;
  } mixed[] = {
      {{info_tool, "--files-from", lines, single},
       "file operands cannot be combined with --files-from"},
      {{info_tool, "-0", single}, "-0 applies only to the list of --files-from"},
  };
  for (const auto& [argv, reason] : mixed) {
    SCOPED_TRACE(reason);
    const tool_run result = run_tool(argv);
    EXPECT_EQ(result.err, "stichel-info: " + reason + "\n" + usage);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 1);
  }
  const tool_run unreadable = run_tool({info_tool, "--json", "--files-from", dir_ + "/missing"});
  EXPECT_EQ(unreadable.err, dir_ + "/missing: open list: No such file or directory\n");
  EXPECT_EQ(unreadable.out, "");
  EXPECT_EQ(unreadable.status, 1);
}

TEST_F(Summary, Arguments) {
  for (const auto& argv : std::vector<std::vector<std::string>>{
           {info_tool}, {info_tool, "--json"}, {info_tool, "--text", "a.pcd"}}) {
    SCOPED_TRACE(argv.back());
    const tool_run result = run_tool(argv);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.ends_with(usage)) << result.err;
    EXPECT_EQ(result.status, 1);
  }
  // The count as the message shows it: on one line, control characters
  // escaped.
  const struct {
    const char* count;
    const char* shown;
  } counts[] = {{"0", "0"}, {"257", "257"}, {"two", "two"}, {"-1", "-1"}, {"", ""},
                {"4\n\x1b[2J", "4\\n\\u001b[2J"}};
  for (const auto& c : counts) {
    SCOPED_TRACE(c.count);
    const tool_run result = run_tool({info_tool, "-j", c.count, examples + "/rose.pcd"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "stichel-info: -j takes a number of workers from 1 to 256, not '" +
                              std::string(c.shown) + "'\n" + usage);
    EXPECT_EQ(result.status, 1);
  }
  // After "--" every argument is a path.
  const tool_run after_dashes = run_tool({info_tool, "--json", "--", "--json"});
  EXPECT_EQ(after_dashes.out, "{\"path\":\"--json\",\"error\":\"open file: No such file or directory\"}\n");
  EXPECT_EQ(after_dashes.status, 1);
}

// However many files come after the loss, one message ends the run, and
// no message for a later file follows the one that found the loss.
TEST_F(Summary, LostOutputEndsTheRun) {
  const std::string rose = examples + "/rose.pcd";
  const std::string missing = dir_ + "/missing.pcd";
  std::vector<std::string> many{info_tool};
  for (int i = 0; i < 2000; ++i) many.push_back(rose);
  std::vector<std::string> many_json = many;
  many_json.insert(many_json.begin() + 1, "--json");
  const struct {
    const char* name;
    std::vector<std::string> argv;
    std::string err;
  } cases[] = {
      {"one file", {info_tool, rose}, "write summary: No space left on device\n"},
      {"2,000 files", many, "write summary: No space left on device\n"},
      {"2,000 files as JSON", many_json, "write summary: No space left on device\n"},
      {"files that fail after the loss",
       {info_tool, rose, missing, missing},
       "write summary: No space left on device\n" + missing +
           ": open file: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    for (const char* workers : {"1", "4"}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", " << workers << " workers");
      std::vector<std::string> argv = c.argv;
      argv.insert(argv.begin() + 1, {"-j", workers});
      const tool_run result = run_tool(argv, "< /dev/null > /dev/full");
      EXPECT_EQ(result.err, c.err);
      EXPECT_EQ(result.status, 1);
    }
  }
}

// A reader of standard output that went away ends the run by SIGPIPE, as
// the signal's default action would, with nothing said, whether its loss
// A run stopped by a signal writes out the lines it holds, which a reader
// that reads nothing keeps waiting: a second signal, of any kind, ends it
// at once, and by the first, as the run would have ended.
TEST_F(Summary, ASecondSignalEndsTheRunAtOnceByTheFirst) {
  // Far more lines than a pipe holds, the 1 MiB that the tool asks for.
  std::string list;
  for (int i = 0; i < 20'000; ++i) list += examples + "/rose.pcd\n";
  std::vector<std::string> argv{info_tool, "-j", "2", "--files-from", file("list", list)};
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  for (const int second : {SIGTERM, SIGHUP, SIGINT, SIGUSR1}) {
    SCOPED_TRACE(strsignal(second));
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (dup2(ends[1], 1) < 0) _exit(126);
      close(ends[0]);
      close(ends[1]);
      for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) {
        (void)std::signal(signal_number, SIG_DFL);
      }
      execv(args[0], args.data());
      _exit(127);
    }
    close(ends[1]);
    // Once the pipe is full, the run waits to write; the first signal
    // stops it, but it still waits to write out the lines it took.
    for (int i = 0; i < 1000; ++i) {
      int queued = 0;
      const int capacity = fcntl(ends[0], F_GETPIPE_SZ);
      if (ioctl(ends[0], FIONREAD, &queued) == 0 && capacity > 0 && queued >= capacity) break;
      usleep(10'000);
    }
    kill(pid, SIGTERM);
    usleep(200'000);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the run did not wait for its reader";
    kill(pid, second);
    pid_t ended = 0;
    for (int i = 0; i < 100 && ended == 0; ++i) {
      ended = waitpid(pid, &status, WNOHANG);
      if (ended == 0) usleep(20'000);
    }
    EXPECT_EQ(ended, pid) << "the second signal did not end the run";
    if (ended == 0) {  // drained, so that the run can end
      char block[65536];
      while (read(ends[0], block, sizeof block) > 0) {
      }
      waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    close(ends[0]);
  }
}

// is met at the end or while the run goes on; where SIGPIPE is ignored,
// the loss is reported as any other.
TEST_F(Summary, AReaderThatWentAwayEndsTheRunBySigpipe) {
  const std::string rose = examples + "/rose.pcd";
  const std::vector<std::string> few{rose, rose, rose};
  const std::vector<std::string> many(2000, rose);
  const std::string err_path = dir_ + "/err";
  for (const auto* paths : {&few, &many}) {
    for (const bool ignored : {false, true}) {
      for (const char* workers : {"1", "4"}) {
        SCOPED_TRACE(::testing::Message() << paths->size() << " files, " << workers << " workers"
                                          << (ignored ? ", SIGPIPE ignored" : ""));
        std::vector<std::string> argv{info_tool, "-j", workers};
        argv.insert(argv.end(), paths->begin(), paths->end());
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (auto& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        // No reader from the start: closed after the fork, the read end
        // could still take the first lines of a quick run.
        close(ends[0]);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
          const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
          if (err < 0 || dup2(ends[1], 1) < 0 || dup2(err, 2) < 0) _exit(126);
          close(ends[1]);
          (void)std::signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
          execv(args[0], args.data());
          _exit(127);
        }
        close(ends[1]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (ignored) {
          EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
          EXPECT_EQ(read_file(err_path), "write summary: Broken pipe\n");
        } else {
          EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
          EXPECT_EQ(read_file(err_path), "");
        }
      }
    }
  }
}

// Workers read the files side by side, and the lines and messages come out
// as one worker writes them, in the order of the arguments and interleaved
// alike, whichever worker finishes first: files of very different sizes
// among failures of every kind.
TEST_F(Summary, ManyWorkersWriteWhatOneWorkerWrites) {
  const std::string rose = examples + "/rose.pcd";
  std::vector<std::string> paths;
  for (int i = 0; i < 60; ++i) {
    test_design design;
    const auto stitches = static_cast<std::uint16_t>(i % 7 == 0 ? 60000 : 1 + i);
    design.header(static_cast<std::uint8_t>(i % 4), 2).color(i, 0, 0).color(0, i, 0);
    design.stitch_count(stitches).color_change(static_cast<std::uint8_t>(i % 2));
    for (std::uint16_t k = 0; k < stitches; ++k) design.stitch(k % 300, 0, k / 300, 0);
    design.bmp_name("N" + std::to_string(i)).raw("remark " + std::to_string(i));
    const std::string bytes = design.str();
    switch (i % 5) {
      case 1:  // cut in its stitches
        paths.push_back(file(std::to_string(i) + ".pcd", bytes.substr(0, bytes.size() / 2)));
        break;
      case 3:
        paths.push_back(i % 2 == 0 ? dir_ + "/missing.pcd" : file(std::to_string(i) + ".txt", "text"));
        break;
      default:
        paths.push_back(file(std::to_string(i) + ".pcd", bytes));
    }
  }
  for (const bool as_json : {false, true}) {
    // Standard error into standard output, so that their interleaving shows.
    std::vector<std::string> argv{"sh", "-c", "exec \"$0\" \"$@\" 2>&1", info_tool};
    if (as_json) argv.push_back("--json");
    argv.insert(argv.end(), {"-j", "1"});
    argv.insert(argv.end(), paths.begin(), paths.end());
    const tool_run one = run_tool(argv);
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), as_json ? 84 : 60);
    for (const char* workers : {"2", "7", "32"}) {
      SCOPED_TRACE(::testing::Message() << workers << " workers, json " << as_json);
      argv[as_json ? 6 : 5] = workers;
      const tool_run many = run_tool(argv);
      EXPECT_EQ(many.out, one.out);
      EXPECT_EQ(many.status, one.status);
    }
  }
}

}  // namespace
}  // namespace stichel
