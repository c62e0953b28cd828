// stichel-pack: lines written by hand pack as the rules say, and each
// refusal names its line and leaves the target as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/memory_run.h"
#include "support/folder_test_fixture.h"
#include "support/test_design.h"
#include "support/tool_run.h"

namespace stichel {
namespace {

using testing::read_file;
using testing::run_tool;
using testing::test_design;
using testing::tool_run;

const std::string pack_tool = STICHEL_PACK_BINARY;

constexpr const char* header = R"({"type":"header","mode":1})"
                               "\n";
constexpr const char* end = R"({"type":"end"})"
                            "\n";

// The design of `lines`, the same into a file and into a pipe.
std::string packed(const std::string& lines) {
  const listing_result into_file = pack_in_memory(lines, true);
  const listing_result into_pipe = pack_in_memory(lines, false);
  EXPECT_EQ(into_file.message, "");
  EXPECT_EQ(into_pipe.listing, into_file.listing);
  return into_file.listing;
}

// A design without colors, up to its stitch count.
test_design design_of(std::uint16_t stitch_count, std::uint8_t mode = 1) {
  test_design design;
  design.header(mode, 0).stitch_count(stitch_count);
  return design;
}

TEST(Pack, LinesWrittenByHand) {
  const struct {
    const char* what;
    std::string lines;
    std::string design;
  } cases[] = {
      {"header and end alone", std::string(header) + end, design_of(0).bmp_name("").str()},
      {"version given, blank lines, no final line feed",
       "\n{\"type\":\"header\",\"version\":1,\"mode\":3}\n \n\t\n{\"type\":\"end\"}",
       design_of(0, 3).bmp_name("").str()},
      {"lines that end in CR LF", "{\"type\":\"header\",\"mode\":1}\r\n{\"type\":\"end\"}\r\n",
       design_of(0).bmp_name("").str()},
      {"fields in any order, escapes in keys and text",
       "{\"mode\":2,\"type\":\"header\"}\n{\"t\\u0079pe\":\"remark\",\"text\":\"\\u00e9\\n\"}\n" +
           std::string(end),
       design_of(0, 2).bmp_name("").raw("\xc3\xa9\n").str()},
      {"colors: either case, spare",
       std::string(header) +
           R"({"type":"color","index":0,"rgb":"#A0b1C2"})"
           "\n" +
           R"({"type":"color","rgb":"#000001","index":1,"spare":255})"
           "\n" +
           end,
       test_design()
           .header(1, 2)
           .color(0xa0, 0xb1, 0xc2)
           .color(0, 0, 1, 255)
           .stitch_count(0)
           .bmp_name("")
           .str()},
      {"coordinates to the nearest 1/256, halves to even",
       std::string(header) +
           // 0.5/256 and 1.5/256, 2.5/256 as 0.009765625, 1e1, 0.3 (76.8/256)
           R"({"type":"stitch","x":0.001953125,"y":0.005859375})"
           "\n" +
           R"({"type":"stitch","x":0.009765625,"y":1e1,"kind":2})"
           "\n" +
           R"({"type":"stitch","x":65535.99609375,"y":0.3})"
           "\n" +
           end,
       design_of(3)
           .stitch(0, 0, 0, 2)
           .stitch(0, 2, 10, 0, 2)
           .stitch(65535, 255, 0, 77)
           .bmp_name("")
           .str()},
      {"a number within a double's precision of a half, by its exact value",
       std::string(header) +
           R"({"type":"stitch","x":0.0019531250000000000000000001,"y":0.0058593749999999999999999999})"
           "\n" +
           R"({"type":"stitch","x":1953125000000000000000000001e-30,"y":65535.9980468749999999999999})"
           "\n" +
           end,
       design_of(2).stitch(0, 1, 0, 1).stitch(0, 1, 65535, 255).bmp_name("").str()},
      {"a number of more digits than a double holds",
       std::string(header) +
           R"({"type":"stitch","x":0.12345678901234567890123,"y":0.0008900081265391562672311})"
           "\n" +
           end,
       design_of(1).stitch(0, 32, 0, 0).bmp_name("").str()},
      {"bytes, then each field given over them",
       std::string(header) +
           R"({"type":"stitch","bytes":"ffffffffffffffff02","x":1})"
           "\n" +
           R"({"type":"color_change","color":5,"bytes":"00aabbccddeeff0003"})"
           "\n" +
           R"({"type":"other","kind":9,"bytes":"010203040506070809"})"
           "\n" +
           R"({"type":"stitch","x":2,"y_top":7})"
           "\n" +
           end,
       design_of(2)
           .record({.x_fraction = 0,
                    .x_whole = 1,
                    .x_top = 0xff,
                    .y_fraction = 0xff,
                    .y_whole = 0xffff,
                    .y_top = 0xff,
                    .kind = 2})
           .record({.x_fraction = 5,
                    .x_whole = 0xbbaa,
                    .x_top = 0xcc,
                    .y_fraction = 0xdd,
                    .y_whole = 0xffee,
                    .y_top = 0,
                    .kind = 3})
           .record({.x_fraction = 1,
                    .x_whole = 0x0302,
                    .x_top = 4,
                    .y_fraction = 5,
                    .y_whole = 0x0706,
                    .y_top = 8,
                    .kind = 9})
           .record({.x_fraction = 0,
                    .x_whole = 2,
                    .x_top = 0,
                    .y_fraction = 0,
                    .y_whole = 0,
                    .y_top = 7,
                    .kind = 0})
           .bmp_name("")
           .str()},
      {"a color change before the first stitch, a BMP name over bytes",
       std::string(header) +
           R"({"type":"color_change","color":2})"
           "\n" +
           R"({"type":"stitch","x":1,"y":1})"
           "\n" +
           R"({"type":"bmp_name","bytes":"ffffffffffffffffffffffffff","name":"AB"})"
           "\n" +
           end,
       design_of(1)
           .color_change(2)
           .stitch(1, 0, 1, 0)
           .raw(std::string("AB\0\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 13))
           .str()},
      {"no BMP name before the remark: 13 NULs; pieces of text and bytes",
       std::string(header) +
           R"({"type":"remark","text":"a\u0000b"})"
           "\n" +
           R"({"type":"remark","bytes":"FF00"})"
           "\n" +
           R"({"type":"remark","text":""})"
           "\n" +
           end,
       design_of(0).bmp_name("").raw(std::string("a\0b\xff\0", 5)).str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(packed(c.lines), c.design);
  }
}

TEST(Pack, LargestCounts) {
  std::string lines = header;
  test_design design;
  design.header(1, 65535);
  for (int i = 0; i < 65535; ++i) {
    lines += R"({"type":"color","index":)" + std::to_string(i) +
             R"(,"rgb":"#010203"})"
             "\n";
    design.color(1, 2, 3);
  }
  design.stitch_count(65535);
  for (int i = 0; i < 65535; ++i) {
    lines += R"({"type":"stitch","x":1,"y":2})"
             "\n";
    design.stitch(1, 0, 2, 0);
  }
  EXPECT_EQ(packed(lines + end), design.bmp_name("").str());
  const std::string one_more_stitch = R"({"type":"stitch","x":1,"y":2})"
                                      "\n";
  EXPECT_EQ(pack_in_memory(lines + one_more_stitch).message, "-:131072: more than 65535 stitches");
  const std::string one_more_color =
      std::string(header) +
      lines.substr(lines.find('\n') + 1, lines.find(R"({"type":"stitch")") - lines.find('\n') - 1) +
      R"({"type":"color","index":65535,"rgb":"#010203"})"
      "\n";
  EXPECT_EQ(pack_in_memory(one_more_color).message, "-:65537: more than 65535 colors");
}

TEST(Pack, RefusalsNameTheirLine) {
  const std::string h = header;
  const std::string stitch = R"({"type":"stitch","x":1,"y":1})"
                             "\n";
  const struct {
    std::string lines;
    std::string message;
  } cases[] = {
      {"", "-:1: the input ends without the end line"},
      {h, "-:2: the input ends without the end line"},
      {end, "-:1: the first line must be the header"},
      {"not json\n", "-:1: a line must be a JSON object"},
      {h + "[1]\n", "-:2: a line must be a JSON object"},
      // Blank lines before a line that is parsed on its own count once.
      {h + "\n \t\r\nnot json\n", "-:4: a line must be a JSON object"},
      {h + "\n{\"type\":\"end\"} x\n",
       "-:3: not valid JSON: JSON document ended early in the middle of an object or array."},
      {h + "{\"type\":\"end\"\n",
       "-:2: not valid JSON: JSON document ended early in the middle of an object or array."},
      {h + "\n{\"type\":\"end\"} {\"type\":\"end\"}\n",
       "-:3: a line must hold one JSON object and nothing else"},
      {h + "{\"type\":\n\"end\"}\n",
       "-:2: not valid JSON: JSON document ended early in the middle of an object or array."},
      {h + "{\"type\":\"bogus\"}\n", "-:2: unknown type \"bogus\""},
      {h + "{\"mode\":1}\n", "-:2: a line needs \"type\""},
      {"{\"type\":\"header\",\"mode\":1,\"colour\":1}\n", "-:1: unknown field \"colour\""},
      {"{\"type\":\"header\",\"mode\":1,\"mode\":1}\n", "-:1: \"mode\" is given twice"},
      {"{\"type\":\"header\",\"mode\":1,\"x\":1}\n", "-:1: a header line has no field \"x\""},
      {"{\"type\":\"header\"}\n", "-:1: the header needs \"mode\""},
      {"{\"type\":\"header\",\"mode\":256}\n", "-:1: \"mode\" must be an integer from 0 to 255"},
      {"{\"type\":\"header\",\"mode\":1.5}\n", "-:1: \"mode\" must be an integer from 0 to 255"},
      {"{\"type\":\"header\",\"mode\":\"1\"}\n", "-:1: \"mode\" must be an integer from 0 to 255"},
      {"{\"type\":\"header\",\"mode\":1,\"version\":2}\n", "-:1: only version 1 is known"},
      {h + h, "-:2: a second header"},
      {h + end + end, "-:3: nothing may follow the end line"},
      {h + "{\"type\":\"color\",\"index\":1,\"rgb\":\"#000000\"}\n",
       "-:2: \"index\" must be 0: the colors count 0, 1, 2, ... in order"},
      {h + "{\"type\":\"color\",\"index\":0,\"rgb\":\"000000\"}\n",
       "-:2: \"rgb\" must be # and six hexadecimal digits"},
      {h + "{\"type\":\"color\",\"index\":0}\n", "-:2: a color line needs \"index\" and \"rgb\""},
      {h + stitch + "{\"type\":\"color\",\"index\":0,\"rgb\":\"#000000\"}\n",
       "-:3: a color line after the color map"},
      {h + "{\"type\":\"stitch\",\"x\":-0.5}\n",
       "-:2: \"x\" must be a number from 0 to 65535.99609375"},
      {h + "{\"type\":\"stitch\",\"y\":65535.998046875}\n",  // rounds up to 65536
       "-:2: \"y\" must be a number from 0 to 65535.99609375"},
      {h + "{\"type\":\"stitch\",\"x\":null}\n",
       "-:2: \"x\" must be a number from 0 to 65535.99609375"},
      {h + "{\"type\":\"stitch\",\"kind\":3}\n", "-:2: a stitch has kind 0 or 2"},
      {h + "{\"type\":\"stitch\",\"bytes\":\"000000000000000001\"}\n",
       "-:2: a stitch has kind 0 or 2"},
      {h + "{\"type\":\"stitch\",\"bytes\":\"00\"}\n",
       "-:2: \"bytes\" of a record must be 18 hexadecimal digits"},
      {h + "{\"type\":\"stitch\",\"bytes\":\"0g0000000000000000\"}\n",
       "-:2: \"bytes\" must be hexadecimal digits, two for each byte"},
      {h + "{\"type\":\"color_change\",\"bytes\":\"000000000000000000\"}\n",
       "-:2: a color_change has kind 3"},
      {h + "{\"type\":\"other\",\"kind\":5}\n", "-:2: an other record needs \"bytes\""},
      {h + "{\"type\":\"other\",\"bytes\":\"000000000000000002\"}\n",
       "-:2: an other record has a kind other than 0, 2 and 3"},
      {h + "{\"type\":\"color_change\",\"color\":1}\n" + end,
       "-:2: a color_change record after the last stitch cannot be stored: the stitch list ends "
       "with its last stitch"},
      {h + stitch + "{\"type\":\"other\",\"bytes\":\"000000000000000009\"}\n" + stitch +
           "{\"type\":\"color_change\"}\n{\"type\":\"other\",\"bytes\":\"000000000000000009\"}\n" +
           "{\"type\":\"bmp_name\"}\n",
       "-:5: a color_change record after the last stitch cannot be stored: the stitch list ends "
       "with its last stitch"},
      {h + "{\"type\":\"bmp_name\"}\n" + stitch, "-:3: a stitch record after the BMP name"},
      {h + "{\"type\":\"bmp_name\"}\n{\"type\":\"bmp_name\"}\n", "-:3: a second bmp_name line"},
      {h + "{\"type\":\"remark\",\"text\":\"a\"}\n{\"type\":\"bmp_name\"}\n",
       "-:3: a bmp_name line after the remark"},
      {h + "{\"type\":\"bmp_name\",\"name\":\"ABCDEFGHIJKLM\"}\n",
       "-:2: \"name\" must be at most 12 bytes, to leave room for its NUL"},
      {h + "{\"type\":\"bmp_name\",\"name\":\"A\\u0000B\"}\n", "-:2: \"name\" holds a NUL"},
      {h + "{\"type\":\"bmp_name\",\"bytes\":\"00\"}\n",
       "-:2: \"bytes\" of a bmp_name must be 26 hexadecimal digits"},
      {h + "{\"type\":\"remark\"}\n", "-:2: a remark line has either \"text\" or \"bytes\""},
      {h + "{\"type\":\"remark\",\"text\":\"\\ud800\"}\n",
       "-:2: not valid JSON: Problem while parsing a string"},
      {h + "{\"type\":\"remark\",\"text\":\"\xff\"}\n",
       "-:2: not valid JSON: The input is not valid UTF-8"},
      {h + std::string(2 * 1024 * 1024 + 1, 'x') + "\n", "-:2: the line is longer than 1 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.substr(0, 200));
    for (const bool patchable : {true, false}) {
      const listing_result result = pack_in_memory(c.lines, patchable);
      EXPECT_EQ(result.message, c.message);
      EXPECT_EQ(result.status, 1);
    }
  }
}

class PackTool : public testing::folder_test {
 protected:
  std::vector<std::string> folder() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(PackTool, OutputAppearsWholeOrNotAtAll) {
  const std::string lines = std::string(header) +
                            R"({"type":"stitch","x":1,"y":2})"
                            "\n" +
                            end;
  const std::string design = packed(lines);
  const std::string good = file("good.jsonl", lines);
  const std::string bad = file("bad.jsonl", std::string(header) + R"({"type":"stitch","x":1,"y":2})"
                                                                  "\n");
  const std::string target = file("target.pcd", "old bytes");
  chmod(target.c_str(), 0640);

  tool_run result = run_tool({pack_tool, "-o", target, bad});
  EXPECT_EQ(result.err, bad + ":3: the input ends without the end line\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(read_file(target), "old bytes");
  result = run_tool({pack_tool, "-o", dir_ + "/new.pcd", bad});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(folder(), (std::vector<std::string>{"bad.jsonl", "good.jsonl", "target.pcd"}));

  result = run_tool({pack_tool, "-o", target, good});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_file(target), design);
  struct stat info {};
  stat(target.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);

  // Standard output: a file, patched in place; a pipe; a lost output.
  const std::string out = dir_ + "/out.pcd";
  EXPECT_EQ(run_tool({pack_tool}, "< " + good + " > " + out).status, 0);
  EXPECT_EQ(read_file(out), design);
  EXPECT_EQ(run_tool({pack_tool, bad}, "> " + out).status, 1);
  EXPECT_EQ(read_file(out), "");
  EXPECT_EQ(run_tool({"sh", file("pipe.sh",
                                 "'" + pack_tool + "' - < '" + good + "' | cat > '" + out + "'")})
                .status,
            0);
  EXPECT_EQ(read_file(out), design);
  result = run_tool({pack_tool, good}, "> /dev/full");
  EXPECT_EQ(result.err, "write design: No space left on device\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(run_tool({pack_tool, "-o", dir_ + "/no/such/folder.pcd", good}).err,
            dir_ + "/no/such/folder.pcd: write design: No such file or directory\n");
  EXPECT_EQ(run_tool({pack_tool, good, good}).err,
            "usage: stichel-pack [-o PCD-file] [JSON-file]\n");
}

// A design that does not start the file on standard output: after what
// the shell wrote first, and appended with >>, where writes at an offset
// would land at the end.
TEST_F(PackTool, StandardOutputAfterOtherBytes) {
  const std::string lines = std::string(header) +
                            R"({"type":"stitch","x":1,"y":2})"
                            "\n" +
                            end;
  const std::string good = file("good.jsonl", lines);
  const std::string out = dir_ + "/out.pcd";
  const std::string pack = "'" + pack_tool + "' '" + good + "'";
  const std::string scripts[] = {
      "{ printf old; " + pack + "; } > '" + out + "'",
      "printf old > '" + out + "'; " + pack + " >> '" + out + "'",
  };
  for (const std::string& script : scripts) {
    SCOPED_TRACE(script);
    EXPECT_EQ(run_tool({"sh", file("run.sh", script)}).status, 0);
    EXPECT_EQ(read_file(out), "old" + packed(lines));
  }
}

// -o names the file that is written, not the path's last link: a symlink
// stays and its file takes the design; a FIFO or a device such as
// /dev/null is written into, never replaced by a regular file.
TEST_F(PackTool, OutputFollowsLinksAndWritesIntoSpecialFiles) {
  const std::string lines = std::string(header) +
                            R"({"type":"stitch","x":1,"y":2})"
                            "\n" +
                            end;
  const std::string design = packed(lines);
  const std::string good = file("good.jsonl", lines);
  const std::string linked = file("linked.pcd", "old bytes");
  const std::string link = dir_ + "/link.pcd";
  ASSERT_EQ(symlink("linked.pcd", link.c_str()), 0);
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string out = dir_ + "/out.pcd";

  EXPECT_EQ(run_tool({pack_tool, "-o", link, good}).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_file(linked), design);
  const tool_run through_fifo =
      run_tool({"sh", file("fifo.sh", "timeout 5 cat '" + fifo + "' > '" + out + "' & '" +
                                          pack_tool + "' -o '" + fifo + "' '" + good +
                                          "'; status=$?; wait; exit $status")});
  EXPECT_EQ(through_fifo.err, "");
  EXPECT_EQ(through_fifo.status, 0);
  EXPECT_EQ(read_file(out), design);
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_EQ(folder(), (std::vector<std::string>{"fifo", "fifo.sh", "good.jsonl", "link.pcd",
                                                "linked.pcd", "out.pcd"}));
}

// A run ended by a signal leaves no temporary file either.
TEST_F(PackTool, SignalLeavesNoTemporaryFile) {
  const std::string input = dir_ + "/input";
  ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
  const std::string target = file("target.pcd", "old bytes");
  for (const char* signal : {"TERM", "HUP"}) {
    SCOPED_TRACE(signal);
    const tool_run result =
        run_tool({"sh", file("signal.sh", "'" + pack_tool + "' -o '" + target + "' '" + input +
                                              "' & pid=$!\n"
                                              "exec 3> '" +
                                              input +
                                              "'\n"
                                              "printf '%s' '" +
                                              std::string(header) +
                                              "' >&3\n"
                                              "sleep 0.3; kill -" +
                                              signal + " $pid; exec 3>&-; wait $pid")});
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(read_file(target), "old bytes");
    EXPECT_EQ(folder(), (std::vector<std::string>{"input", "signal.sh", "target.pcd"}));
  }
}

// A design on a terminal would be noise on the screen: refused, as
// compressors refuse, with nothing written.
TEST_F(PackTool, RefusesATerminal) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string lines = file("good.jsonl", std::string(header) + end);
  const std::string err = dir_ + "/err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, slave, 1);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addclose(&actions, master);
  std::string program = pack_tool, path = lines;
  char* argv[] = {program.data(), path.data(), nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, pack_tool.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(slave);
  int status;
  waitpid(pid, &status, 0);
  char screen[64];
  const int flags = fcntl(master, F_GETFL);
  fcntl(master, F_SETFL, flags | O_NONBLOCK);
  const ssize_t shown = read(master, screen, sizeof screen);
  close(master);
  EXPECT_LE(shown, 0);
  EXPECT_EQ(read_file(err),
            "will not write a design to a terminal: use -o PCD-file or redirect the output\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

}  // namespace
}  // namespace stichel
