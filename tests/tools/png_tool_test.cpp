// stichel-png as a user and a file manager run it: its arguments, where
// the picture goes, damaged and hostile files, and the picture itself next
// to the SVG picture as librsvg draws it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/browser_run.h"
#include "support/design_parts.h"
#include "support/folder_test_fixture.h"
#include "support/memory_run.h"
#include "support/test_design.h"
#include "support/tool_run.h"

namespace stichel {
namespace {

using testing::browser_image;
using testing::design_of;
using testing::design_part;
using testing::placed_stitch;
using testing::read_file;
using testing::run_tool;
using testing::test_design;
using testing::tool_run;

const std::string png_tool = STICHEL_PNG_BINARY;
const std::string svg_tool = STICHEL_SVG_BINARY;
const std::string examples = std::string(STICHEL_SOURCE_DIR) + "/examples";
const std::string usage =
    "usage: stichel-png [-s SIZE] [-o PNG-file] [--look sewn|plan] [--y-down] [--plain]"
    " [--background '#rrggbb'] [--thread-width UNITS] [--transparent] [--palette] [--in-place] PCD-file\n";

// A satin fill: stitches across a disc of `radius` about (cx, cy), side to
// side, rows `spacing` apart.
std::vector<placed_stitch> satin_disc(int cx, int cy, int radius, int spacing) {
  std::vector<placed_stitch> stitches;
  bool left = true;
  for (int dy = -radius + spacing; dy < radius; dy += spacing) {
    const int half = static_cast<int>(std::sqrt(radius * radius - dy * dy));
    const int x1 = cx - half, x2 = cx + half, y = cy + dy;
    stitches.push_back({static_cast<double>(left ? x1 : x2), static_cast<double>(y)});
    stitches.push_back({static_cast<double>(left ? x2 : x1), static_cast<double>(y)});
    left = !left;
  }
  return stitches;
}

// Letters of running stitch, "LT", joined by a jump.
std::vector<placed_stitch> lettering(int x0, int y0, int height) {
  const auto p = [](int x, int y, bool jump = false) {
    const std::uint8_t kind = jump ? 2 : 0;
    return placed_stitch{static_cast<double>(x), static_cast<double>(y), kind};
  };
  std::vector<placed_stitch> stitches;
  for (int y = y0 + height; y >= y0; y -= 4) stitches.push_back(p(x0, y));
  for (int x = x0; x <= x0 + height / 2; x += 4) stitches.push_back(p(x, y0));
  stitches.push_back(p(x0 + height, y0 + height, true));
  for (int x = x0 + height; x <= x0 + 2 * height; x += 4) stitches.push_back(p(x, y0 + height));
  stitches.push_back(p(x0 + 3 * height / 2, y0 + height, true));
  for (int y = y0 + height; y >= y0; y -= 4) stitches.push_back(p(x0 + 3 * height / 2, y));
  return stitches;
}

struct picture_case {
  std::string name;
  test_design design;
  std::vector<std::string> options;
};

// The designs that the picture is checked on, as the picture's own tests
// draw them: fills, dark on dark, pale on light, knots, lettering joined
// by jumps, strange records, the largest and the smallest coordinates.
std::vector<picture_case> picture_cases() {
  const rgb_color red{0xc8, 0x10, 0x2e}, black{0, 0, 0}, navy{0, 0, 0x60}, white{255, 255, 255},
      yellow{0xff, 0xf5, 0xa0};
  std::vector<picture_case> cases;
  cases.push_back({"satin fill", design_of({red}, {{0, satin_disc(100, 100, 60, 1)}}), {}});
  cases.push_back({"dark fill on dark fabric",
                   design_of({black, navy},
                             {{0, satin_disc(100, 100, 60, 1)}, {1, satin_disc(200, 100, 40, 1)}}),
                   {"--background", "#101030"}});
  cases.push_back({"pale fill",
                   design_of({white, yellow},
                             {{0, satin_disc(100, 100, 60, 1)}, {1, satin_disc(200, 100, 40, 1)}}),
                   {}});
  std::vector<placed_stitch> knots;
  for (int x = 10; x <= 190; x += 10) {
    knots.push_back({static_cast<double>(x), 50});
    if (x % 40 == 10) {
      knots.push_back({static_cast<double>(x), 50});
      knots.push_back({static_cast<double>(x), 50});
    }
  }
  cases.push_back({"knots", design_of({navy}, {{0, knots}}), {}});
  cases.push_back({"lettering", design_of({navy}, {{0, lettering(20, 20, 40)}}), {"--y-down"}});
  test_design strange;
  strange.header(1, 1).color(red.red, red.green, red.blue).stitch_count(4).color_change(0);
  strange.stitch(10, 0, 10, 0)
      .record({.x_fraction = 0,
               .x_whole = 50,
               .x_top = 1,
               .y_fraction = 0,
               .y_whole = 50,
               .y_top = 0,
               .kind = 0});
  strange.record({.x_fraction = 0,
                  .x_whole = 0,
                  .x_top = 0,
                  .y_fraction = 0,
                  .y_whole = 0,
                  .y_top = 0,
                  .kind = 7});
  strange.stitch(90, 0, 20, 0).stitch(60, 0, 80, 0, 2).bmp_name("");
  cases.push_back({"strange records", strange, {}});
  cases.push_back(
      {"largest coordinates",
       design_of({red}, {{0, {{0, 0}, {65535, 0}, {65535, 65535}, {0, 65535}, {0, 0}}}}),
       {"--plain"}});
  cases.push_back({"smallest extent", design_of({red}, {{0, {{7, 7}, {8, 7}, {8, 9}}}}), {}});
  test_design garden;
  garden.raw(read_file(examples + "/garden.pcd"));
  cases.push_back({"garden", garden, {}});
  return cases;
}

class PngTool : public testing::folder_test {
 protected:
  // The picture that stichel-png draws of `design` with `arguments`.
  browser_image png(const test_design& design, std::vector<std::string> arguments) {
    const std::string pcd = file("design.pcd", design.str()), out = dir_ + "/design.png";
    std::vector<std::string> argv{png_tool, "-o", out};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(pcd);
    const tool_run drawn = run_tool(argv);
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    return read(out);
  }

  static browser_image read(const std::string& path) {
    browser_image image;
    std::string problem;
    EXPECT_TRUE(testing::read_png(path, image, problem)) << path << ": " << problem;
    return image;
  }
};

TEST_F(PngTool, Arguments) {
  const std::string rose = examples + "/rose.pcd";
  const struct {
    std::vector<std::string> arguments;
    std::string message;  // the line before the usage
  } wrong[] = {
      {{}, ""},
      {{rose, rose}, ""},
      {{"-s", "15", rose}, "stichel-png: -s takes a size of 16 to 4096 pixels, not '15'\n"},
      {{"-s", "4097", rose}, "stichel-png: -s takes a size of 16 to 4096 pixels, not '4097'\n"},
      {{"-s", "80x", rose}, "stichel-png: -s takes a size of 16 to 4096 pixels, not '80x'\n"},
      {{"-s", "-800", rose}, "stichel-png: -s takes a size of 16 to 4096 pixels, not '-800'\n"},
      {{"-s", "", rose}, "stichel-png: -s takes a size of 16 to 4096 pixels, not ''\n"},
      {{"-s", "8\n0", rose}, "stichel-png: -s takes a size of 16 to 4096 pixels, not '8\\n0'\n"},
      {{"-s", "99999999999", rose},
       "stichel-png: -s takes a size of 16 to 4096 pixels, not '99999999999'\n"},
      {{rose, "-s"}, "option requires an argument -- 's'\n"},
      {{"--background", "red", rose},
       "stichel-png: --background takes a color as #rrggbb, not 'red'\n"},
      {{"--thinner", rose}, "unrecognized option '--thinner'\n"},
      {{"--in-place", rose}, "stichel-png: --in-place needs -o PNG-file\n"},
  };
  for (const auto& c : wrong) {
    std::vector<std::string> argv{png_tool};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const tool_run result = run_tool(argv);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.ends_with(c.message + usage)) << result.err;
    EXPECT_EQ(result.status, 1);
  }
  const tool_run help = run_tool({png_tool, "--help"});
  EXPECT_EQ(help.out, usage);
  EXPECT_EQ(help.status, 0);
}

// The longer side is the size asked for, the other in proportion, rounded
// as the SVG's size is; a design without stitches is a square of fabric.
TEST_F(PngTool, SizeOfThePicture) {
  // The rose's frame, from its SVG: 800 pixels high.
  const std::string svg = run_tool({svg_tool, examples + "/rose.pcd"}).out;
  const std::size_t box = svg.find("viewBox=\"");
  ASSERT_NE(box, std::string::npos);
  double x, y, width, height;
  std::istringstream(svg.substr(box + 9)) >> x >> y >> width >> height;
  ASSERT_GT(height, width);
  test_design rose, empty;
  rose.raw(read_file(examples + "/rose.pcd"));
  empty.header(1, 0).stitch_count(0).bmp_name("");
  for (const unsigned size : {16u, 128u, 800u, 4096u}) {
    SCOPED_TRACE(size);
    const browser_image image = png(rose, {"-s", std::to_string(size)});
    EXPECT_EQ(image.height, size);
    EXPECT_EQ(image.width, static_cast<unsigned>(std::lround(width * size / height)));
  }
  EXPECT_NE(svg.find("width=\"430\" height=\"800\""), std::string::npos);
  EXPECT_EQ(png(rose, {"-s", "0128"}).height, 128u);
  // With --transparent the fabric is nothing, and a thread lies on it
  // whole, in its color.
  const browser_image clear = png(rose, {"--transparent"});
  EXPECT_EQ(clear.pixel(0, 0)[3], 0);
  bool opaque_thread = false;
  for (unsigned i = 0; i < clear.width * clear.height && !opaque_thread; ++i) {
    opaque_thread = clear.rgba[4 * i + 3] == 255;
  }
  EXPECT_TRUE(opaque_thread);
  // The empty design: all fabric.
  const browser_image blank = png(empty, {"-s", "16", "--background", "#102030"});
  EXPECT_EQ(blank.width, 16u);
  EXPECT_EQ(blank.height, 16u);
  for (unsigned i = 0; i < blank.width * blank.height; ++i) {
    ASSERT_EQ(blank.rgba[4 * i] << 16 | blank.rgba[4 * i + 1] << 8 | blank.rgba[4 * i + 2],
              0x102030u);
  }
}

// In a palette, a picture of 256 colors or fewer is the same picture;
// one of more keeps its most frequent colors (the fabric, the threads)
// exactly and shows every other pixel by a color near it, in a smaller
// file, and no block of the picture is far from it, as a small fill's
// color was among the many shades of large ones; a transparent fabric
// stays transparent.
TEST_F(PngTool, APaletteKeepsThePicture) {
  test_design rose, garden;
  rose.raw(read_file(examples + "/rose.pcd"));
  garden.raw(read_file(examples + "/garden.pcd"));
  // A flower: a green stem and leaves, six petals in two pinks, zig-zags
  // across their width whose shades and shadows are many colors, and a
  // small spiral of short stitches in yellow at their middle, its heart.
  const double pi = std::acos(-1.0);
  // Its stem and leaves first, in green.
  design_part stem{3, {}};
  for (int row = 0; row < 108; ++row) {
    const double y = 5 + row * 0.4;
    stem.stitches.push_back({50 + 2 * std::sin(y / 9) + (row % 2 != 0 ? 1.2 : -1.2), y});
  }
  for (const double side : {-1.0, 1.0}) {
    for (int i = 0; i <= 50; ++i) {
      const double t = i / 50.0, along = 16 * t, half = 4 * std::sin(pi * t);
      stem.stitches.push_back({50 + 2 * std::sin(20 / 9.0) + side * along * 0.9,
                               20 + along * 0.5 + (i % 2 == 0 ? half : -half)});
    }
  }
  std::vector<design_part> flower_parts{stem};
  for (int petal = 0; petal < 6; ++petal) {
    design_part zigzag{static_cast<std::uint8_t>(petal % 2), {}};
    const double angle = petal * pi / 3 + pi / 6;
    for (int i = 0; i <= 90; ++i) {
      const double t = i / 90.0, along = 6 + 20 * t, half = 8 * std::sin(pi * std::pow(t, 0.8));
      const double side = i % 2 == 0 ? half : -half;
      zigzag.stitches.push_back({50 + along * std::cos(angle) - side * std::sin(angle),
                                 60 + along * std::sin(angle) + side * std::cos(angle)});
    }
    flower_parts.push_back(zigzag);
  }
  design_part heart{2, {}};
  for (int step = 0; step * 0.35 < 12 * pi; ++step) {
    const double a = step * 0.35, radius = 7.5 * a / (12 * pi);
    heart.stitches.push_back({50 + radius * std::cos(a), 60 + radius * std::sin(a)});
  }
  flower_parts.push_back(heart);
  const test_design flower =
      design_of({{214, 76, 140}, {240, 140, 180}, {250, 200, 40}, {60, 140, 60}}, flower_parts);
  const struct {
    const char* name;
    const test_design& design;
    std::vector<std::string> arguments;
  } cases[] = {
      {"rose, 16 pixels", rose, {"-s", "16"}},
      {"rose, 800 pixels", rose, {}},
      {"garden, 400 pixels", garden, {"-s", "400"}},
      {"garden, transparent", garden, {"-s", "400", "--transparent"}},
      {"a flower's heart", flower, {"-s", "400"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const browser_image full = png(c.design, c.arguments);
    const std::uintmax_t full_size = std::filesystem::file_size(dir_ + "/design.png");
    std::vector<std::string> in_palette = c.arguments;
    in_palette.push_back("--palette");
    const browser_image few = png(c.design, in_palette);
    ASSERT_EQ(few.width, full.width);
    ASSERT_EQ(few.height, full.height);
    std::map<std::uint32_t, unsigned> colors;
    const auto color_at = [](const browser_image& image, unsigned i) {
      const std::uint8_t* p = &image.rgba[4 * i];
      return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
    };
    const unsigned pixels = full.width * full.height;
    for (unsigned i = 0; i < pixels; ++i) ++colors[color_at(full, i)];
    if (colors.size() <= 256) {
      EXPECT_TRUE(few.rgba == full.rgba);
      continue;
    }
    EXPECT_LT(std::filesystem::file_size(dir_ + "/design.png"), full_size);
    // The most frequent color is kept; every pixel is near its own.
    const auto most = std::max_element(colors.begin(), colors.end(), [](auto a, auto b) {
      return a.second < b.second;
    });
    unsigned kept = 0, off = 0;
    // The pixels far off in each block of 16 × 16: a color lost shows as a
    // block of them, where edges a shade off are scattered.
    std::map<unsigned, unsigned> off_in_block;
    for (unsigned i = 0; i < pixels; ++i) {
      kept += color_at(few, i) == most->first && color_at(full, i) == most->first;
      int distance = 0;
      for (int k = 0; k < 4; ++k) {
        distance = std::max(distance, std::abs(few.rgba[4 * i + k] - full.rgba[4 * i + k]));
      }
      off += distance > 48;
      if (distance > 48) ++off_in_block[i % full.width / 16 + i / full.width / 16 * 1000];
    }
    EXPECT_EQ(kept, most->second);
    EXPECT_LT(off, pixels / 100) << "pixels far from their own color";
    unsigned most_off = 0;
    for (const auto& [block, count] : off_in_block) most_off = std::max(most_off, count);
    EXPECT_LE(most_off, 16u * 16 / 4) << "a block of pixels far from their own color";
  }
}

// A PNG is no text for a terminal: refused, with nothing written there.
TEST_F(PngTool, RefusesATerminal) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string err = dir_ + "/err";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(slave, 1);
    const int error = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(error, 2);
    close(master);
    execl(png_tool.c_str(), png_tool.c_str(), (examples + "/rose.pcd").c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  int status = 0;
  waitpid(pid, &status, 0);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  char screen[64];
  EXPECT_LE(::read(master, screen, sizeof screen), 0);
  close(master);
  EXPECT_EQ(read_file(err),
            "will not write a picture to a terminal: use -o PNG-file or redirect the output\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

// -o: the file appears whole, in place of the old one, or not at all; a
// damaged design is still drawn, as far as it was read.
TEST_F(PngTool, OutputFileAppearsWholeOrNotAtAll) {
  const std::string rose = read_file(examples + "/rose.pcd");
  const std::string target = file("target.png", "old bytes");
  const std::string not_a_design = file("not.pcd", "no design at all");
  tool_run result = run_tool({png_tool, "-o", target, not_a_design});
  EXPECT_EQ(result.err, not_a_design + " does not appear to be a design file.\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(read_file(target), "old bytes");
  EXPECT_EQ(folder(), (std::vector<std::string>{"not.pcd", "target.png"}));

  const std::string cut = file("cut.pcd", rose.substr(0, 60));
  result = run_tool({png_tool, "-o", target, cut});
  EXPECT_EQ(result.err, cut + ": read stitch: unexpected end of file\n");
  EXPECT_EQ(result.status, 1);
  const browser_image damaged = read(target);
  EXPECT_EQ(std::max(damaged.width, damaged.height), 800u);

  const std::string good = file("rose.pcd", rose);
  result = run_tool({png_tool, "-o", target, good});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read(target).width, 430u);
  EXPECT_EQ(folder(), (std::vector<std::string>{"cut.pcd", "not.pcd", "rose.pcd", "target.png"}));

  // An empty file, as a thumbnail service makes it: -o replaces it, as any
  // file, so that a descriptor held on it still reads nothing; --in-place
  // writes into it, and the service reads the picture through its own
  // descriptor.
  for (const bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "--in-place" : "-o");
    const std::string made = file("made.png", "");
    const int held = open(made.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    std::vector<std::string> argv{png_tool, "-s", "64", "-o", made, good};
    if (in_place) argv.insert(argv.begin() + 1, "--in-place");
    EXPECT_EQ(run_tool(argv).status, 0);
    char signature[8] = {};
    EXPECT_EQ(::read(held, signature, sizeof signature), in_place ? 8 : 0);
    close(held);
    if (in_place) {
      EXPECT_EQ(std::string(signature, 8), "\x89PNG\r\n\x1a\n");
    }
    EXPECT_EQ(std::max(read(made).width, read(made).height), 64u);
    std::filesystem::remove(made);
  }

  // Output that cannot be written names its file; what could not be read
  // of a damaged design is reported after it.
  EXPECT_EQ(run_tool({png_tool, "-o", dir_ + "/no/folder.png", good}).err,
            dir_ + "/no/folder.png: write picture: No such file or directory\n");
  // A folder, also named with a slash at its end, is refused as one, before
  // the design is read (it comes through a FIFO that never ends), and
  // nothing is left in it.
  const std::string held = dir_ + "/held";
  ASSERT_EQ(mkfifo(held.c_str(), 0600), 0);
  for (const std::string& folder_path : {dir_, dir_ + "/"}) {
    for (const char* how : {"", "--in-place "}) {
      SCOPED_TRACE(folder_path + " " + how);
      const tool_run refused = run_tool(
          {"sh", file("refused.sh", "sleep 30 > '" + held + "' & writer=$!\ntimeout 10 '" +
                                        png_tool + "' " + how + "-o '" + folder_path + "' '" +
                                        held + "'; status=$?; kill $writer; exit $status")});
      EXPECT_EQ(refused.err, folder_path + ": write picture: Is a directory\n");
      EXPECT_EQ(refused.status, 1);
    }
  }
  std::filesystem::remove(held);
  std::filesystem::remove(dir_ + "/refused.sh");
  EXPECT_EQ(folder(), (std::vector<std::string>{"cut.pcd", "not.pcd", "rose.pcd", "target.png"}));

  // The file keeps its mode bits, whatever the umask.
  for (const mode_t mode : {0600, 0604, 0640, 0755}) {
    SCOPED_TRACE(mode);
    chmod(target.c_str(), mode);
    EXPECT_EQ(run_tool({"sh", file("umask.sh", "umask 077; '" + png_tool + "' -s 16 -o '" +
                                                   target + "' '" + good + "'")})
                  .status,
              0);
    struct stat info {};
    stat(target.c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, mode);
  }
  EXPECT_EQ(run_tool({png_tool, "-o", "/dev/full", cut}).err,
            "/dev/full: write picture: No space left on device\n" + cut +
                ": read stitch: unexpected end of file\n");
  result = run_tool({png_tool, good}, "< /dev/null > /dev/full");
  EXPECT_EQ(result.err, "write picture: No space left on device\n");
  EXPECT_EQ(result.status, 1);
}

// 65,535 long stitches crossing the whole frame, at random: some seconds
// of processor time at 4096 pixels, the picture written meanwhile.
test_design crossing_design() {
  std::mt19937 random(7);
  test_design crossing;
  crossing.header(1, 1).color(200, 20, 40).stitch_count(65535);
  for (unsigned i = 0; i < 65535; ++i) {
    const auto x = static_cast<std::uint16_t>(random()), y = static_cast<std::uint16_t>(random());
    crossing.stitch(x, 0, y, 0, i % 2 == 0 ? 0 : 2);
  }
  return crossing.bmp_name("");
}

// A run that fails or is ended by a signal while the picture is being
// written leaves the file of -o as it was, and no temporary file; with
// --in-place, the file it wrote into empty, or gone where the run made it.
// Only SIGKILL, which cannot be caught, leaves the temporary file, beside
// the file as it was, never a picture cut short in its place.
TEST_F(PngTool, OutputCutShortLeavesTheFileAsItWas) {
  const std::string design = file("crossing.pcd", crossing_design().str());
  const std::string target = dir_ + "/target.png";
  const struct {
    std::string name;
    const char* before;  // the target's bytes, or nullptr where there is none
    bool in_place;
    std::string ending;  // "limit" for a file size limit, else the signal
    const char* after;   // the target's bytes after the run
    bool temporary_left;
  } cases[] = {
      {"empty file, limit", "", false, "limit", "", false},
      {"empty file, TERM", "", false, "TERM", "", false},
      {"empty file, KILL", "", false, "KILL", "", true},
      {"old picture, HUP", "old bytes", false, "HUP", "old bytes", false},
      {"old picture, KILL", "old bytes", false, "KILL", "old bytes", true},
      {"in place, limit", "", true, "limit", "", false},
      {"in place, TERM", "", true, "TERM", "", false},
      {"in place, old picture, USR1", "old bytes", true, "USR1", "", false},
      {"in place, no file, limit", nullptr, true, "limit", nullptr, false},
      {"in place, no file, TERM", nullptr, true, "TERM", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(target);
    if (c.before != nullptr) file("target.png", c.before);
    const std::string png = "'" + png_tool + "' -s 4096 " + (c.in_place ? "--in-place " : "") +
                            "-o '" + target + "' '" + design + "'";
    // Ended once bytes of the picture have been written, into the file
    // itself (more than it held) or into the temporary file beside it.
    const std::string written =
        c.in_place ? "[ $(wc -c < '" + target + "' 2>/dev/null || echo 0) -gt " +
                         std::to_string(c.before == nullptr ? 0 : std::strlen(c.before)) + " ]"
                   : "for f in '" + dir_ + "'/.target.png.*; do [ -s \"$f\" ] && exit 0; done; "
                                           "exit 1";
    const std::string script =
        c.ending == "limit"
            ? "ulimit -f 8; " + png
            // At a lower priority than the loop that watches it, which
            // then sees the first bytes before the picture is whole.
            : "nice -n 10 " + png + " 2>/dev/null & pid=$!\nwhile ! (" + written +
                  ") && kill -0 $pid 2>/dev/null; do :; done\nkill -" + c.ending +
                  " $pid; wait $pid";
    const tool_run result = run_tool({"sh", file("run.sh", script)});
    if (c.ending == "limit") {
      EXPECT_EQ(result.err, target + ": write picture: File too large\n");
      EXPECT_EQ(result.status, 1);
    } else {
      const int number = c.ending == "TERM"   ? SIGTERM
                         : c.ending == "HUP"  ? SIGHUP
                         : c.ending == "USR1" ? SIGUSR1
                                              : SIGKILL;
      EXPECT_EQ(result.status, 128 + number) << "the run was not ended while it wrote";
    }
    if (c.after == nullptr) {
      EXPECT_FALSE(std::filesystem::exists(target));
    } else {
      const std::string after = read_file(target);
      EXPECT_TRUE(after == c.after) << after.size() << " bytes";
    }
    std::size_t temporaries = 0;
    for (const std::string& name : folder()) temporaries += name.starts_with(".target.png.");
    EXPECT_EQ(temporaries, c.temporary_left ? 1u : 0u);
    for (const std::string& name : folder()) {
      if (name.starts_with(".target.png.")) std::filesystem::remove(dir_ + "/" + name);
    }
  }
}

// The sample cut at every length: the messages and status of the listing,
// and a picture wherever the header was read.
TEST_F(PngTool, SampleCutAtEveryLength) {
  const std::string rose = read_file(examples + "/rose.pcd");
  for (std::size_t length = 0; length < rose.size(); ++length) {
    SCOPED_TRACE(length);
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(rose.data()), length);
    const listing_result listed = list_in_memory(bytes);
    const listing_result painted = paint_in_memory(bytes, {}, 64);
    EXPECT_EQ(painted.message, listed.message);
    EXPECT_EQ(painted.status, listed.status);
    if (length < design_header_size) {
      EXPECT_EQ(painted.listing, "");
      continue;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(
        png_image_begin_read_from_memory(&image, painted.listing.data(), painted.listing.size()),
        0);
    EXPECT_EQ(std::max(image.width, image.height), 64u);
    png_image_free(&image);
  }
}

// How a run of the tool went, from its own process: the wall time, the
// processor time of all its threads and the peak of its resident memory.
struct measured_run {
  int status = -1;
  double seconds = 0, processor_seconds = 0;
  long peak_kib = 0;
};

measured_run measure(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  measured_run result;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) return result;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.peak_kib = usage.ru_maxrss;
  for (const timeval& time : {usage.ru_utime, usage.ru_stime}) {
    result.processor_seconds +=
        static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  }
  return result;
}

// A file manager runs the thumbnailer on every file it shows, on files
// from anywhere: the designs that cost the most to draw are drawn within a
// second of processor time at the size of large thumbnails, 256 pixels,
// and within 10 at the largest size, 4096, in the picture's pixels and at
// most 16 MiB beside them. They are 65,535 long crossing stitches, dots or
// rings; one zig-zag of stitches far apart, drawn with threads as wide as
// their spacing (its stitches cross the same pixels many times over: at
// 4096 it took 90 s while each stitch was drawn whole); and two long
// diagonals traced over and over, whose own thread is nearly half the
// frame wide, by strange records each marked with a ring (12 s at 256
// while rings visited their holes and the thread was drawn as wide as
// that), by records a little apart, or with jumps between them (146 s at
// 4096), and jumps at the widest thread.
TEST_F(PngTool, CostliestDesignsInBoundedTimeAndMemory) {
  std::mt19937 random(7);
  test_design crossing, dots, rings, zigzag, diagonals, diagonals_apart, diagonals_jumps, jumps;
  for (test_design* design : {&crossing, &dots, &rings, &zigzag, &diagonals, &diagonals_apart,
                              &diagonals_jumps, &jumps}) {
    design->header(1, 1).color(200, 20, 40).stitch_count(65535);
  }
  // The corners of the diagonals, 30,000 units apart, in turn.
  const auto side = static_cast<std::uint16_t>(30000 * std::sqrt(2.0));
  const std::uint16_t corner_x[] = {0, 65535, 65535, side},
                      corner_y[] = {0, 65535, static_cast<std::uint16_t>(65535 - side), 0};
  for (unsigned i = 0; i < 65535; ++i) {
    const auto x = static_cast<std::uint16_t>(random()), y = static_cast<std::uint16_t>(random());
    crossing.stitch(x, 0, y, 0, i % 2 == 0 ? 0 : 2);
    dots.color_change(0).stitch(x, 0, y, 0);
    zigzag.stitch(i % 2 == 0 ? 0 : 65535, 0, static_cast<std::uint16_t>(i), 0);
    // Rings over the whole picture, on a path of short stitches.
    const auto row = static_cast<std::uint16_t>(i / 256 * 256),
               column =
                   static_cast<std::uint16_t>((i / 256 % 2 == 0 ? i % 256 : 255 - i % 256) * 256);
    rings.record({.x_fraction = 0,
                  .x_whole = column,
                  .x_top = 1,
                  .y_fraction = 0,
                  .y_whole = row,
                  .y_top = 0,
                  .kind = 0});
    const std::uint16_t corner_of_x = corner_x[i % 4], corner_of_y = corner_y[i % 4];
    diagonals.record({.x_fraction = 0,
                      .x_whole = corner_of_x,
                      .x_top = 1,
                      .y_fraction = 0,
                      .y_whole = corner_of_y,
                      .y_top = 0,
                      .kind = 0});
    // Each corner a little off the one before, by up to a unit.
    diagonals_apart.record({.x_fraction = static_cast<std::uint8_t>(i / 4 % 256),
                            .x_whole = std::min<std::uint16_t>(corner_of_x, 65534),
                            .x_top = 1,
                            .y_fraction = static_cast<std::uint8_t>(i / 4 / 256),
                            .y_whole = std::min<std::uint16_t>(corner_of_y, 65534),
                            .y_top = 0,
                            .kind = 0});
    diagonals_jumps.stitch(corner_of_x, 0, corner_of_y, 0, i % 2 == 0 ? 2 : 0);
    jumps.stitch(x, 0, y, 0, 2);
  }
  const std::string out = dir_ + "/out.png";
  // Threads a seventh of the frame wide, as a design of such spacing has.
  const struct {
    const char* name;
    test_design* design;
    std::vector<std::string> options;
  } designs[] = {{"crossing", &crossing, {}},
                 {"dots", &dots, {}},
                 {"rings", &rings, {}},
                 {"zigzag", &zigzag, {"--thread-width", "9886"}},
                 {"diagonals of strange records", &diagonals, {}},
                 {"diagonals of strange records a little apart", &diagonals_apart, {}},
                 {"diagonals with jumps between them", &diagonals_jumps, {}},
                 {"diagonals with jumps between them, transparent", &diagonals_jumps,
                  {"--transparent"}},
                 {"jumps at the widest thread", &jumps, {"--thread-width", "65535"}}};
  for (const auto& tried : designs) {
    for (const char* look : {"--look=sewn", "--look=plan"}) {
      SCOPED_TRACE(std::string(tried.name) + " " + look);
      const std::string pcd =
          file(std::string(tried.name) + ".pcd", tried.design->bmp_name("").str());
      const auto run_at = [&](const char* size) {
        std::vector<std::string> argv{png_tool, "-s", size, "-o", out, look};
        argv.insert(argv.end(), tried.options.begin(), tried.options.end());
        argv.push_back(pcd);
        return measure(argv);
      };
      // The best of three runs, and of two at 4096: other tests run beside
      // this one.
      double fastest = 1e9;
      for (int run = 0; run < 3 && fastest >= 1.0; ++run) {
        const measured_run thumbnail = run_at("256");
        EXPECT_EQ(thumbnail.status, 0);
        fastest = std::min(fastest, thumbnail.processor_seconds);
      }
      measured_run largest = run_at("4096");
      if (largest.processor_seconds >= 10.0) largest = run_at("4096");
      EXPECT_EQ(largest.status, 0);
      // The sanitizers' runtime takes time and memory of its own.
      if (!STICHEL_SANITIZED) {
        EXPECT_LT(fastest, 1.0);
        EXPECT_LE(largest.peak_kib, 4096L * 4096 * 4 / 1024 + 16 * 1024);
        EXPECT_LT(largest.processor_seconds, 10.0);
      }
      std::printf("%s, %s: %.2f s of processor time at 256 pixels, %.2f s at 4096\n", tried.name,
                  look, fastest, largest.processor_seconds);
    }
  }
}

// The average difference per channel, 0 to 255, of two pictures of one
// size.
double mean_difference(const browser_image& a, const browser_image& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.rgba.size(); ++i) {
    if (i % 4 != 3) sum += std::abs(a.rgba[i] - b.rgba[i]);
  }
  return sum / (static_cast<double>(a.rgba.size()) * 3 / 4);
}

// The thread's color behind the edges of a transparent picture, each
// channel to the nearest: a pixel that a thread of (200, 16, 46) covers a
// share a of, alone, holds round(200 a / 255) of red with alpha a, which
// is 200 a / 255 × 255 / a again, rounded.
TEST_F(PngTool, TransparentEdgesKeepTheThreadsColor) {
  const rgb_color red{200, 16, 46};
  const browser_image picture = png(design_of({red}, {{0, {{10, 10}, {390, 170}}}}),
                                    {"--look=plan", "--transparent", "-s", "120"});
  ASSERT_GT(picture.width, 0u);
  int edges = 0;
  for (unsigned y = 0; y < picture.height; ++y) {
    for (unsigned x = 0; x < picture.width; ++x) {
      const std::uint8_t* p = picture.pixel(x, y);
      const unsigned a = p[3];
      if (a == 0 || a == 255) continue;
      ++edges;
      const auto straight = [a](unsigned channel) {
        const unsigned premultiplied = (channel * a + 127) / 255;
        return (premultiplied * 255 + a / 2) / a;
      };
      ASSERT_EQ(p[0], straight(red.red)) << x << "," << y << " alpha " << a;
      ASSERT_EQ(p[1], straight(red.green)) << x << "," << y << " alpha " << a;
      ASSERT_EQ(p[2], straight(red.blue)) << x << "," << y << " alpha " << a;
    }
  }
  EXPECT_GT(edges, 100);
}

// The dashes of a jump run on across its corners, as an SVG renderer
// draws them along a polyline: a jump in three pieces along one line is
// the jump in one, wherever each piece ends in the pattern, but for the
// pixels about the corners, where a dash across one is two that meet.
TEST_F(PngTool, DashesRunOnAcrossAJumpsCorners) {
  const rgb_color red{200, 16, 46};
  const auto jump_through = [&red](const std::vector<double>& places) {
    std::vector<placed_stitch> stitches{{0, 50}};
    for (const double x : places) stitches.push_back({x, 50, 2});
    return design_of({red}, {{0, stitches}});
  };
  const browser_image whole = png(jump_through({100}), {"--look=plan"}),
                      pieces = png(jump_through({37.3, 61.9, 100}), {"--look=plan"});
  ASSERT_EQ(whole.rgba.size(), pieces.rgba.size());
  // The corners' columns: 5 units of margin, 800 pixels for 110 units.
  const auto by_a_corner = [](std::size_t x) {
    return std::abs(static_cast<double>(x) + 0.5 - (37.3 + 5) * 800 / 110) < 3 ||
           std::abs(static_cast<double>(x) + 0.5 - (61.9 + 5) * 800 / 110) < 3;
  };
  int most = 0;
  for (std::size_t i = 0; i < whole.rgba.size(); ++i) {
    if (by_a_corner(i / 4 % whole.width)) continue;
    most = std::max(most, std::abs(whole.rgba[i] - pieces.rgba[i]));
  }
  EXPECT_LE(most, 3);
}

// A thread wider than a band of the rows that are painted together, 32,
// is whole across the bands, those above its middle too; and the picture
// is centred in its pixels, to a fraction of one: a stitch from corner to
// corner is the same turned half round.
TEST_F(PngTool, WideThreadsAndTheCentreOfThePicture) {
  const rgb_color red{200, 16, 46};
  {
    // A frame 440 units wide, so the widest thread, a sixteenth, is 128
    // pixels of 2048 wide, 64 on each side of row 93 of 186.
    const browser_image wide = png(design_of({red}, {{0, {{0, 100}, {400, 100}}}}),
                                   {"--look=plan", "-s", "2048", "--thread-width", "100"});
    ASSERT_EQ(wide.height, 186u);
    for (unsigned y = 0; y < wide.height; ++y) {
      SCOPED_TRACE(y);
      const std::uint8_t* p = wide.pixel(1024, y);
      const int from_middle = std::abs(static_cast<int>(y) - 93);
      if (from_middle <= 60) {
        EXPECT_EQ(std::vector<int>(p, p + 3), (std::vector<int>{200, 16, 46}));
      } else if (from_middle >= 66) {
        EXPECT_EQ(std::vector<int>(p, p + 3), (std::vector<int>{0xfb, 0xfa, 0xf5}));
      }
    }
  }
  // 110 by 71 units in 256 by 165 pixels: 0.19 of a pixel left and right.
  const browser_image framed = png(design_of({red}, {{0, {{0, 0}, {100, 61}}}}),
                                   {"--look=plan", "-s", "256", "--thread-width", "3"});
  ASSERT_EQ(framed.width, 256u);
  ASSERT_EQ(framed.height, 165u);
  int most = 0;
  for (unsigned y = 0; y < framed.height; ++y) {
    for (unsigned x = 0; x < framed.width; ++x) {
      const std::uint8_t *p = framed.pixel(x, y),
                         *turned = framed.pixel(framed.width - 1 - x, framed.height - 1 - y);
      for (int channel = 0; channel < 3; ++channel)
        most = std::max(most, std::abs(p[channel] - turned[channel]));
    }
  }
  EXPECT_LE(most, 3);
}

// The picture is painted from its top down, and what lies under an area
// already covered wholly is passed over: a thread under a stack of fills
// still shows on each side, where it comes out from under them.
TEST_F(PngTool, ThreadsShowWhereTheyComeOutFromUnderFills) {
  const rgb_color green{0, 0xa0, 0}, red{0xc8, 0x10, 0x2e}, navy{0, 0, 0x60};
  // The thread first, under all: from the right, into the middle, out to
  // the left; each of its two stitches ends under the fills.
  std::vector<design_part> runs{{0, {{390, 100}, {200, 100}, {10, 100}}}};
  for (int fill = 0; fill < 200; ++fill) {
    runs.push_back({static_cast<std::uint8_t>(1 + fill % 2), satin_disc(200, 100, 60, 2)});
  }
  const browser_image picture = png(design_of({green, red, navy}, runs), {});
  ASSERT_GT(picture.width, 0u);
  const auto green_in = [&picture](unsigned from, unsigned to) {
    int count = 0;
    for (unsigned y = 0; y < picture.height; ++y) {
      for (unsigned x = from; x < to; ++x) {
        const std::uint8_t* p = picture.pixel(x, y);
        count += p[0] < 30 && std::abs(p[1] - 0xa0) < 30 && p[2] < 30;
      }
    }
    return count;
  };
  // The fills cover the middle fifth of the width, x from 140 to 260.
  const unsigned fifth = picture.width / 5;
  EXPECT_GT(green_in(0, 2 * fifth), 200) << "the thread on the left";
  EXPECT_GT(green_in(3 * fifth, picture.width), 200) << "the thread on the right";
  EXPECT_EQ(green_in(2 * fifth + fifth / 4, 3 * fifth - fifth / 4), 0) << "under the fills";
}

// The rows are written while other threads paint the rest: the picture
// is the same, byte for byte, painted by one thread or by eight, at a size
// of many bands and of one.
TEST_F(PngTool, SamePictureByOneThreadOrMany) {
  std::mt19937 random(21);
  std::uniform_int_distribution<int> place(0, 4000);
  std::vector<design_part> runs;
  for (int run = 0; run < 60; ++run) {
    design_part stitches{static_cast<std::uint8_t>(run % 3), {}};
    for (int i = 0; i < 300; ++i) {
      stitches.stitches.push_back({static_cast<double>(place(random)),
                                   static_cast<double>(place(random)),
                                   i % 17 == 0 ? std::uint8_t{2} : std::uint8_t{0}});
    }
    runs.push_back(stitches);
  }
  const std::string bytes =
      design_of({{0xc8, 0x10, 0x2e}, {0xf0, 0xf0, 0xe0}, {0, 0, 0x60}}, runs).str();
  const std::span<const std::uint8_t> design(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());
  for (const std::uint32_t size : {800u, 24u}) {
    SCOPED_TRACE(size);
    const listing_result alone = paint_in_memory(design, {}, size, false, {}, 1);
    ASSERT_EQ(alone.status, 0) << alone.message;
    ASSERT_FALSE(alone.listing.empty());
    const listing_result together = paint_in_memory(design, {}, size, false, {}, 8);
    EXPECT_TRUE(together.listing == alone.listing);
  }
}

// The PNG is the SVG's picture, in either look: at 800 pixels, as librsvg
// draws the SVG, within 4 of 255 per channel on average.
TEST_F(PngTool, LooksLikeTheSvgInLibrsvg) {
  const std::string rsvg = STICHEL_RSVG_CONVERT;
  if (rsvg.empty() || rsvg.ends_with("-NOTFOUND")) {
    GTEST_SKIP() << "rsvg-convert was not found when the tests were configured; "
                 << "bash .ci/install-deps test installs it";
  }
  for (const picture_case& c : picture_cases()) {
    for (const char* look : {"--look=sewn", "--look=plan"}) {
      SCOPED_TRACE(c.name + " " + look);
      std::vector<std::string> options = c.options;
      options.emplace_back(look);
      const browser_image painted = png(c.design, options);
      std::vector<std::string> argv{svg_tool};
      argv.insert(argv.end(), options.begin(), options.end());
      argv.push_back(dir_ + "/design.pcd");
      const tool_run svg = run_tool(argv);
      ASSERT_EQ(svg.status, 0) << svg.err;
      const std::string svg_path = file("design.svg", svg.out), rendered = dir_ + "/rsvg.png";
      ASSERT_EQ(run_tool({rsvg, "-o", rendered, svg_path}).status, 0);
      const browser_image drawn = read(rendered);
      ASSERT_EQ(painted.width, drawn.width);
      ASSERT_EQ(painted.height, drawn.height);
      EXPECT_LE(mean_difference(painted, drawn), 4.0);
    }
  }
}

}  // namespace
}  // namespace stichel
