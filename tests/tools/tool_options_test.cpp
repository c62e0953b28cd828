// The options every companion tool shares, run end to end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/tool_run.h"

namespace stichel {
namespace {

using testing::read_file;
using testing::run_tool;
using testing::tool_run;

struct companion_tool {
  std::string binary;
  std::string name;
  std::string usage;
  std::vector<std::string> needed;  // arguments every run needs, before the others
  // What a lone "-" gives, which is a file name or standard input.
  std::string lone_dash_error = "open file: No such file or directory";
};

const std::string gallery_folder =
    ::testing::TempDir() + "stichel-options-gallery-" + std::to_string(getpid());

const std::vector<companion_tool> companion_tools = {
    {STICHEL_SVG_BINARY, "stichel-svg",
     "usage: stichel-svg [-s SIZE] [--look sewn|plan] [--y-down] [--plain] "
     "[--background '#rrggbb'] [--thread-width UNITS] "
     "PCD-file",
     {}},
    {STICHEL_PNG_BINARY, "stichel-png",
     "usage: stichel-png [-s SIZE] [-o PNG-file] [--look sewn|plan] [--y-down] [--plain] "
     "[--background '#rrggbb'] "
     "[--thread-width UNITS] [--transparent] [--palette] [--in-place] PCD-file",
     {}},
    {STICHEL_INFO_BINARY, "stichel-info", "usage: stichel-info [--json] [-j N] PATH...\n   or: stichel-info [--json] [-j N] --files-from FILE [-0]", {}},
    {STICHEL_JSON_BINARY, "stichel-json", "usage: stichel-json PCD-file", {}},
    {STICHEL_PACK_BINARY, "stichel-pack", "usage: stichel-pack [-o PCD-file] [JSON-file]", {},
     "-:1: the input ends without the end line"},
    {STICHEL_GALLERY_BINARY, "stichel-gallery", "usage: stichel-gallery -o DIR [-j N] [--look sewn|plan] [--rebuild] PATH...\n   or: stichel-gallery -o DIR [-j N] [--look sewn|plan] [--rebuild] --files-from FILE [-0]",
     {"-o", gallery_folder}, "open file: No such file or directory"},
};

TEST(CompanionTools, SharedOptions) {
  for (const companion_tool& tool : companion_tools) {
    SCOPED_TRACE(tool.name);
    const tool_run help = run_tool({tool.binary, "--help"});
    EXPECT_EQ(help.out, tool.usage + "\n");
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.status, 0);

    const tool_run version = run_tool({tool.binary, "--version"});
    EXPECT_EQ(version.out, tool.name + " " STICHEL_VERSION "\n");
    EXPECT_EQ(version.status, 0);

    // What is wrong, after the tool's name; the usage follows.
    const auto run = [&tool](std::vector<std::string> arguments) {
      arguments.insert(arguments.begin(), tool.needed.begin(), tool.needed.end());
      arguments.insert(arguments.begin(), tool.binary);
      return run_tool(arguments);
    };
    const tool_run unknown = run({"--no-such-option", "a.pcd"});
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err,
              tool.name + ": unrecognized option '--no-such-option'\n" + tool.usage + "\n");
    EXPECT_EQ(unknown.status, 1);

    // A lone "-" is an operand, with or without "--" before it, and after
    // "--" so is "--help", a file name.
    for (const std::vector<std::string>& operands :
         std::vector<std::vector<std::string>>{{"-"}, {"--", "-"}}) {
      const tool_run dash = run(operands);
      EXPECT_NE(dash.err.find(tool.lone_dash_error), std::string::npos) << dash.err;
      EXPECT_EQ(dash.status, 1);
    }
    const tool_run named = run({"--", "--help"});
    EXPECT_EQ(named.err, "--help: open file: No such file or directory\n");
    EXPECT_EQ(named.status, 1);

    // Every message about a file names it, "PATH: MESSAGE", on one line
    // whatever the path holds.
    const tool_run unseen = run({"no\nsuch\x1b[2J.pcd"});
    EXPECT_EQ(unseen.err, "no\\nsuch\\u001b[2J.pcd: open file: No such file or directory\n");
    EXPECT_EQ(unseen.status, 1);
  }
  std::filesystem::remove_all(gallery_folder);
}

// The list of --files-from and the gallery's folder are paths too: a
// message about them is one line whatever they hold.
TEST(CompanionTools, ListsAndGalleryFoldersSaidOnOneLine) {
  const std::string work = ::testing::TempDir() + "stichel-odd-names-" + std::to_string(getpid());
  std::filesystem::create_directory(work);
  std::ofstream(work + "/odd\nlist", std::ios::binary) << std::string("a\0b.pcd\n", 8);
  std::ofstream(work + "/plain\n\x1b[2J") << "x";
  const std::string design = std::string(STICHEL_SOURCE_DIR) + "/examples/rose.pcd";
  const std::string gallery = work + "/gallery";
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{STICHEL_INFO_BINARY, "--files-from", work + "/no\nsuch\x1b[2J"},
       work + "/no\\nsuch\\u001b[2J: open list: No such file or directory\n"},
      {{STICHEL_GALLERY_BINARY, "-o", gallery, "--files-from", work + "/no\nsuch\x1b[2J"},
       work + "/no\\nsuch\\u001b[2J: open list: No such file or directory\n"},
      {{STICHEL_INFO_BINARY, "--files-from", work + "/odd\nlist"},
       work + "/odd\\nlist:1: a path holds a NUL byte (give -0 for a list of paths ended by NUL)\n"},
      {{STICHEL_GALLERY_BINARY, "-o", work + "/plain\n\x1b[2J", design},
       work + "/plain\\n\\u001b[2J: not a folder; nothing was written\n"},
      {{STICHEL_GALLERY_BINARY, "-o", work + "/missing\n/gallery", design},
       "write gallery: " + work + "/missing\\n/gallery: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const tool_run run = run_tool(c.arguments);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.status, 1);
  }
  EXPECT_FALSE(std::filesystem::exists(gallery));
  std::filesystem::remove_all(work);
}

// Each wrong option said as the C library says it, one line, the option
// as given made safe to show, whichever argument it is in; options that do
// not go together said why.
TEST(CompanionTools, WrongOptionsSaidOnOneLine) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"-x", "a.pcd"}, "invalid option -- 'x'"},
      {{"-0x", "a.pcd"}, "invalid option -- 'x'"},
      {{"--json", "-x0", "a.pcd"}, "invalid option -- 'x'"},
      {{"a.pcd", "-j"}, "option requires an argument -- 'j'"},
      {{"a.pcd", "--nope=1"}, "unrecognized option '--nope=1'"},
      {{"--json=1", "a.pcd"}, "option '--json' doesn't allow an argument"},
      {{"a.pcd", "--f"}, "option '--files-from' requires an argument"},
      {{"--j=3", "a.pcd"}, "option '--j=3' is ambiguous; possibilities: '--json' '--jobs'"},
      {{"--\x1b[2J\n", "a.pcd"}, "unrecognized option '--\\u001b[2J\\n'"},
      {{"-\x01", "a.pcd"}, "invalid option -- '\\u0001'"},
      {{"-0"}, "-0 applies only to the list of --files-from"},
  };
  const std::string usage =
      "usage: stichel-info [--json] [-j N] PATH...\n"
      "   or: stichel-info [--json] [-j N] --files-from FILE [-0]\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> argv{STICHEL_INFO_BINARY};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const tool_run run = run_tool(argv);
    EXPECT_EQ(run.err, "stichel-info: " + c.message + "\n" + usage);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 1);
  }
}

// A write past the file size limit is a write error like any other: said,
// with status 1, and nothing of a gallery left; not a death by SIGXFSZ
// that says nothing.
TEST(CompanionTools, FileSizeLimitIsAWriteError) {
  const std::string garden = std::string(STICHEL_SOURCE_DIR) + "/examples/garden.pcd";
  const std::string work =
      ::testing::TempDir() + "stichel-file-size-" + std::to_string(getpid());
  const std::string script = work + ".sh";
  std::filesystem::create_directory(work);
  const struct {
    std::string command;  // run with its output into a file of the folder
    std::string message;
  } runs[] = {
      {"'" STICHEL_BINARY "' '" + garden + "' > out", "write listing: File too large\n"},
      {"'" STICHEL_SVG_BINARY "' '" + garden + "' > out", "write picture: File too large\n"},
      {"'" STICHEL_PNG_BINARY "' '" + garden + "' > out", "write picture: File too large\n"},
      {"'" STICHEL_JSON_BINARY "' '" + garden + "' > out", "write json: File too large\n"},
      {"'" STICHEL_INFO_BINARY "' --json '" + garden + "' '" + garden + "' > out",
       "write summary: File too large\n"},
      {"'" STICHEL_GALLERY_BINARY "' -o gallery '" + garden + "'",
       "write gallery: File too large\n"},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.command);
    // 2 blocks of 512 bytes, less than any of these outputs.
    std::ofstream(script) << "cd '" << work << "' && ulimit -f 2 && " << r.command << "\n";
    const tool_run result = run_tool({"sh", script});
    EXPECT_EQ(result.err, r.message);
    EXPECT_EQ(result.status, 1);
    std::filesystem::remove(work + "/out");
    EXPECT_TRUE(std::filesystem::is_empty(work));
  }
  std::filesystem::remove_all(work);
  std::filesystem::remove(script);
}

// The file of -o is on disk before it takes its name: its data are synced
// before the rename, as the calls that strace sees show; written in place,
// they are synced before the run ends.
TEST(CompanionTools, OutputIsSyncedBeforeItTakesItsName) {
  if (std::system("strace -o /dev/null true > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is not installed or cannot trace here";
  }
  const std::string work = ::testing::TempDir() + "stichel-sync-" + std::to_string(getpid());
  std::filesystem::create_directory(work);
  const std::string rose = std::string(STICHEL_SOURCE_DIR) + "/examples/rose.pcd";
  const std::string lines = work + "/lines.jsonl", log = work + "/calls";
  std::ofstream(lines) << "{\"type\":\"header\",\"mode\":1}\n{\"type\":\"end\"}\n";
  const struct {
    std::vector<std::string> run;
    bool renamed;
  } runs[] = {
      {{STICHEL_PACK_BINARY, "-o", work + "/out.pcd", lines}, true},
      {{STICHEL_PNG_BINARY, "-s", "16", "-o", work + "/out.png", rose}, true},
      {{STICHEL_PNG_BINARY, "-s", "16", "--in-place", "-o", work + "/out.png", rose}, false},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.run[0] + " " + r.run[3]);
    std::vector<std::string> argv{"strace", "-f", "-o", log, "-e",
                                  "trace=fsync,fdatasync,rename,renameat,renameat2"};
    // The leak checker of the sanitizers cannot work under a tracer.
    if (STICHEL_SANITIZED) argv.insert(argv.begin() + 1, {"-E", "ASAN_OPTIONS=detect_leaks=0"});
    argv.insert(argv.end(), r.run.begin(), r.run.end());
    const tool_run traced = run_tool(argv);
    ASSERT_EQ(traced.status, 0) << traced.err;
    std::istringstream calls(read_file(log));
    bool synced = false, renamed = false, synced_before_rename = false;
    // A call begun on one line may end on another ("<unfinished ...>"); a
    // failed one would have failed the run.
    for (std::string call; std::getline(calls, call);) {
      if (call.find("sync(") != std::string::npos) synced = true;
      if (call.find("rename") != std::string::npos && call.find("resumed>") == std::string::npos) {
        if (!renamed) synced_before_rename = synced;
        renamed = true;
      }
    }
    EXPECT_EQ(renamed, r.renamed);
    EXPECT_TRUE(r.renamed ? synced_before_rename : synced) << read_file(log);
  }
  std::filesystem::remove_all(work);
}

}  // namespace
}  // namespace stichel
