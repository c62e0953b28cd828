// The inputs of a run over many files: folders walked for design files in
// byte order, each folder once whatever links lead to it, folders that
// cannot be read kept as failing inputs at their place, and lists of paths
// one a line or ended by NUL.
#include "collection/design_inputs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/folder_test_fixture.h"

namespace stichel::collection {
namespace {

namespace fs = std::filesystem;

class DesignInputs : public testing::folder_test {
 protected:
  void make(const std::string& name) const {
    fs::create_directories(fs::path(dir_ + "/" + name).parent_path());
    std::ofstream(dir_ + "/" + name) << "x";
  }
  void link(const std::string& target, const std::string& name) const {
    fs::create_symlink(target, dir_ + "/" + name);
  }

  // Each input as "PATH" or "PATH: FAILURE", the folder's own path shown
  // as "D".
  std::vector<std::string> shown(const design_inputs& inputs) const {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      std::string line = inputs.path(i);
      if (line.starts_with(dir_)) line = "D" + line.substr(dir_.size());
      if (!inputs.failure(i).empty()) line += ": " + std::string(inputs.failure(i));
      lines.push_back(line);
    }
    return lines;
  }

  std::string list_file(const std::string& bytes) const {
    std::string path = dir_ + "/list";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

TEST_F(DesignInputs, AFolderGivesItsDesignFilesInByteOrderEachFolderOnce) {
  for (const char* name :
       {"top/b.pcd", "top/B.PCD", "top/a-b.pcd", "top/a/b.Pcd", "top/a/z.pCd", "top/.hidden.pcd",
        "top/.pcd", "top/notes.txt", "top/pcd", "top/x.pcdx", "top/x.pc", "top/sub.pcd/in.pcd",
        "top/\xc3\xa9t\xc3\xa9.pcd", "outside/far.pcd"}) {
    make(name);
  }
  fs::create_directories(dir_ + "/top/empty");
  link("..", "top/a/up");                    // a loop back to the top
  link(dir_ + "/outside", "top/c-outside");  // a folder elsewhere, walked
  link(dir_ + "/outside", "top/d-again");    // the same folder again: not walked twice
  link("b.pcd", "top/link.pcd");             // a link to a design is a design
  link("missing", "top/dangling.pcd");       // read, to say what is wrong
  link("missing", "top/dangling");
  ASSERT_EQ(mkfifo((dir_ + "/top/pipe.pcd").c_str(), 0600), 0);  // would never end

  design_inputs inputs;
  inputs.add(dir_ + "/top");
  EXPECT_EQ(shown(inputs), (std::vector<std::string>{
                               "D/top/.hidden.pcd", "D/top/.pcd", "D/top/B.PCD", "D/top/a-b.pcd",
                               "D/top/a/b.Pcd", "D/top/a/z.pCd", "D/top/b.pcd",
                               "D/top/c-outside/far.pcd", "D/top/dangling.pcd",
                               "D/top/link.pcd", "D/top/sub.pcd/in.pcd",
                               "D/top/\xc3\xa9t\xc3\xa9.pcd"}));

  // Operands: a folder's own spelling is kept; a file is taken whatever its
  // name, and so is a path that names nothing; each operand in its place.
  design_inputs operands;
  for (const std::string& path : {dir_ + "/top/notes.txt", dir_ + "/outside/", dir_ + "/nothing",
                                  dir_ + "/top/a//", dir_ + "/outside"}) {
    operands.add(path);
  }
  EXPECT_EQ(shown(operands),
            (std::vector<std::string>{"D/top/notes.txt", "D/outside/far.pcd", "D/nothing",
                                      "D/top/a//b.Pcd", "D/top/a//up/.hidden.pcd",
                                      "D/top/a//up/.pcd", "D/top/a//up/B.PCD",
                                      "D/top/a//up/a-b.pcd", "D/top/a//up/b.pcd",
                                      "D/top/a//up/c-outside/far.pcd",
                                      "D/top/a//up/dangling.pcd", "D/top/a//up/link.pcd",
                                      "D/top/a//up/sub.pcd/in.pcd",
                                      "D/top/a//up/\xc3\xa9t\xc3\xa9.pcd", "D/top/a//z.pCd",
                                      "D/outside/far.pcd"}));
}

// A folder too deep to be named fails at its place among the others, and
// so does a link that cannot be followed, which may lead to one; their
// neighbours are still read.
TEST_F(DesignInputs, AFolderThatCannotBeReadIsAnInputThatFails) {
  make("top/a.pcd");
  make("top/z.pcd");
  link("loop-b", "top/loop-a");
  link("loop-a", "top/loop-b");
  const std::string level(200, 'n');
  std::string deep = "top/m";
  fs::create_directories(dir_ + "/" + deep);
  // Made a level at a time from the one above, as no path to the bottom
  // fits.
  int folder = open((dir_ + "/" + deep).c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < 24 && folder >= 0; ++i) {
    const int below = mkdirat(folder, level.c_str(), 0700) == 0
                          ? openat(folder, level.c_str(), O_RDONLY | O_DIRECTORY)
                          : -1;
    close(folder);
    folder = below;
  }
  ASSERT_GE(folder, 0);
  const int design = openat(folder, "bottom.pcd", O_WRONLY | O_CREAT, 0600);
  EXPECT_GE(design, 0);
  close(design);
  close(folder);

  design_inputs inputs;
  inputs.add(dir_ + "/top");
  const std::vector<std::string> lines = shown(inputs);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "D/top/a.pcd");
  EXPECT_EQ(lines[1], "D/top/loop-a: open folder: Too many levels of symbolic links");
  EXPECT_EQ(lines[2], "D/top/loop-b: open folder: Too many levels of symbolic links");
  EXPECT_TRUE(lines[3].starts_with("D/top/m/" + level + "/")) << lines[3];
  EXPECT_TRUE(lines[3].ends_with(": open folder: File name too long")) << lines[3];
  EXPECT_EQ(lines[4], "D/top/z.pcd");
}

TEST_F(DesignInputs, Lists) {
  make("top/x.pcd");
  make("top/y.pcd");
  make("line\nbreak.pcd");
  const std::string top = dir_ + "/top";
  const struct {
    const char* name;
    std::string bytes;
    bool nul;
    std::vector<std::string> inputs;
  } cases[] = {
      {"lines", "a.pcd\n" + top + "\n\nb c.pcd\r\n", false,
       {"a.pcd", "D/top/x.pcd", "D/top/y.pcd", "b c.pcd\r"}},
      {"last line without its end", "a.pcd\nb.pcd", false, {"a.pcd", "b.pcd"}},
      {"NUL-ended", std::string("a.pcd\0", 6) + dir_ + "/line\nbreak.pcd" + std::string("\0\0", 2),
       true, {"a.pcd", "D/line\nbreak.pcd"}},
      {"empty", "", false, {}},
      {"only ends", "\n\n", false, {}},
      {"longer than a read", std::string(70'000, 'p') + "\nq", false,
       {std::string(70'000, 'p'), "q"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    design_inputs inputs;
    inputs.add_list(list_file(c.bytes).c_str(), c.nul);
    EXPECT_EQ(shown(inputs), c.inputs);
  }

  const std::string list = dir_ + "/list";
  const struct {
    std::string bytes_or_path;
    bool is_path;
    std::string message;
  } failures[] = {
      {std::string("a.pcd\nb\0c.pcd\n", 14), false,
       list + ":2: a path holds a NUL byte (give -0 for a list of paths ended by NUL)"},
      {dir_ + "/missing", true, dir_ + "/missing: open list: No such file or directory"},
      {top, true, top + ": read list: Is a directory"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.message);
    design_inputs inputs;
    const std::string path = f.is_path ? f.bytes_or_path : list_file(f.bytes_or_path);
    try {
      inputs.add_list(path.c_str(), false);
      ADD_FAILURE() << "the list was taken";
    } catch (const list_failure& failure) {
      EXPECT_EQ(failure.message, f.message);
    }
  }
}

}  // namespace
}  // namespace stichel::collection
