// stichel-gallery end to end: the folder it makes, its pages as an HTML
// parser reads them, what it refuses, and the pages as a browser shows
// them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/browser_run.h"
#include "support/html_page.h"
#include "support/test_design.h"
#include "support/tool_run.h"

namespace stichel {
namespace {

namespace fs = std::filesystem;
using testing::html_page;
using testing::read_file;
using testing::run_tool;
using testing::test_design;
using testing::tool_run;

const std::string gallery_tool = STICHEL_GALLERY_BINARY;
// A picture of the gallery: the sheet's (840 pixels) or the card's (400),
// as stichel-png draws it in a palette; empty where it draws none.
std::string drawn_picture(const std::string& design, const std::string& pixels) {
  return testing::run_tool({STICHEL_PNG_BINARY, "--palette", "-s", pixels, design}).out;
}

// Whether the sheets have the stitch player (the tools built with it),
// which draws each design from its own bytes, designs/N-design.js, where
// without it each sheet has a picture of its own, designs/N.png.
constexpr bool sheets_have_player = STICHEL_GALLERY_HAS_PLAYER != 0;

// The file of design `number` that its sheet shows it large from.
std::string sheet_file(int number) {
  return "designs/" + std::to_string(number) + (sheets_have_player ? "-design.js" : ".png");
}

// The bytes that a design's script carries, decoded from its base64; the
// test fails where the script is not of that one form.
std::string carried_bytes(const std::string& script) {
  const std::string start = "var stichelDesign = \"", end = "\";\n";
  if (!script.starts_with(start) || !script.ends_with(end) ||
      script.size() < start.size() + end.size()) {
    ADD_FAILURE() << "not a design's script: " << script.substr(0, 80);
    return "";
  }
  const std::string text = script.substr(start.size(), script.size() - start.size() - end.size());
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  std::uint32_t bits = 0;
  int bit_count = 0;
  std::size_t padding = 0;
  for (const char c : text) {
    if (c == '=') {
      ++padding;
      continue;
    }
    const std::size_t value = alphabet.find(c);
    if (value == std::string::npos || padding != 0) {
      ADD_FAILURE() << "not base64 at '" << c << "'";
      return "";
    }
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      bytes += static_cast<char>((bits >> bit_count) & 255);
    }
  }
  EXPECT_EQ(text.size() % 4, 0u);
  EXPECT_LE(padding, 2u);
  return bytes;
}

// Checks the file that the sheet of design `number` in `gallery` shows
// the design at `path` from: the design's bytes but its remark of
// `remark_bytes`, or its picture at 840 pixels.
void expect_sheet_file(const std::string& gallery, int number, const std::string& path,
                       std::size_t remark_bytes) {
  const std::string file = read_file(gallery + "/" + sheet_file(number));
  if (sheets_have_player) {
    const std::string design = read_file(path);
    EXPECT_EQ(carried_bytes(file), design.substr(0, design.size() - remark_bytes));
  } else {
    EXPECT_EQ(file, drawn_picture(path, "840"));
  }
}

// The files of a gallery beside its index, its search data and designs/.
std::set<std::string> shared_files() {
  std::set<std::string> files{".stichel-gallery", ".stichel-pictures", "index.html", "search.js",
                              "search-data.js", "designs"};
  if (sheets_have_player) files.insert("player.js");
  return files;
}

const std::string usage = "usage: stichel-gallery -o DIR [-j N] [--look sewn|plan] [--rebuild] PATH...\n   or: stichel-gallery -o DIR [-j N] [--look sewn|plan] [--rebuild] --files-from FILE [-0]\n";

// A design whose stops are given by their color numbers: stop k is a
// zigzag filling a square of `side` units, the squares side by side.
test_design design_of_stops(const std::vector<std::uint32_t>& colors,
                            const std::vector<std::uint8_t>& stops, std::string_view bmp_name,
                            std::string_view remark, std::uint16_t side = 4) {
  test_design design;
  design.header(1, static_cast<std::uint16_t>(colors.size()));
  for (const std::uint32_t rgb : colors) design.color(rgb >> 16, (rgb >> 8) & 255, rgb & 255);
  const int rows = side / 2 + 1;
  design.stitch_count(static_cast<std::uint16_t>(stops.size() * rows * 2));
  for (std::size_t k = 0; k < stops.size(); ++k) {
    design.color_change(stops[k]);
    const auto left = static_cast<std::uint16_t>(10 + k * (side + 2));
    for (int row = 0; row < rows; ++row) {
      const auto y = static_cast<std::uint16_t>(10 + 2 * row);
      const std::uint16_t near = left, far = static_cast<std::uint16_t>(left + side);
      design.stitch(row % 2 == 0 ? near : far, 0, y, 0).stitch(row % 2 == 0 ? far : near, 0, y, 0);
    }
  }
  design.bmp_name(bmp_name).raw(remark);
  return design;
}

// Stops that are squares filled solid with thread, rows a sixteenth of a
// unit apart: a thread is 1.5 pixels wide at the picture's 800, so only
// rows that overlap show each color unmixed in a picture shown small.
test_design filled_design(const std::vector<std::uint32_t>& colors,
                          const std::vector<std::uint8_t>& stops, std::string_view bmp_name,
                          std::string_view remark, std::uint16_t side) {
  test_design design;
  design.header(1, static_cast<std::uint16_t>(colors.size()));
  for (const std::uint32_t rgb : colors) design.color(rgb >> 16, (rgb >> 8) & 255, rgb & 255);
  const int rows = side * 16 + 1;
  design.stitch_count(static_cast<std::uint16_t>(stops.size() * rows * 2));
  for (std::size_t k = 0; k < stops.size(); ++k) {
    design.color_change(stops[k]);
    const auto left = static_cast<std::uint16_t>(10 + k * (side + 2));
    const auto right = static_cast<std::uint16_t>(left + side);
    for (int row = 0; row < rows; ++row) {
      const auto y = static_cast<std::uint16_t>(10 + row / 16);
      const auto y_fraction = static_cast<std::uint8_t>((row % 16) * 16);
      design.stitch(row % 2 == 0 ? left : right, 0, y, y_fraction)
          .stitch(row % 2 == 0 ? right : left, 0, y, y_fraction);
    }
  }
  design.bmp_name(bmp_name).raw(remark);
  return design;
}

// Every path in a folder, relative to it.
std::set<std::string> folder_listing(const std::string& folder) {
  std::set<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    names.insert(fs::relative(item.path(), folder).string());
  }
  return names;
}

// Every file under `folder` by its path there, with its bytes.
std::map<std::string, std::string> folder_contents(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : folder_listing(folder)) {
    files[name] = fs::is_directory(folder + "/" + name) ? "(folder)" : read_file(folder + "/" + name);
  }
  return files;
}

// Starts `argv` with the signals that the tests send at their default
// action, as a command started in front has them: a job started with & in
// a script has SIGINT ignored. -1 if it could not start.
pid_t spawn_tool(std::vector<std::string> argv) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal_number : {SIGINT, SIGHUP, SIGTERM}) sigaddset(&defaults, signal_number);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], nullptr, &attributes, args.data(), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  return pid;
}

// The staged gallery beside `target` (TARGET.tmp-XXXXXX), or "".
std::string staged_folder_of(const std::string& target) {
  const fs::path path(target);
  for (const auto& item : fs::directory_iterator(path.parent_path())) {
    if (item.path().filename().string().starts_with(path.filename().string() + ".tmp-")) {
      return item.path();
    }
  }
  return "";
}

// The rows of a sheet's color sequence: stop, color text, color number,
// stitches and length, with the swatch's style.
std::vector<std::string> stop_rows(const html_page& sheet) {
  std::vector<std::string> rows;
  for (xmlNode* row :
       sheet.nodes("//table[contains(concat(' ', @class, ' '), ' stops ')]/tbody/tr")) {
    std::string text;
    for (xmlNode* cell : sheet.nodes("td", row)) {
      const std::string content = html_page::content(cell);
      text += content.substr(std::min(content.size(), content.find_first_not_of(' '))) + "|";
    }
    rows.push_back(text + html_page::attribute(sheet.nodes("td/span", row)[0], "style"));
  }
  return rows;
}

// The rows of a table of facts, each its heading and its value.
std::vector<std::string> fact_rows(const html_page& sheet) {
  std::vector<std::string> facts;
  for (xmlNode* row : sheet.nodes("//table[@class='facts']/tr")) {
    facts.push_back(html_page::content(row));
  }
  return facts;
}

// The records of a gallery's search-data.js, each its fields: path, BMP
// name, remark, state, the card's line, stitches, colors, color changes,
// width and height. The records are one string literal, the whole
// script's value, read here as JSON reads a string, its two separators
// excepted.
std::vector<std::vector<std::string>> search_records(const std::string& gallery) {
  const std::string script = read_file(gallery + "/search-data.js");
  const std::string start = "var galleryRecords = \"", end = "\";\n";
  EXPECT_TRUE(script.starts_with(start));
  EXPECT_TRUE(script.ends_with(end));
  if (!script.starts_with(start) || !script.ends_with(end)) return {};
  std::string literal = "\"";
  for (const char c : script.substr(start.size(), script.size() - end.size() - start.size())) {
    if (c == '\x1e' || c == '\x1f') {
      literal += c == '\x1e' ? "\\u001e" : "\\u001f";
    } else {
      literal += c;
    }
  }
  const std::string text = nlohmann::json::parse(literal + "\"").get<std::string>();
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields(1);
  for (const char c : text) {
    if (c == '\x1f') {
      fields.emplace_back();
    } else if (c == '\x1e') {
      records.push_back(fields);
      fields.assign(1, "");
    } else {
      fields.back() += c;
    }
  }
  EXPECT_EQ(fields, std::vector<std::string>(1)) << "text after the last record";
  return records;
}

class Gallery : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "stichel-gallery-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    out_ = dir_ + "/out";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& bytes) const {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  tool_run make_gallery(const std::vector<std::string>& paths,
                        const std::vector<std::string>& options = {}) const {
    std::vector<std::string> argv{gallery_tool, "-o", out_};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), paths.begin(), paths.end());
    return run_tool(argv);
  }

  std::string dir_, out_;
};

// The pictures are stichel-png's in the look chosen, the sewn one by
// default; a look that is none of the two is refused with the usage.
TEST_F(Gallery, PicturesInTheLookChosen) {
  const std::string path = write("jumps.pcd", read_file(std::string(STICHEL_SOURCE_DIR) +
                                                        "/examples/garden.pcd"));
  const struct {
    std::vector<std::string> options, png_options;
  } looks[] = {{{}, {"--look=sewn"}}, {{"--look", "plan"}, {"--look=plan"}},
               {{"--look=sewn"}, {}}};
  for (const auto& look : looks) {
    SCOPED_TRACE(::testing::PrintToString(look.options));
    fs::remove_all(out_);
    EXPECT_EQ(make_gallery({path}, look.options).status, 0);
    for (const std::string pixels : {"400", "840"}) {
      if (pixels == "840" && sheets_have_player) continue;
      std::vector<std::string> argv{STICHEL_PNG_BINARY, "--palette", "-s", pixels};
      argv.insert(argv.end(), look.png_options.begin(), look.png_options.end());
      argv.push_back(path);
      EXPECT_EQ(read_file(out_ + (pixels == "840" ? "/designs/1.png" : "/designs/1-card.png")),
                run_tool(argv).out);
    }
    // The player shows the gallery's look first.
    if (sheets_have_player) {
      const bool plan = look.png_options == std::vector<std::string>{"--look=plan"};
      EXPECT_EQ(html_page(read_file(out_ + "/designs/1.html")).text("//body/@data-look"),
                plan ? "plan" : "sewn");
    }
  }
  fs::remove_all(out_);
  const tool_run refused = make_gallery({path}, {"--look=sewed"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "stichel-gallery: --look takes sewn or plan, not 'sewed'\n" + usage);
  EXPECT_FALSE(fs::exists(out_));
}

TEST_F(Gallery, EachArgumentGetsItsCardPictureAndSheet) {
  const test_design good =
      design_of_stops({0xe60000, 0x0000e6}, {0, 1, 0}, "TWO.BMP", "Two colors");
  const std::string cut = good.str().substr(0, good.record_starts()[8] + 4);
  const std::vector<std::string> paths = {
      write("two.pcd", good.str()),
      dir_ + "/missing.pcd",
      write("cut.pcd", cut),
      write("notes.txt", "hello"),
      write("empty.pcd", test_design().header(0, 0).stitch_count(0).bmp_name("").str()),
      // The summary keeps the first 4096 bytes of a remark, the picture all,
      // also past the first piece that the walk reads (128 KiB).
      write("long.pcd",
            design_of_stops({0x00e600}, {0}, "", std::string(200'000, 'a') + "\nend").str()),
  };
  const tool_run made = make_gallery(paths);
  EXPECT_EQ(made.status, 1);
  EXPECT_EQ(made.out, "");
  // The messages are stichel-info's, a "PATH: MESSAGE" line each.
  std::vector<std::string> info{STICHEL_INFO_BINARY};
  info.insert(info.end(), paths.begin(), paths.end());
  const tool_run summarised = run_tool(info);
  EXPECT_EQ(made.err, summarised.err);

  std::set<std::string> expected_files = shared_files();
  // The remark of each, which a sheet's player does not carry.
  const std::size_t remarks[] = {10, 0, 0, 0, 0, 200'004};
  // The design without a stitch gives a player nothing to play.
  const bool has_stitches[] = {true, false, true, false, false, true};
  for (std::size_t n = 1; n <= paths.size(); ++n) {
    SCOPED_TRACE(paths[n - 1]);
    const std::string card = "designs/" + std::to_string(n) + "-card.png";
    const std::string drawn = drawn_picture(paths[n - 1], "400");
    if (drawn.empty()) {
      EXPECT_FALSE(fs::exists(out_ + "/" + card));
      EXPECT_FALSE(fs::exists(out_ + "/" + sheet_file(static_cast<int>(n))));
    } else if (sheets_have_player && !has_stitches[n - 1]) {
      // The card's picture alone: no design, no controls, no note.
      EXPECT_EQ(read_file(out_ + "/" + card), drawn);
      EXPECT_FALSE(fs::exists(out_ + "/" + sheet_file(static_cast<int>(n))));
      expected_files.insert(card);
      const html_page sheet(read_file(out_ + "/designs/" + std::to_string(n) + ".html"));
      EXPECT_EQ(sheet.text("//img/@src"), std::to_string(n) + "-card.png");
      EXPECT_EQ(sheet.nodes("//section | //canvas | //button | //input | "
                            "//p[@class='player-note'] | //script[@src!='../search.js']")
                    .size(),
                0u);
      EXPECT_EQ(sheet.text("//meta[@http-equiv='Content-Security-Policy']/@content").find("wasm"),
                std::string::npos);
    } else {
      EXPECT_EQ(read_file(out_ + "/" + card), drawn);
      expect_sheet_file(out_, static_cast<int>(n), paths[n - 1], remarks[n - 1]);
      expected_files.insert(card);
      expected_files.insert(sheet_file(static_cast<int>(n)));
    }
    expected_files.insert("designs/" + std::to_string(n) + ".html");
  }
  EXPECT_EQ(folder_listing(out_), expected_files);
  // Nothing is left beside the gallery.
  EXPECT_EQ(folder_listing(dir_).count("out"), 1u);
  for (const std::string& name : folder_listing(dir_)) {
    EXPECT_EQ(name.find("out."), std::string::npos) << name;
  }
  // The gallery is for showing: its folder is made as any new one is, not
  // private as a temporary one.
  fs::create_directory(dir_ + "/plain");
  EXPECT_EQ(fs::status(out_).permissions(), fs::status(dir_ + "/plain").permissions());

  const html_page index(read_file(out_ + "/index.html"));
  EXPECT_EQ(index.text("//header/h1"), "3 designs");
  EXPECT_EQ(index.text("//header/p[@class='failure']"), "3 files could not be read");
  const std::vector<xmlNode*> cards = index.nodes("//article[@class='design']");
  ASSERT_EQ(cards.size(), paths.size());
  const struct {
    bool picture;
    std::string message;
  } expected_cards[] = {
      {true, ""},
      {false, "open file: No such file or directory"},
      {true, "read stitch: unexpected end of file"},
      {false, "does not appear to be a design file."},  // the card names the file
      {true, ""},
      {true, ""},
  };
  for (std::size_t i = 0; i < cards.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    const std::string n = std::to_string(i + 1);
    EXPECT_EQ(index.text("h2/a", cards[i]), paths[i]);
    EXPECT_EQ(html_page::attribute(index.nodes("h2/a", cards[i])[0], "href"),
              "designs/" + n + ".html");
    const std::vector<xmlNode*> images = index.nodes(".//img", cards[i]);
    ASSERT_EQ(images.size(), expected_cards[i].picture ? 1u : 0u);
    if (expected_cards[i].picture) {
      EXPECT_EQ(html_page::attribute(images[0], "src"), "designs/" + n + "-card.png");
      EXPECT_EQ(html_page::attribute(images[0], "loading"), "lazy");
      EXPECT_EQ(html_page::attribute(images[0], "width"), "200");
      EXPECT_EQ(html_page::attribute(images[0], "height"), "200");
    }
    const std::vector<xmlNode*> failure = index.nodes("p[@class='failure']", cards[i]);
    ASSERT_EQ(failure.size(), expected_cards[i].message.empty() ? 0u : 1u);
    if (!failure.empty()) {
      EXPECT_EQ(html_page::content(failure[0]), expected_cards[i].message);
    }
  }

  // The good design: its facts on its card, its stops on its sheet.
  EXPECT_EQ(index.text("p[@class='bmp']", cards[0]), "TWO.BMP");
  EXPECT_EQ(index.text("p[@class='counts']", cards[0]),
            "18 stitches, 3 color changes, 0 strange records");
  EXPECT_EQ(index.text("p[@class='extent']", cards[0]), "extent 10,10 to 26,14");
  std::vector<std::string> threads;
  for (xmlNode* thread : index.nodes("ul[@class='threads']/li", cards[0])) {
    threads.push_back(html_page::attribute(thread, "style") + " " +
                      html_page::attribute(thread, "title"));
  }
  // Each stop: three rows of 4 across, 2 up between rows: 4*3 + 2*2 = 16.
  EXPECT_EQ(threads, (std::vector<std::string>{
                         "background:#e60000 #e60000 (color 0): 12 stitches, length 32.0",
                         "background:#0000e6 #0000e6 (color 1): 6 stitches, length 16.0"}));
  EXPECT_EQ(index.text("p[@class='counts']", cards[4]),
            "0 stitches, 0 color changes, 0 strange records");
  EXPECT_EQ(index.text("p[@class='extent']", cards[4]), "extent none");

  const html_page sheet(read_file(out_ + "/designs/1.html"));
  EXPECT_EQ(sheet.text("//h1"), paths[0]);
  // The path, unlike the BMP name, tells two designs apart when printed.
  EXPECT_EQ(sheet.text("//title"), paths[0]);
  EXPECT_EQ(stop_rows(sheet),
            (std::vector<std::string>{"1|#e60000|0|6|16.0|0|background:#e60000",
                                      "2|#0000e6|1|6|16.0|0|background:#0000e6",
                                      "3|#e60000|0|6|16.0|0|background:#e60000"}));
  EXPECT_EQ(fact_rows(sheet),
            (std::vector<std::string>{
                "ModeMAXI", "Size16 \xC3\x97 4 design units", "Extent10,10 to 26,14", "Stitches18",
                "Color changes3", "Strange records0", "Colors in the map2", "BMP nameTWO.BMP"}));
  EXPECT_EQ(sheet.text("//pre[@class='remark']"), "Two colors");
  EXPECT_EQ(sheet.text("//img/@src"), sheets_have_player ? "1-card.png" : "1.png");
  const html_page long_sheet(read_file(out_ + "/designs/6.html"));
  EXPECT_EQ(long_sheet.text("//pre[@class='remark']"), std::string(4096, 'a'));

  // The search data: a record per argument, what the card shows.
  EXPECT_EQ(search_records(out_),
            (std::vector<std::vector<std::string>>{
                {paths[0], "TWO.BMP", "Two colors", "w",
                 "18 stitches, 3 color changes, 0 strange records", "18", "2", "3", "16", "4"},
                {paths[1], "", "", "x", "open file: No such file or directory", "", "", "", "",
                 ""},
                // What was read of it.
                {paths[2], "", "", "d", "read stitch: unexpected end of file", "3", "2", "1",
                 "4", "2"},
                {paths[3], "", "", "x", "does not appear to be a design file.", "", "", "", "",
                 ""},
                {paths[4], "", "", "w", "0 stitches, 0 color changes, 0 strange records", "0",
                 "0", "0", "0", "0"},
                {paths[5], "", std::string(4096, 'a'), "w",
                 "6 stitches, 1 color change, 0 strange records", "6", "1", "1", "4", "4"}}));

  // Nothing is fetched from anywhere: the policy forbids it, no script
  // runs but the gallery's own file, and every address in the pages is one
  // of the gallery's own files.
  // A sheet with the player also runs the player's script, which makes its
  // WebAssembly module, and the design's.
  for (const std::string page : {"/index.html", "/designs/1.html", "/designs/2.html"}) {
    SCOPED_TRACE(page);
    const html_page read(read_file(out_ + page));
    const bool player = sheets_have_player && page == "/designs/1.html";
    EXPECT_EQ(read.text("//meta[@http-equiv='Content-Security-Policy']/@content"),
              std::string("default-src 'none'; img-src 'self'; style-src 'unsafe-inline'; "
                          "script-src 'self'") +
                  (player ? " 'wasm-unsafe-eval'" : "") + "; base-uri 'none'; form-action 'none'");
    std::vector<std::string> scripts;
    for (xmlNode* script : read.nodes("//script/@src")) scripts.push_back(html_page::content(script));
    const std::vector<std::string> index_scripts{"search.js"}, sheet_scripts{"../search.js"},
        player_scripts{"1-design.js", "../player.js", "../search.js"};
    EXPECT_EQ(scripts, page == "/index.html" ? index_scripts
                       : player              ? player_scripts
                                             : sheet_scripts);
    static const std::regex gallery_address(
        R"((\.\./)?(index\.html|search\.js|player\.js)|(designs/)?[0-9]+(\.html|\.png|-card\.png|-design\.js))");
    for (xmlNode* address : read.nodes("//@src | //@href")) {
      const std::string value = html_page::content(address);
      EXPECT_TRUE(std::regex_match(value, gallery_address)) << value;
    }
  }

  // The links between the sheets, and what a failed file's sheet shows.
  const struct {
    int number;
    std::vector<std::string> links;
    bool picture;
    std::string message;
    std::size_t stops;  // each design's own, none of the last one's
  } sheets[] = {
      {1, {"../index.html", "2.html"}, true, "", 3},
      {2, {"../index.html", "1.html", "3.html"}, false, "open file: No such file or directory", 0},
      {3, {"../index.html", "2.html", "4.html"}, true, "read stitch: unexpected end of file", 1},
      {5, {"../index.html", "4.html", "6.html"}, true, "", 0},
      {6, {"../index.html", "5.html"}, true, "", 1},
  };
  for (const auto& expected : sheets) {
    SCOPED_TRACE(expected.number);
    const html_page page(read_file(out_ + "/designs/" + std::to_string(expected.number) + ".html"));
    std::vector<std::string> links;
    for (xmlNode* link : page.nodes("//nav/a")) links.push_back(html_page::attribute(link, "href"));
    EXPECT_EQ(links, expected.links);
    EXPECT_EQ(page.nodes("//img").size(), expected.picture ? 1u : 0u);
    EXPECT_EQ(stop_rows(page).size(), expected.stops);
    const std::vector<xmlNode*> failure = page.nodes("//p[@class='failure']");
    ASSERT_EQ(failure.size(), expected.message.empty() ? 0u : 1u);
    if (!failure.empty()) {
      EXPECT_EQ(html_page::content(failure[0]), expected.message);
    }
  }
  // A damaged design's sheet shows what was read before the failure; a
  // file that is no design has nothing to show.
  const html_page cut_sheet(read_file(out_ + "/designs/3.html"));
  EXPECT_EQ(cut_sheet.text("(//h2)[1]"), "Read before the failure");
  EXPECT_EQ(fact_rows(cut_sheet),
            (std::vector<std::string>{"ModeMAXI", "Size4 \xC3\x97 2 design units",
                                      "Extent10,10 to 14,12", "Stitches3", "Color changes1",
                                      "Strange records0", "Colors in the map2"}));
  EXPECT_EQ(stop_rows(cut_sheet),
            (std::vector<std::string>{"1|#e60000|0|3|6.0|0|background:#e60000"}));
  for (const std::string page : {"/designs/2.html", "/designs/4.html"}) {
    EXPECT_EQ(html_page(read_file(out_ + page)).nodes("//table | //h2").size(), 0u) << page;
  }
  // The card of the damaged design: its picture and its message, no counts.
  EXPECT_EQ(index.nodes("p[@class='counts'] | p[@class='bmp']", cards[2]).size(), 0u);
}

// The sheet's player draws the design from the part of its file up to the
// end of the BMP name, which the sheet carries where it is at most 2 MiB;
// a larger one, of very many records of no known kind, leaves the sheet
// with the card's picture and a note, and no script but the search's.
TEST_F(Gallery, TheSheetCarriesWhatItsPlayerDrawsFrom) {
  if (!sheets_have_player) GTEST_SKIP() << "the tools are built without the stitch player";
  // 4 + 4 * 4 + 2 + 9 * records + 13 bytes before the remark: 2 MiB for
  // 233013 records.
  const auto of_records = [](std::size_t records) {
    test_design design;
    design.header(1, 4);
    for (int i = 0; i < 4; ++i) design.color(200, 40, static_cast<std::uint8_t>(60 * i));
    constexpr std::uint16_t stitches = 1000;
    design.stitch_count(stitches);
    for (std::size_t i = stitches; i < records; ++i) {
      design.record({.x_fraction = 0, .x_whole = 1, .x_top = 0, .y_fraction = 0, .y_whole = 1,
                     .y_top = 0, .kind = 1});
    }
    for (std::uint16_t i = 0; i < stitches; ++i) {
      design.stitch(static_cast<std::uint16_t>(10 + i % 40), 0, static_cast<std::uint16_t>(10 + i / 40), 0);
    }
    return design.bmp_name("BIG.BMP").raw("tail").str();
  };
  const std::string largest = of_records(233013), too_large = of_records(233014);
  ASSERT_EQ(largest.size() - 4, std::size_t{2} << 20);
  const test_design whole = design_of_stops({0xe60000}, {0}, "A.BMP", "");
  const std::string in_bmp_name = whole.str().substr(0, whole.str().size() - 8);
  const std::vector<std::string> paths = {write("largest.pcd", largest),
                                          write("too-large.pcd", too_large),
                                          write("in-bmp-name.pcd", in_bmp_name)};
  ASSERT_EQ(make_gallery(paths).status, 1);
  const std::map<std::string, std::string> first = folder_contents(out_);

  expect_sheet_file(out_, 1, paths[0], 4);
  // What was read of a damaged design: all of it.
  expect_sheet_file(out_, 3, paths[2], 0);
  EXPECT_FALSE(fs::exists(out_ + "/" + sheet_file(2)));
  const html_page carried(read_file(out_ + "/designs/1.html"));
  EXPECT_EQ(carried.nodes("//section[@id='player']").size(), 1u);
  const html_page not_carried(read_file(out_ + "/designs/2.html"));
  EXPECT_EQ(not_carried.text("//p[@class='player-note']"),
            "The stitch player is not offered for this design: its records take more than "
            "2 MiB.");
  EXPECT_EQ(not_carried.text("//img/@src"), "2-card.png");
  EXPECT_EQ(not_carried.nodes("//section[@id='player'] | //canvas").size(), 0u);
  EXPECT_EQ(not_carried.text("//script/@src"), "../search.js");
  EXPECT_EQ(not_carried.text("//meta[@http-equiv='Content-Security-Policy']/@content"),
            "default-src 'none'; img-src 'self'; style-src 'unsafe-inline'; script-src 'self'; "
            "base-uri 'none'; form-action 'none'");

  // Run again over it, the sheets' files are taken over, the design too
  // large to carry as it was.
  ASSERT_EQ(make_gallery(paths).status, 1);
  EXPECT_TRUE(folder_contents(out_) == first);
}

TEST_F(Gallery, TheSequenceHasAStopPerRunOfThread) {
  const struct {
    const char* name;
    test_design design;
    std::vector<std::string> rows;
    // The card's swatches: a thread per color, its title.
    std::vector<std::string> threads;
  } cases[] = {
      {"one stitch",
       test_design().header(1, 1).color(1, 2, 3).stitch_count(1).stitch(3, 0, 3, 0).bmp_name(""),
       {"1|#010203|0|1|0.0|0|background:#010203"},
       {"#010203 (color 0): 1 stitch, length 0.0"}},
      {"no color change: one stop in entry 0",
       test_design()
           .header(1, 1)
           .color(1, 2, 3)
           .stitch_count(2)
           .stitch(1, 0, 1, 0)
           .stitch(4, 0, 5, 0)
           .bmp_name(""),
       {"1|#010203|0|2|5.0|0|background:#010203"},
       {"#010203 (color 0): 2 stitches, length 5.0"}},
      {"consecutive color changes and a last one make no stop",
       test_design()
           .header(1, 2)
           .color(1, 2, 3)
           .color(4, 5, 6)
           .stitch_count(2)
           .color_change(1)
           .color_change(0)
           .stitch(1, 0, 1, 0)
           .color_change(1)
           .color_change(0)
           .stitch(2, 0, 1, 0)
           .color_change(1)
           .bmp_name(""),
       {"1|#010203|0|1|0.0|0|background:#010203",
        "2|#010203 (same thread as stop 1)|0|1|0.0|0|background:#010203"},
       {"#010203 (color 0): 2 stitches, length 0.0"}},
      {"a color number with no entry in the map",
       test_design()
           .header(1, 1)
           .color(1, 2, 3)
           .stitch_count(3)
           .color_change(7)
           .stitch(1, 0, 1, 0)
           .stitch(1, 128, 1, 0)
           .stitch(1, 128, 1, 64)
           .bmp_name(""),
       {"1|not in the map|7|3|0.8|0|background:#808080"},
       {"#808080 (color 7): 3 stitches, length 0.8"}},
      // The picture draws a segment to a stitch of kind 2 apart, as a
      // jump: no thread. A run's first stitch ends no segment, whatever its
      // kind.
      {"jumps measured apart from the thread",
       test_design()
           .header(1, 1)
           .color(1, 2, 3)
           .stitch_count(5)
           .stitch(1, 0, 1, 0, 2)
           .stitch(4, 0, 5, 0, 2)
           .stitch(4, 0, 7, 0)
           .color_change(0)
           .stitch(10, 0, 10, 0, 2)
           .stitch(10, 0, 13, 0)
           .bmp_name(""),
       {"1|#010203|0|3|2.0|1 (5.0)|background:#010203",
        "2|#010203 (same thread as stop 1)|0|2|3.0|0|background:#010203"},
       {"#010203 (color 0): 5 stitches, length 5.0"}},
      // A jump is a move without thread, however many records of kind 2
      // it is stored in, and ends at the stop's end.
      {"a jump in several records",
       test_design()
           .header(1, 2)
           .color(1, 2, 3)
           .color(4, 5, 6)
           .stitch_count(7)
           .stitch(1, 0, 1, 0)
           .stitch(2, 0, 1, 0, 2)
           .stitch(4, 0, 1, 0, 2)
           .stitch(4, 0, 4, 0, 2)
           .color_change(1)
           .stitch(4, 0, 5, 0, 2)
           .stitch(4, 0, 7, 0, 2)
           .stitch(4, 0, 8, 0)
           .bmp_name(""),
       {"1|#010203|0|4|0.0|1 (6.0)|background:#010203",
        "2|#040506|1|3|1.0|1 (2.0)|background:#040506"},
       {"#010203 (color 0): 4 stitches, length 0.0", "#040506 (color 1): 3 stitches, length 1.0"}},
      // A stop needs no change of thread after a stop of the same color
      // number, or of another entry of the same color; a number with no
      // entry in the map is the same thread only as itself.
      {"stops of the same thread as the stop before",
       test_design()
           .header(1, 3)
           .color(1, 2, 3)
           .color(1, 2, 3)
           .color(4, 5, 6)
           .stitch_count(6)
           .stitch(1, 0, 1, 0)
           .color_change(1)
           .stitch(2, 0, 1, 0)
           .color_change(2)
           .stitch(3, 0, 1, 0)
           .color_change(7)
           .stitch(4, 0, 1, 0)
           .color_change(7)
           .stitch(5, 0, 1, 0)
           .color_change(8)
           .stitch(6, 0, 1, 0)
           .bmp_name(""),
       {"1|#010203|0|1|0.0|0|background:#010203",
        "2|#010203 (same thread as stop 1)|1|1|0.0|0|background:#010203",
        "3|#040506|2|1|0.0|0|background:#040506", "4|not in the map|7|1|0.0|0|background:#808080",
        "5|not in the map (same thread as stop 4)|7|1|0.0|0|background:#808080",
        "6|not in the map|8|1|0.0|0|background:#808080"},
       {"#010203 (color 0): 1 stitch, length 0.0", "#010203 (color 1): 1 stitch, length 0.0",
        "#040506 (color 2): 1 stitch, length 0.0", "#808080 (color 7): 2 stitches, length 0.0",
        "#808080 (color 8): 1 stitch, length 0.0"}},
      // Entries of the map one step of blue apart are two threads, and so
      // are a black entry and a number with no entry.
      {"stops of other threads than the stop before",
       test_design()
           .header(1, 3)
           .color(1, 2, 3)
           .color(1, 2, 4)
           .color(0, 0, 0)
           .stitch_count(4)
           .stitch(1, 0, 1, 0)
           .color_change(1)
           .stitch(2, 0, 1, 0)
           .color_change(2)
           .stitch(3, 0, 1, 0)
           .color_change(7)
           .stitch(4, 0, 1, 0)
           .bmp_name(""),
       {"1|#010203|0|1|0.0|0|background:#010203", "2|#010204|1|1|0.0|0|background:#010204",
        "3|#000000|2|1|0.0|0|background:#000000", "4|not in the map|7|1|0.0|0|background:#808080"},
       {"#010203 (color 0): 1 stitch, length 0.0", "#010204 (color 1): 1 stitch, length 0.0",
        "#000000 (color 2): 1 stitch, length 0.0", "#808080 (color 7): 1 stitch, length 0.0"}},
      {"no stitches",
       test_design().header(1, 1).color(1, 2, 3).stitch_count(0).bmp_name(""),
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const tool_run made = make_gallery({write("design.pcd", c.design.str())});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(stop_rows(html_page(read_file(out_ + "/designs/1.html"))), c.rows);
    const html_page index(read_file(out_ + "/index.html"));
    std::vector<std::string> threads;
    for (xmlNode* thread : index.nodes("//ul[@class='threads']/li")) {
      threads.push_back(html_page::attribute(thread, "title"));
    }
    EXPECT_EQ(threads, c.threads);
  }
}

// Stops in colors 0, 1 and 2 by turns: `count` of them.
std::vector<std::uint8_t> stops_by_turns(std::size_t count) {
  std::vector<std::uint8_t> stops(count);
  for (std::size_t k = 0; k < count; ++k) stops[k] = static_cast<std::uint8_t>(k % 3);
  return stops;
}

// What a sheet's style gives each column of its table in groups, and what
// its texts need: each column as wide as its longest text, its heading's
// too, a character taken as a digit's 0.64 em, with 1.2 em of padding and,
// for the color, its swatch's 1.4 em more.
std::pair<std::vector<std::string>, std::vector<std::string>> grouped_column_widths(
    const std::string& sheet_text) {
  const html_page sheet(sheet_text);
  std::vector<std::size_t> chars;
  for (xmlNode* heading : sheet.nodes("//table[@class='stops grouped']/thead/tr/th")) {
    chars.push_back(html_page::content(heading).size());
  }
  for (const std::string& row : stop_rows(sheet)) {
    std::size_t start = 0;
    for (std::size_t column = 0; column < chars.size(); ++column) {
      const std::size_t end = row.find('|', start);
      chars[column] = std::max(chars[column], end - start);
      start = end + 1;
    }
  }
  std::vector<std::string> needed;
  for (std::size_t column = 0; column < chars.size(); ++column) {
    char width[32];
    (void)std::snprintf(width, sizeof width, "%.2fem",
                        static_cast<double>(chars[column]) * 0.64 + (column == 1 ? 2.6 : 1.2));
    needed.emplace_back(width);
  }
  std::vector<std::string> given;
  static const std::regex rule(
      R"(\.stops\.grouped :is\(th,td\):nth-child\(\d\)\{width:([0-9.]+em)\})");
  const std::string style = sheet.text("//style");
  for (auto found = std::sregex_iterator(style.begin(), style.end(), rule);
       found != std::sregex_iterator(); ++found) {
    given.push_back((*found)[1]);
  }
  return {given, needed};
}

// Stops in colors 0 and 1 by turns, `count` of them, the first with 1000
// jumps of about 1000 units, each between stitches.
test_design design_with_jumps(std::size_t count) {
  test_design design;
  design.header(1, 2).color(230, 0, 0).color(0, 160, 0);
  design.stitch_count(static_cast<std::uint16_t>(1 + 2000 + (count - 1) * 2));
  design.color_change(0).stitch(10, 0, 10, 0);
  for (int jump = 0; jump < 1000; ++jump) {
    const std::uint16_t x = jump % 2 == 0 ? 1010 : 10;
    design.stitch(x, 0, 10, 0, 2).stitch(static_cast<std::uint16_t>(x + 1), 0, 10, 0);
  }
  for (std::size_t k = 1; k < count; ++k) {
    design.color_change(static_cast<std::uint8_t>(k % 2)).stitch(20, 0, 20, 0).stitch(22, 0, 20, 0);
  }
  design.bmp_name("");
  return design;
}

TEST_F(Gallery, ASequenceOfMoreThan1000StopsIsInGroupsOf500Rows) {
  const std::vector<std::uint32_t> colors = {0xe60000, 0x00a000};
  const std::string whole =
      write("whole.pcd", design_of_stops(colors, stops_by_turns(1000), "", "", 2).str());
  const std::string longer =
      write("longer.pcd", design_of_stops(colors, stops_by_turns(1201), "", "", 2).str());
  ASSERT_EQ(make_gallery({whole, longer}).status, 0);
  const std::string whole_text = read_file(out_ + "/designs/1.html");
  const std::string longer_text = read_file(out_ + "/designs/2.html");
  const html_page whole_sheet(whole_text), longer_sheet(longer_text);
  // The same rows, of the same stops, and the longer one's last.
  std::vector<std::string> rows = stop_rows(whole_sheet);
  ASSERT_EQ(rows.size(), 1000u);
  EXPECT_EQ(rows[0], "1|#e60000|0|4|6.0|0|background:#e60000");
  EXPECT_EQ(rows[2], "3|not in the map|2|4|6.0|0|background:#808080");
  std::vector<std::string> longer_rows = stop_rows(longer_sheet);
  ASSERT_EQ(longer_rows.size(), 1201u);
  EXPECT_EQ(std::vector<std::string>(longer_rows.begin(), longer_rows.begin() + 1000), rows);
  EXPECT_EQ(longer_rows.back(), "1201|#e60000|0|4|6.0|0|background:#e60000");
  // One table either way, its rows in one group or in groups of 500 with
  // the style that lays them out.
  EXPECT_EQ(whole_sheet.nodes("//table[@class='stops']/tbody").size(), 1u);
  EXPECT_EQ(whole_text.find("grouped"), std::string::npos);
  const std::vector<xmlNode*> groups = longer_sheet.nodes("//table[@class='stops grouped']/tbody");
  ASSERT_EQ(groups.size(), 3u);
  std::vector<std::size_t> sizes;
  sizes.reserve(groups.size());
  for (xmlNode* group : groups) sizes.push_back(longer_sheet.nodes("tr", group).size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{500, 500, 201}));
  EXPECT_EQ(html_page::attribute(groups[2], "style"), "contain-intrinsic-block-size:auto 355.77em");
  // Its size and each row's place, for screen readers, which see only
  // the groups laid out.
  EXPECT_EQ(longer_sheet.text("//table/@aria-rowcount"), "1202");
  const std::vector<xmlNode*> table_rows =
      longer_sheet.nodes("//table[@class='stops grouped']//tr");
  ASSERT_EQ(table_rows.size(), 1202u);
  for (std::size_t row = 0; row < table_rows.size(); row += 300) {
    EXPECT_EQ(html_page::attribute(table_rows[row], "aria-rowindex"), std::to_string(row + 1));
  }
  EXPECT_EQ(html_page::attribute(table_rows.back(), "aria-rowindex"), "1202");
  EXPECT_NE(longer_sheet.text("//style").find(".stops.grouped>tbody{content-visibility:auto;"),
            std::string::npos);

  // The groups' columns are as wide as their longest texts: a color not in
  // the map widens its column, and so do many long jumps.
  const std::string jumps = write("jumps.pcd", design_with_jumps(1001).str());
  const tool_run made = make_gallery({jumps, longer});
  ASSERT_EQ(made.status, 0) << made.err;
  for (const std::string sheet : {"1", "2"}) {
    SCOPED_TRACE("sheet " + sheet);
    const auto [given, needed] =
        grouped_column_widths(read_file(out_ + "/designs/" + sheet + ".html"));
    EXPECT_EQ(given.size(), 6u);
    EXPECT_EQ(given, needed);
  }
}

TEST_F(Gallery, TheIndexIsSplitIntoPagesOfCards) {
  const std::string one = write("one.pcd", design_of_stops({0xff0000}, {0}, "", "").str());
  // 1201 designs: six full pages and one card on the seventh.
  std::vector<std::string> paths(1201, one);
  paths[0] = dir_ + "/missing.pcd";
  ASSERT_EQ(make_gallery(paths).status, 1);
  std::set<std::string> pages;
  for (const std::string& name : folder_listing(out_)) {
    if (name.ends_with(".html") && !name.starts_with("designs/")) pages.insert(name);
  }
  EXPECT_EQ(pages, (std::set<std::string>{"index.html", "page-2.html", "page-3.html", "page-4.html",
                                          "page-5.html", "page-6.html", "page-7.html"}));
  EXPECT_EQ(read_file(out_ + "/.stichel-gallery"),
            "This folder is a gallery made by stichel-gallery. The next run over it\n"
            "replaces it whole.\ndesigns: 1201\n");
  EXPECT_EQ(search_records(out_).size(), 1201u);

  const struct {
    std::string page;
    std::uint32_t first, last;       // the designs of its cards
    std::vector<std::string> links;  // each link's text and address
    std::string text;                // the whole text, with "…" for the pages left out
  } cases[] = {
      {"index.html",
       1,
       200,
       {"1 (none)", "2 page-2.html", "3 page-3.html", "7 page-7.html", "Next page-2.html",
        "1 to 200 of 1201 (none)"},
       " 1 2 3 \xE2\x80\xA6 7 Next 1 to 200 of 1201"},
      {"page-4.html",
       601,
       800,
       {"Previous page-3.html", "1 index.html", "2 page-2.html", "3 page-3.html", "4 (none)",
        "5 page-5.html", "6 page-6.html", "7 page-7.html", "Next page-5.html",
        "601 to 800 of 1201 (none)"},
       "Previous 1 2 3 4 5 6 7 Next 601 to 800 of 1201"},
      {"page-7.html",
       1201,
       1201,
       {"Previous page-6.html", "1 index.html", "5 page-5.html", "6 page-6.html", "7 (none)",
        "1201 to 1201 of 1201 (none)"},
       "Previous 1 \xE2\x80\xA6 5 6 7 1201 to 1201 of 1201"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const html_page page(read_file(out_ + "/" + c.page));
    EXPECT_EQ(page.text("//h1"), "1200 designs");
    EXPECT_EQ(page.text("//header/p[@class='failure']"), "1 file could not be read");
    std::vector<std::string> links;
    for (xmlNode* card : page.nodes("//main/article/h2/a")) {
      links.push_back(html_page::attribute(card, "href"));
    }
    ASSERT_EQ(links.size(), c.last - c.first + 1);
    EXPECT_EQ(links.front(), "designs/" + std::to_string(c.first) + ".html");
    EXPECT_EQ(links.back(), "designs/" + std::to_string(c.last) + ".html");
    // The same links above the cards and below them.
    const std::vector<xmlNode*> navs = page.nodes("//nav[@class='pages' and not(@id)]");
    ASSERT_EQ(navs.size(), 2u);
    for (xmlNode* nav : navs) {
      std::vector<std::string> items;
      for (xmlNode* item : page.nodes("*", nav)) {
        items.push_back(html_page::content(item) + " " + html_page::attribute(item, "href"));
      }
      EXPECT_EQ(items, c.links);
      EXPECT_EQ(html_page::content(nav), c.text);
    }
  }
  // A sheet leads back to the page of its card.
  for (const auto& [number, back] :
       std::vector<std::pair<int, std::string>>{{1, "../index.html"},
                                                {200, "../index.html"},
                                                {201, "../page-2.html"},
                                                {1201, "../page-7.html"}}) {
    const html_page sheet(read_file(out_ + "/designs/" + std::to_string(number) + ".html"));
    EXPECT_EQ(sheet.text("//nav/a[@id='back']/@href"), back) << number;
  }

  // A gallery of one page has no links to pages.
  paths.resize(200);
  ASSERT_EQ(make_gallery(paths).status, 1);
  EXPECT_FALSE(fs::exists(out_ + "/page-2.html"));
  const html_page single(read_file(out_ + "/index.html"));
  EXPECT_EQ(single.nodes("//main/article").size(), 200u);
  EXPECT_EQ(single.nodes("//nav[@class='pages' and not(@id)]").size(), 0u);
}

TEST_F(Gallery, CountsAreSingularForOne) {
  const std::string good = write("good.pcd", design_of_stops({0xff0000}, {0}, "", "").str());
  const std::string missing = dir_ + "/missing.pcd";
  const std::string empty = dir_ + "/empty";
  fs::create_directory(empty);
  const struct {
    std::vector<std::string> paths;
    std::string heading, failures;  // failures: none when empty
  } cases[] = {
      {{good}, "1 design", ""},
      {{good, missing}, "1 design", "1 file could not be read"},
      {{good, good, missing, missing}, "2 designs", "2 files could not be read"},
      {{missing}, "0 designs", "1 file could not be read"},
      // A folder without designs has its index all the same.
      {{empty}, "0 designs", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heading + " " + c.failures);
    ASSERT_EQ(make_gallery(c.paths).status, c.failures.empty() ? 0 : 1);
    const html_page index(read_file(out_ + "/index.html"));
    EXPECT_EQ(index.text("//header/h1"), c.heading);
    const std::vector<xmlNode*> failures = index.nodes("//header/p[@class='failure']");
    ASSERT_EQ(failures.size(), c.failures.empty() ? 0u : 1u);
    if (!failures.empty()) {
      EXPECT_EQ(html_page::content(failures[0]), c.failures);
    }
  }
}

TEST_F(Gallery, TheCardAndTheSheetShowWhatTheDesignHolds) {
  const std::string rose = STICHEL_SOURCE_DIR "/examples/rose.pcd";
  // One of each count; three colors in the map of which one is used; a
  // remark whose text ends at a NUL; one that ends in half a character.
  const test_design single = test_design()
                                 .header(1, 3)
                                 .color(1, 2, 3)
                                 .color(4, 5, 6)
                                 .color(7, 8, 9)
                                 .stitch_count(1)
                                 .color_change(0)
                                 .record({.x_fraction = 0,
                                          .x_whole = 0,
                                          .x_top = 0,
                                          .y_fraction = 0,
                                          .y_whole = 0,
                                          .y_top = 0,
                                          .kind = 5})
                                 .stitch(3, 0, 3, 0)
                                 .bmp_name("")
                                 .raw(std::string("\0hidden", 7));
  const struct {
    std::string name, path;
    std::string counts, remark;  // remark: none when empty
    std::vector<std::string> facts;
  } cases[] = {
      {"rose",
       rose,
       "6 stitches, 3 color changes, 3 strange records",
       "A rose in three colors.\nSample design of the Stichel sources.",
       {"ModeMAXI", "Size89.625 \xC3\x97 182.582 design units",
        "Extent10.5,17.75 to 100.125,200.332", "Stitches6", "Color changes3", "Strange records3",
        "Colors in the map3", "BMP nameROSE.BMP"}},
      {"one of each",
       write("single.pcd", single.str()),
       "1 stitch, 1 color change, 1 strange record",
       "",
       {"ModeMAXI", "Size0 \xC3\x97 0 design units", "Extent3,3 to 3,3", "Stitches1",
        "Color changes1", "Strange records1", "Colors in the map3", "BMP name"}},
      {"half a character",
       write("half.pcd", design_of_stops({0x112233}, {0}, "", "caf\xC3").str()),
       "6 stitches, 1 color change, 0 strange records",
       "caf\xEF\xBF\xBD",
       {"ModeMAXI", "Size4 \xC3\x97 4 design units", "Extent10,10 to 14,14", "Stitches6",
        "Color changes1", "Strange records0", "Colors in the map1", "BMP name"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(make_gallery({c.path}).status, 0);
    const std::string index_text = read_file(out_ + "/index.html");
    const std::string sheet_text = read_file(out_ + "/designs/1.html");
    const html_page index(index_text), sheet(sheet_text);
    EXPECT_EQ(index.text("//article/p[@class='counts']"), c.counts);
    // A BMP name's paragraph only where there is a name.
    EXPECT_EQ(index.nodes("//article/p[@class='bmp']").size(), c.name == "rose" ? 1u : 0u);
    EXPECT_EQ(fact_rows(sheet), c.facts);
    const std::vector<xmlNode*> remark = sheet.nodes("//pre[@class='remark']");
    ASSERT_EQ(remark.size(), c.remark.empty() ? 0u : 1u);
    if (!remark.empty()) {
      EXPECT_EQ(html_page::content(remark[0]), c.remark);
    }
    const std::vector<std::vector<std::string>> records = search_records(out_);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][2], c.remark);
    EXPECT_EQ(records[0][4], c.counts);
    // What follows a NUL in the remark is shown nowhere.
    for (const std::string& text : {index_text, sheet_text, read_file(out_ + "/search-data.js")}) {
      EXPECT_EQ(text.find("hidden\x1f"), std::string::npos);
      EXPECT_EQ(text.find(">hidden"), std::string::npos);
    }
  }

  // The same design twice: the second sheet's sequence is its own, not
  // added to the first's.
  ASSERT_EQ(make_gallery({rose, rose}).status, 0);
  const std::vector<std::string> first = stop_rows(html_page(read_file(out_ + "/designs/1.html")));
  EXPECT_EQ(first.size(), 3u);
  EXPECT_EQ(stop_rows(html_page(read_file(out_ + "/designs/2.html"))), first);
}

TEST_F(Gallery, TheSheetSaysWhenItShowsOnlyTheRemarksStart) {
  const std::string kept(4096, 'a');
  const struct {
    std::string remark, shown;
    bool cut;
  } cases[] = {
      {kept, kept, false},
      {kept + "b", kept, true},
      {"short" + std::string(1, '\0') + std::string(5000, 'x'), "short", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remark.size());
    const std::string path = write("r.pcd", design_of_stops({0x112233}, {0}, "", c.remark).str());
    ASSERT_EQ(make_gallery({path}).status, 0);
    const html_page sheet(read_file(out_ + "/designs/1.html"));
    EXPECT_EQ(sheet.text("//pre[@class='remark']"), c.shown);
    EXPECT_EQ(sheet.nodes("//p[contains(., 'The first 4096 bytes of the remark.')]").size(),
              c.cut ? 1u : 0u);
  }
}

TEST_F(Gallery, TextFromFilesIsNeverMarkup) {
  // Quotes and ampersands in the BMP name; in the remark a script, a
  // control character and a byte that is not UTF-8.
  const std::string bmp_name = "<i>\"&'</i>";
  const std::string remark = "<script>alert(2)</script>\x01 caf\xC3\xA9 \xFF end";
  const std::string clean_remark =
      "<script>alert(2)</script>\xEF\xBF\xBD caf\xC3\xA9 \xEF\xBF\xBD end";
  // A name is shown as it is, but a separator of the search data's
  // records (U+001F) and U+FFFF, which is no character, become U+FFFD.
  const struct {
    std::string name, shown;
  } names[] = {{"<b>x<b>.pcd", "<b>x<b>.pcd"},
               {"a\"b&c.pcd", "a\"b&c.pcd"},
               {"<img src=x onerror=alert(1)>.pcd", "<img src=x onerror=alert(1)>.pcd"},
               {"a\x1f" "b\xEF\xBF\xBF" "c.pcd", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c.pcd"}};
  for (const auto& [name, shown_name] : names) {
    SCOPED_TRACE(name);
    const std::string path = write(name, design_of_stops({0x112233}, {0}, bmp_name, remark).str());
    const std::string shown = dir_ + "/" + shown_name;
    const tool_run made = make_gallery({path});
    ASSERT_EQ(made.status, 0) << made.err;

    const std::string index_text = read_file(out_ + "/index.html");
    EXPECT_EQ(index_text.find("<b>"), std::string::npos);
    EXPECT_EQ(index_text.find("<i>"), std::string::npos);
    EXPECT_EQ(index_text.find("<img src=x"), std::string::npos);
    EXPECT_EQ(index_text.find("<script>alert"), std::string::npos);
    const html_page index(index_text);
    EXPECT_EQ(index.nodes("//b | //i | //img[@onerror] | //img[@src='x']").size(), 0u);
    EXPECT_EQ(index.text("//script/@src"), "search.js");  // the only script
    EXPECT_EQ(index.text("//article/h2/a"), shown);
    EXPECT_EQ(index.text("//article/p[@class='bmp']"), bmp_name);
    EXPECT_EQ(
        search_records(out_),
        (std::vector<std::vector<std::string>>{
            {shown, bmp_name, clean_remark, "w", "6 stitches, 1 color change, 0 strange records",
             "6", "1", "1", "4", "4"}}));

    const std::string sheet_text = read_file(out_ + "/designs/1.html");
    const html_page sheet(sheet_text);
    EXPECT_EQ(sheet.nodes("//b | //i | //img[@onerror]").size(), 0u);
    EXPECT_EQ(sheet.nodes("//script[@src='../search.js']").size(), 1u);
    EXPECT_EQ(sheet.text("//h1"), shown);
    EXPECT_EQ(sheet.text("//title"), shown);
    EXPECT_EQ(sheet.text("//pre[@class='remark']"), clean_remark);
    // The path heads every printed page from the style, where every sign
    // in it is escaped: nothing can end the string or the style.
    const std::string style = sheet.text("//style");
    const std::size_t header = style.find("@page{@top-left{content:\"");
    ASSERT_NE(header, std::string::npos);
    const std::size_t string_end = style.find('"', header + 26);
    const std::string css_string = style.substr(header + 26, string_end - header - 26);
    EXPECT_EQ(css_string.find_first_of("<>&'\" \n"), std::string::npos) << css_string;
    EXPECT_TRUE(style.substr(string_end).starts_with("\";font:")) << style.substr(string_end);
  }
}

TEST_F(Gallery, ReplacesOnlyAnEmptyFolderOrAGalleryOfItsOwn) {
  const std::string one = write("one.pcd", design_of_stops({0xff0000}, {0}, "", "").str());
  const std::string two = write("two.pcd", design_of_stops({0x00ff00}, {0}, "", "").str());
  std::set<std::string> gallery_of_one = shared_files();
  gallery_of_one.insert({sheet_file(1), "designs/1-card.png", "designs/1.html"});
  const struct {
    const char* name;
    void (*set_up)(const std::string& out, const std::string& design);
    int status;
    std::string message;  // after the folder's path
    std::set<std::string> after;
  } cases[] = {
      {"no folder yet", [](const std::string&, const std::string&) {}, 0, "", gallery_of_one},
      {"an empty folder",
       [](const std::string& out, const std::string&) { fs::create_directory(out); }, 0, "",
       gallery_of_one},
      {"a gallery made before, of more designs",
       [](const std::string& out, const std::string& design) {
         const std::string command = "'" + gallery_tool + "' -o '" + out + "' '" + design + "' '" +
                                     design + "' '" + design + "'";
         ASSERT_EQ(std::system(command.c_str()), 0);
       },
       0, "", gallery_of_one},
      {"a folder of other files",
       [](const std::string& out, const std::string&) {
         fs::create_directories(out + "/photos");
         std::ofstream(out + "/notes.txt") << "mine";
       },
       1,
       ": neither empty nor a gallery; nothing was written\n",
       {"notes.txt", "photos"}},
      {"a folder that only looks like a gallery",
       [](const std::string& out, const std::string&) {
         fs::create_directories(out + "/designs");
         std::ofstream(out + "/index.html") << "mine";
       },
       1,
       ": neither empty nor a gallery; nothing was written\n",
       {"designs", "index.html"}},
      {"a file",
       [](const std::string& out, const std::string&) { std::ofstream(out) << "mine"; },
       1,
       ": not a folder; nothing was written\n",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out_);
    c.set_up(out_, two);
    const tool_run made = make_gallery({one});
    EXPECT_EQ(made.status, c.status);
    EXPECT_EQ(made.err, c.message.empty() ? "" : out_ + c.message);
    EXPECT_EQ(folder_listing(out_), c.after);
    if (c.status == 0) {
      expect_sheet_file(out_, 1, one, 0);
    } else if (fs::is_regular_file(out_)) {
      EXPECT_EQ(read_file(out_), "mine");
    }
    EXPECT_EQ(folder_listing(dir_).size(), 2 + folder_listing(out_).size() + 1) << "leftovers";
  }

  // A gallery made before, with something of the user's put into it: the
  // run is refused, as the old gallery would be removed with it.
  // Only what the old gallery's marker says it holds is its own: the
  // pages and pictures of its designs (one here), its index and its search
  // data, each a file. A name of a page that it does not have, or a folder
  // or file where it has the other, or a link (@) where it has a file, is
  // the user's.
  for (const std::string added :
       {"notes.txt", "designs/photos/", "designs/cover.png", "designs/01.png", "designs/2.png.orig",
        "designs/3.htm", "designs/2.png", "designs/2-card.png", "designs/1-CARD.png",
        "designs/2.svg", "designs/7.html", "page-2.html", "page-1.html", "designs/1.png/",
        "designs/2-design.js", "designs/1-design.js/", "player.js/", "designs", "search.js/",
        "search-data.js/", "index.html/", "designs/1-card.png@", "index.html@"}) {
    SCOPED_TRACE(added);
    fs::remove_all(out_);
    ASSERT_EQ(make_gallery({two}).status, 0);
    const bool folder = added.ends_with("/"), link = added.ends_with("@");
    const std::string path =
        out_ + "/" + (folder || link ? added.substr(0, added.size() - 1) : added);
    fs::remove_all(path);
    if (link) {
      std::ofstream(dir_ + "/mine.txt") << "mine";
      fs::create_symlink(dir_ + "/mine.txt", path);
    } else if (folder) {
      fs::create_directory(path);
      std::ofstream(path + "/mine.txt") << "mine";
    } else {
      std::ofstream(path) << "mine";
    }
    const std::set<std::string> before = folder_listing(out_);
    const tool_run made = make_gallery({one});
    EXPECT_EQ(made.status, 1);
    EXPECT_EQ(made.err, out_ + ": a gallery that holds other files too; nothing was written\n");
    EXPECT_EQ(folder_listing(out_), before);
    fs::remove(dir_ + "/mine.txt");
  }

  // A gallery made before its index had pages has a marker of the text
  // alone: its designs are as many as its sheets.
  const std::string old_marker =
      "This folder is a gallery made by stichel-gallery. The next run over it\n"
      "replaces it whole.\n";
  for (const auto& [added, replaced] : std::vector<std::pair<std::string, bool>>{
           {"", true}, {"designs/3.svg", false}, {"search.js", false}, {"search-data.js", false}}) {
    SCOPED_TRACE("older gallery, " + added);
    fs::remove_all(out_);
    ASSERT_EQ(make_gallery({two, two}).status, 0);
    std::ofstream(out_ + "/.stichel-gallery", std::ios::trunc) << old_marker;
    fs::remove(out_ + "/search.js");
    fs::remove(out_ + "/search-data.js");
    fs::remove(out_ + "/.stichel-pictures");
    fs::remove(out_ + "/player.js");
    if (!added.empty()) std::ofstream(out_ + "/" + added) << "mine";
    const tool_run made = make_gallery({one});
    EXPECT_EQ(made.status, replaced ? 0 : 1);
    EXPECT_EQ(fs::exists(out_ + "/designs/2.html"), !replaced);
  }
  // A marker that says something else is no marker of this tool's.
  for (const std::string& marker :
       {old_marker + "designs: x\n", old_marker + "designs: 1", std::string("designs: 1\n"),
        old_marker + "designs: 99999999999\n"}) {
    SCOPED_TRACE(marker);
    fs::remove_all(out_);
    ASSERT_EQ(make_gallery({two}).status, 0);
    std::ofstream(out_ + "/.stichel-gallery", std::ios::trunc) << marker;
    const tool_run made = make_gallery({one});
    EXPECT_EQ(made.status, 1);
    EXPECT_EQ(made.err, out_ + ": neither empty nor a gallery; nothing was written\n");
  }

  // What is put into the old gallery, or in its place, while the designs
  // are read is not removed with it. The design is a pipe: opening it to
  // write waits until the tool opens it to read, after its first look at
  // the folder.
  const std::string pipe = dir_ + "/pipe.pcd";
  const struct {
    const char* name;
    const char* change;
    std::string message;  // after the folder's path
  } during_the_run[] = {
      {"a file put into the old gallery", "echo mine > \"$1/notes.txt\"",
       ": a gallery that holds other files too; nothing was written\n"},
      {"a file put in its place", "rm -r \"$1\" && echo mine > \"$1\"",
       ": not a folder; nothing was written\n"},
  };
  for (const auto& d : during_the_run) {
    SCOPED_TRACE(d.name);
    fs::remove_all(out_);
    ASSERT_EQ(make_gallery({two}).status, 0);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string script = "\"$0\" -o \"$1\" \"$2\" & exec 3> \"$2\"; " +
                               std::string(d.change) + "; cat \"$3\" >&3; exec 3>&-; wait $!";
    const tool_run made = run_tool({"/bin/sh", "-c", script, gallery_tool, out_, pipe, one});
    EXPECT_EQ(made.status, 1);
    EXPECT_EQ(made.err, out_ + d.message);
    EXPECT_EQ(read_file(fs::is_directory(out_) ? out_ + "/notes.txt" : out_), "mine\n");
    fs::remove(pipe);
    EXPECT_EQ(folder_listing(dir_).size(), 2 + folder_listing(out_).size() + 1) << "leftovers";
  }

  // A link to a gallery is refused by its name, and both are left as they
  // were.
  const std::string linked = dir_ + "/linked";
  ASSERT_EQ(run_tool({gallery_tool, "-o", linked, two}).status, 0);
  fs::remove_all(out_);
  fs::create_directory_symlink(linked, out_);
  const tool_run through_link = make_gallery({one});
  EXPECT_EQ(through_link.status, 1);
  EXPECT_EQ(through_link.err, out_ + ": a symbolic link, not a folder; nothing was written\n");
  EXPECT_TRUE(fs::is_symlink(out_));
  expect_sheet_file(linked, 1, two, 0);

  // A folder inside a file: the fault is the file's, and nothing is made.
  const std::string plain_file = write("plain", "mine");
  const tool_run in_file = run_tool({gallery_tool, "-o", plain_file + "/sub", one});
  EXPECT_EQ(in_file.status, 1);
  EXPECT_EQ(in_file.err, plain_file + "/sub: Not a directory\n");
  EXPECT_EQ(read_file(plain_file), "mine");

  // A folder whose parent is missing: the message, and nothing made.
  const std::string nowhere = dir_ + "/no/such/out";
  const tool_run made = run_tool({gallery_tool, "-o", nowhere, one});
  EXPECT_EQ(made.status, 1);
  EXPECT_EQ(made.err, "write gallery: " + nowhere + ": No such file or directory\n");
  EXPECT_FALSE(fs::exists(dir_ + "/no"));

  // The longest name a folder can have, made and made again: the staging
  // folder beside it is named to fit.
  const std::string longest = dir_ + "/" + std::string(255, 'g');
  for (int run = 0; run < 2; ++run) {
    const tool_run made_again = run_tool({gallery_tool, "-o", longest, one});
    EXPECT_EQ(made_again.err, "");
    EXPECT_EQ(made_again.status, 0);
  }
  expect_sheet_file(longest, 1, one, 0);
}

TEST_F(Gallery, AFailedWriteLeavesTheOldGalleryWhole) {
  const std::string small = write("small.pcd", design_of_stops({0xff0000}, {0}, "", "").str());
  const std::string large =
      write("large.pcd", design_of_stops({0xff0000}, {0}, "", std::string(64 * 1024, 'r')).str());
  ASSERT_EQ(make_gallery({small}).status, 0);
  const std::set<std::string> before = folder_listing(out_);
  const std::string index_before = read_file(out_ + "/index.html");

  // Files are limited to 16 blocks (8 or 16 KiB, as the shell counts) and
  // the signal for a larger one is ignored, so writing the large picture
  // fails with EFBIG; with workers, designs after it are being read as it
  // fails.
  const std::string err = dir_ + "/err";
  for (const char* workers : {"1", "4"}) {
    SCOPED_TRACE(workers);
    std::string command = "ulimit -f 16; trap '' XFSZ; exec '" + gallery_tool + "' -j " + workers +
                          " -o '" + out_ + "' '" + small + "' '" + large + "'";
    for (int i = 0; i < 20; ++i) command += " '" + small + "'";
    const int status = std::system((command + " 2> '" + err + "'").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(read_file(err), "write gallery: File too large\n");
    EXPECT_EQ(folder_listing(out_), before);
    EXPECT_EQ(read_file(out_ + "/index.html"), index_before);
    std::set<std::string> expected{"small.pcd", "large.pcd", "err", "out", "out/" + sheet_file(1),
                                   "out/designs/1-card.png", "out/designs/1.html"};
    for (const std::string& name : shared_files()) expected.insert("out/" + name);
    EXPECT_EQ(folder_listing(dir_), expected);
  }

  // Where the process may open only a few files, the new folder's
  // removal, which a walk holding a folder open a level would fail, takes
  // no more than the one the run keeps for it. Each limit fails a
  // different file (the folder itself, the cards, the search data, a
  // picture), and leaves nothing beside the old gallery. The sanitizers'
  // runtime opens descriptors of its own (a pipe to test memory), and so
  // fails before the tool does.
  for (int limit = 4; limit <= 8 && !STICHEL_SANITIZED; ++limit) {
    SCOPED_TRACE(::testing::Message() << "ulimit -n " << limit);
    // Only the standard three are open when the limit is set.
    const std::string command = "exec 2> '" + err +
                                "' 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n " +
                                std::to_string(limit) + "; exec '" + gallery_tool + "' -j 1 -o '" +
                                out_ + "' '" + small + "' '" + small + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string message = read_file(err);
    EXPECT_TRUE(message.ends_with(": Too many open files\n")) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_EQ(folder_listing(out_), before);
    EXPECT_EQ(read_file(out_ + "/index.html"), index_before);
    EXPECT_EQ(folder_listing(dir_).size(), 4 + before.size()) << "leftovers";
  }
}

// Interrupted, hung up or killed while it writes, the gallery leaves no
// half-made folder behind, and the old gallery as it was; then it ends as
// the signal says.
TEST_F(Gallery, AnInterruptLeavesTheOldGalleryAndNothingElse) {
  const std::string small = write("small.pcd", design_of_stops({0xff0000}, {0}, "", "").str());
  ASSERT_EQ(make_gallery({small}).status, 0);
  const std::set<std::string> before = folder_listing(out_);
  // Far more designs than are written before the signal comes.
  std::string list;
  for (int i = 0; i < 200000; ++i) list += small + "\n";
  const std::string list_file = write("list", list);
  for (const int signal_number : {SIGINT, SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    const pid_t pid = spawn_tool({gallery_tool, "-j2", "-o" + out_, "--files-from=" + list_file});
    ASSERT_GT(pid, 0);
    // Once the staged gallery holds some designs.
    std::string staged;
    for (int wait = 0; wait < 2000; ++wait) {
      staged = staged_folder_of(out_);
      std::error_code missing;
      if (!staged.empty() &&
          std::distance(fs::directory_iterator(staged + "/designs", missing),
                        fs::directory_iterator()) >= 20) {
        break;
      }
      usleep(5000);
    }
    ASSERT_FALSE(staged.empty());
    kill(pid, signal_number);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_FALSE(fs::exists(staged));
    EXPECT_EQ(folder_listing(out_), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3)
        << "small.pcd, list and out";
  }
}

// Once every design is read, the new gallery is brought to disk, which
// takes seconds for a large one: a signal then still stops the run, as at
// any other turn. The signal is sent as soon as the marker, the last file
// written before, is made in the new folder. The test can be held up on a
// busy machine until the gallery is on disk and put in place, after which
// the run rightly finishes what it does: such a run is tried again. On a
// quiet machine whose disk takes the small gallery at once, every run may
// be in place before the signal comes; the test then says so and is
// passed over, as it cannot tell there whether the sync could be stopped.
TEST_F(Gallery, AnInterruptWhileTheGalleryGoesToDiskStopsIt) {
  const std::string small = write("small.pcd", design_of_stops({0xff0000}, {0}, "", "").str());
  std::vector<std::string> argv{gallery_tool, "-j2", "-o", out_};
  argv.insert(argv.end(), 1000, small);
  bool stopped = false;
  for (int attempt = 0; attempt < 5 && !stopped; ++attempt) {
    ASSERT_EQ(make_gallery({small}).status, 0);
    const std::set<std::string> before = folder_listing(out_);
    const pid_t pid = spawn_tool(argv);
    ASSERT_GT(pid, 0);
    std::string staged;
    for (int wait = 0; wait < 20000 && staged.empty(); ++wait) {
      staged = staged_folder_of(out_);
      if (staged.empty()) usleep(500);
    }
    ASSERT_FALSE(staged.empty());
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, staged.c_str(), IN_CREATE), 0);
    bool made = fs::exists(staged + "/.stichel-gallery");
    alignas(inotify_event) char events[4096];
    for (int wait = 0; !made && wait < 200; ++wait) {
      pollfd ready{.fd = watch, .events = POLLIN, .revents = 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      const ssize_t length = read(watch, events, sizeof events);
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        made = made || (event->len != 0 && std::string(event->name) == ".stichel-gallery");
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    close(watch);
    EXPECT_TRUE(made);
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_FALSE(fs::exists(staged));
    if (folder_listing(out_) != before) continue;  // put in place before the signal came
    stopped = true;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  }
  if (!stopped) GTEST_SKIP() << "every run put its gallery in place before the signal came";
}

// A design awaited from a FIFO that no writer has opened, or whose writer
// writes nothing, keeps its reader waiting, on a worker of its own or on
// the run's one thread; an interrupt, a hang-up or a termination still
// ends the run within a moment, as it ends any other: the staged folder
// removed, the old gallery as it was, and the end by the signal.
TEST_F(Gallery, AnInterruptEndsTheWaitForAFifo) {
  const std::string small = write("small.pcd", design_of_stops({0xff0000}, {0}, "", "").str());
  ASSERT_EQ(make_gallery({small}).status, 0);
  const std::set<std::string> before = folder_listing(out_);
  const std::string held = dir_ + "/held.pcd";
  for (const char* workers : {"1", "2"}) {
    for (const bool with_writer : {false, true}) {
      for (const int signal_number : {SIGINT, SIGHUP, SIGTERM}) {
        SCOPED_TRACE(::testing::Message() << "-j " << workers << (with_writer ? ", a writer" : "")
                                          << ", signal " << signal_number);
        ASSERT_EQ(mkfifo(held.c_str(), 0600), 0);
        const pid_t pid = spawn_tool({gallery_tool, "-j", workers, "-o", out_, small, held});
        ASSERT_GT(pid, 0);
        // Once the first design is written, the FIFO is being read.
        std::string staged;
        for (int wait = 0; wait < 2000; ++wait) {
          staged = staged_folder_of(out_);
          if (!staged.empty() && fs::exists(staged + "/designs/1.html")) break;
          usleep(5000);
        }
        EXPECT_FALSE(staged.empty());
        int writer = -1;
        for (int wait = 0; with_writer && writer < 0 && wait < 2000; ++wait) {
          writer = open(held.c_str(), O_WRONLY | O_NONBLOCK);  // once the tool has it open
          if (writer < 0) usleep(5000);
        }
        EXPECT_EQ(writer >= 0, with_writer);
        usleep(100'000);
        kill(pid, signal_number);
        int status = 0;
        pid_t ended = 0;
        for (int wait = 0; wait < 500 && (ended = waitpid(pid, &status, WNOHANG)) == 0; ++wait) {
          usleep(10'000);
        }
        if (ended == 0) {
          ADD_FAILURE() << "still running 5 s after the signal";
          kill(pid, SIGKILL);
          waitpid(pid, &status, 0);
        }
        if (writer >= 0) close(writer);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
        EXPECT_EQ(staged_folder_of(out_), "");
        EXPECT_EQ(folder_listing(out_), before);
        if (!staged.empty()) fs::remove_all(staged);
        unlink(held.c_str());
      }
    }
  }
}

// Workers read and draw the designs side by side; the gallery is byte for
// byte the one that one worker makes, its messages in the same order,
// whichever worker finishes first.
TEST_F(Gallery, ManyWorkersMakeTheGalleryOfOne) {
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) {
    const auto color = static_cast<std::uint32_t>(0x010203 * i);
    const std::string bytes =
        (i % 9 == 0 ? filled_design({color, 0xe6e6e6}, {0, 1, 0}, "BIG.BMP", "large", 12)
                    : design_of_stops({color, 0x0000e6}, {1, 0}, "N" + std::to_string(i),
                                      "remark " + std::to_string(i)))
            .str();
    switch (i % 6) {
      case 1:
        paths.push_back(write(std::to_string(i) + ".pcd", bytes.substr(0, bytes.size() / 2)));
        break;
      case 4:
        paths.push_back(i % 4 == 0 ? dir_ + "/missing.pcd"
                                   : write(std::to_string(i) + ".txt", "text"));
        break;
      default:
        paths.push_back(write(std::to_string(i) + ".pcd", bytes));
    }
  }
  const auto contents = folder_contents;
  const tool_run one = make_gallery(paths, {"-j", "1"});
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(std::count(one.err.begin(), one.err.end(), '\n'), 13);
  const std::map<std::string, std::string> made_by_one = contents(out_);
  // The marker, the index, the search data, the list of pictures, the
  // folder (and the player); the sheets; the pictures (or the designs).
  EXPECT_EQ(made_by_one.size(), shared_files().size() + 40 + 2 * 34u);
  for (const char* workers : {"3", "16"}) {
    SCOPED_TRACE(workers);
    const tool_run many = make_gallery(paths, {"--jobs", workers});
    EXPECT_EQ(many.err, one.err);
    EXPECT_EQ(many.status, one.status);
    EXPECT_TRUE(contents(out_) == made_by_one);
  }
}

// A run over a gallery it made takes over the pictures of the designs
// whose path, size and modification time are as before, where those
// pictures are still as it drew them, and draws the rest; the gallery is
// byte for byte the one a fresh run makes of the same designs. Taken over,
// a picture is the old gallery's file itself, linked.
TEST_F(Gallery, ARunOverItsGalleryDrawsOnlyWhatChanged) {
  constexpr int design_count = 6;
  std::vector<std::string> designs;
  designs.reserve(design_count);
  for (int i = 0; i < design_count; ++i) {
    designs.push_back(write(std::to_string(i) + ".pcd",
                            design_of_stops({0x101010u * static_cast<std::uint32_t>(i + 1), 0xe60000},
                                            {0, 1}, "", "")
                                .str()));
  }
  const std::string fresh = dir_ + "/fresh";
  const auto inode = [](const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
  };
  const struct {
    const char* name;
    // Changes the designs or the old gallery (in `out`); returns the paths
    // of the new run.
    std::vector<std::string> (*change)(const std::vector<std::string>& designs,
                                       const std::string& out);
    std::vector<std::string> options;
    // By path in the new gallery: which of its pictures are the old ones,
    // N.png standing for the sheet's file, whichever it is.
    std::set<std::string> taken_over;
  } cases[] = {
      {"nothing changed",
       [](const std::vector<std::string>& d, const std::string&) { return d; },
       {},
       {"designs/1.png", "designs/1-card.png", "designs/2.png", "designs/2-card.png",
        "designs/3.png", "designs/3-card.png", "designs/4.png", "designs/4-card.png"}},
      {"one added before the others, one changed, one removed",
       [](const std::vector<std::string>& d, const std::string&) {
         std::ofstream(d[1], std::ios::binary | std::ios::app) << "more";
         std::vector<std::string> paths{d[4], d[0], d[1], d[3]};
         return paths;
       },
       {},
       // d[0] and d[3], now designs 2 and 4.
       {"designs/2.png", "designs/2-card.png", "designs/4.png", "designs/4-card.png"}},
      {"a picture changed in the old gallery, and one removed",
       [](const std::vector<std::string>& d, const std::string& out) {
         const std::string sheet = out + "/" + sheet_file(1);
         std::string picture = read_file(sheet);
         picture[picture.size() / 2] ^= 1;
         fs::remove(sheet);
         std::ofstream(sheet, std::ios::binary) << picture;
         fs::remove(out + "/designs/2-card.png");
         return d;
       },
       {},
       {"designs/3.png", "designs/3-card.png", "designs/4.png", "designs/4-card.png"}},
      {"the same size and a new time",
       [](const std::vector<std::string>& d, const std::string&) {
         fs::last_write_time(d[0], fs::last_write_time(d[0]) + std::chrono::seconds(5));
         return d;
       },
       {},
       {"designs/2.png", "designs/2-card.png", "designs/3.png", "designs/3-card.png",
        "designs/4.png", "designs/4-card.png"}},
      {"another look", [](const std::vector<std::string>& d, const std::string&) { return d; },
       {"--look", "plan"}, {}},
      {"--rebuild", [](const std::vector<std::string>& d, const std::string&) { return d; },
       {"--rebuild"}, {}},
      {"a list of pictures cut short",
       [](const std::vector<std::string>& d, const std::string& out) {
         const std::string list = read_file(out + "/.stichel-pictures");
         std::ofstream(out + "/.stichel-pictures", std::ios::trunc | std::ios::binary)
             << list.substr(0, list.size() - 3);
         return d;
       },
       {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out_);
    fs::remove_all(fresh);
    for (std::size_t i = 0; i < designs.size(); ++i) {
      std::ofstream(designs[i], std::ios::binary | std::ios::trunc)
          << design_of_stops({0x101010u * static_cast<std::uint32_t>(i + 1), 0xe60000}, {0, 1}, "",
                             "")
                 .str();
    }
    const std::vector<std::string> before(designs.begin(), designs.begin() + 4);
    ASSERT_EQ(make_gallery(before).status, 0);
    const std::vector<std::string> paths = c.change(designs, out_);
    const auto drawn = [](const std::string& name) {
      return name.ends_with(".png") || name.ends_with("-design.js");
    };
    std::map<std::string, ino_t> old_pictures;
    for (const std::string& name : folder_listing(out_ + "/designs")) {
      if (drawn(name)) old_pictures[name] = inode(out_ + "/designs/" + name);
    }
    const tool_run rerun = make_gallery(paths, c.options);
    EXPECT_EQ(rerun.status, 0) << rerun.err;
    std::vector<std::string> argv{gallery_tool, "-o", fresh};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.insert(argv.end(), paths.begin(), paths.end());
    ASSERT_EQ(run_tool(argv).status, 0);
    EXPECT_TRUE(folder_contents(out_) == folder_contents(fresh));
    std::set<std::string> taken_over;
    for (const std::string& name : folder_listing(out_ + "/designs")) {
      if (!drawn(name)) continue;
      for (const auto& [old_name, old_inode] : old_pictures) {
        if (inode(out_ + "/designs/" + name) == old_inode) taken_over.insert("designs/" + name);
      }
    }
    std::set<std::string> expected;
    for (const std::string& name : c.taken_over) {
      const bool sheet = !name.ends_with("-card.png");
      expected.insert(sheet ? sheet_file(std::stoi(name.substr(8))) : name);
    }
    EXPECT_EQ(taken_over, expected);
  }
}

// Over a gallery of many designs, some changed, added and removed, the
// workers draw those ahead of their turn while they take the others over,
// and the old gallery's hundreds of files are removed by several threads:
// the gallery is still byte for byte a fresh run's, and nothing of the old
// one is left beside it.
TEST_F(Gallery, ARunOverALargeGalleryIsAFreshRunsAndLeavesNothingBeside) {
  const auto design = [](int i) {
    return design_of_stops({0x010101u * static_cast<std::uint32_t>(i + 1), 0xe60000}, {0, 1},
                           "", "")
        .str();
  };
  std::vector<std::string> designs;
  designs.reserve(80);
  for (int i = 0; i < 80; ++i) designs.push_back(write(std::to_string(100 + i) + ".pcd", design(i)));
  ASSERT_EQ(make_gallery(designs, {"-j", "8"}).status, 0);
  std::vector<std::string> paths;
  for (int i = 0; i < 80; ++i) {
    if (i % 13 == 5) paths.push_back(write("added-" + std::to_string(i) + ".pcd", design(200 + i)));
    if (i % 11 == 3) continue;
    if (i % 7 == 2) std::ofstream(designs[i], std::ios::binary | std::ios::app) << "more";
    paths.push_back(designs[i]);
  }
  const tool_run rerun = make_gallery(paths, {"-j", "8"});
  EXPECT_EQ(rerun.status, 0) << rerun.err;
  const std::string fresh = dir_ + "/fresh";
  std::vector<std::string> argv{gallery_tool, "-o", fresh, "-j", "8"};
  argv.insert(argv.end(), paths.begin(), paths.end());
  ASSERT_EQ(run_tool(argv).status, 0);
  EXPECT_TRUE(folder_contents(out_) == folder_contents(fresh));
  for (const auto& item : fs::directory_iterator(dir_)) {
    const std::string name = item.path().filename();
    EXPECT_TRUE(name.ends_with(".pcd") || name == "out" || name == "fresh") << name;
  }
}

// A folder is walked for its designs, in byte order, and numbered so; a
// list of paths on standard input gives the same gallery.
TEST_F(Gallery, AFolderOrAListGivesTheGalleryOfItsPaths) {
  fs::create_directories(dir_ + "/designs/sub");
  const std::vector<std::string> sorted = {
      write("designs/Z.PCD", design_of_stops({0xe60000}, {0}, "Z", "").str()),
      write("designs/a.pcd", design_of_stops({0x00e600}, {0}, "A", "").str()),
      write("designs/broken.pcd", "not a design"),
      write("designs/sub/b.Pcd", design_of_stops({0x0000e6}, {0}, "B", "").str())};
  write("designs/notes.txt", "not taken");
  const auto gallery_of = [&](const std::vector<std::string>& operands,
                              const std::string& input = "< /dev/null") {
    std::vector<std::string> argv{gallery_tool, "-o", out_};
    argv.insert(argv.end(), operands.begin(), operands.end());
    const tool_run made = run_tool(argv, input);
    EXPECT_EQ(made.err, sorted[2] + " does not appear to be a design file.\n");
    EXPECT_EQ(made.status, 1);
    std::map<std::string, std::string> files;
    for (const std::string& name : folder_listing(out_)) {
      if (!fs::is_directory(out_ + "/" + name)) files[name] = read_file(out_ + "/" + name);
    }
    return files;
  };
  const std::map<std::string, std::string> of_paths = gallery_of(sorted);
  for (std::size_t n = 1; n <= sorted.size(); ++n) {
    const std::string sheet = "designs/" + std::to_string(n) + ".html";
    ASSERT_EQ(of_paths.count(sheet), 1u) << sheet;
    EXPECT_NE(of_paths.at(sheet).find(sorted[n - 1]), std::string::npos) << sheet;
  }
  EXPECT_TRUE(gallery_of({dir_ + "/designs"}) == of_paths);
  std::string list;
  for (const std::string& path : sorted) list += path + '\0';
  const std::string list_path = write("list", list);
  EXPECT_TRUE(gallery_of({"-0", "--files-from", "-"}, "< '" + list_path + "'") == of_paths);
}

TEST_F(Gallery, UsageWithoutAFolderOrADesign) {
  const std::string design = write("one.pcd", design_of_stops({0xff0000}, {0}, "", "").str());
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{}, {design}, {"-o", out_}, {"--output", out_}}) {
    std::vector<std::string> argv{gallery_tool};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const tool_run made = run_tool(argv);
    EXPECT_EQ(made.err, usage);
    EXPECT_EQ(made.status, 1);
    EXPECT_FALSE(fs::exists(out_));
  }
  const tool_run long_form = run_tool({gallery_tool, "--output", out_, design});
  EXPECT_EQ(long_form.status, 0) << long_form.err;
  EXPECT_TRUE(fs::exists(out_ + "/" + sheet_file(1)));
}

// The pages as a browser shows them. Each run of the browser takes about
// half a second.
class GalleryInBrowser : public Gallery {
 protected:
  void SetUp() override {
    if (std::string(STICHEL_BROWSER).empty()) {
      GTEST_SKIP() << "chromium-headless-shell is not installed";
    }
    Gallery::SetUp();
  }
};

TEST_F(GalleryInBrowser, EachCardShowsItsColorsWhereItsPictureIs) {
  const std::vector<std::uint32_t> colors = {0xe60000, 0x00a000, 0x0000e6};
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < colors.size(); ++i) {
    paths.push_back(write("design" + std::to_string(i) + ".pcd",
                          filled_design({colors[i]}, {0}, "", "", 90).str()));
  }
  ASSERT_EQ(make_gallery(paths).status, 0);
  const testing::browser_image shot =
      testing::screenshot("file://" + out_ + "/index.html", dir_ + "/index.png", 1000, 600);
  ASSERT_EQ(shot.width, 1000u);
  // Where each color lies: its pixels' count and middle.
  struct seen {
    unsigned count = 0;
    double x = 0, y = 0;
  };
  std::vector<seen> found(colors.size());
  for (unsigned y = 0; y < shot.height; ++y) {
    for (unsigned x = 0; x < shot.width; ++x) {
      for (std::size_t i = 0; i < colors.size(); ++i) {
        if (!testing::near_color(shot.pixel(x, y), colors[i])) continue;
        ++found[i].count;
        found[i].x += x;
        found[i].y += y;
      }
    }
  }
  for (std::size_t i = 0; i < colors.size(); ++i) {
    SCOPED_TRACE(i);
    // A picture of 200 by 200 pixels, about a third of it thread, and a
    // swatch below it.
    ASSERT_GT(found[i].count, 4000u);
    found[i].x /= found[i].count;
    found[i].y /= found[i].count;
    EXPECT_LT(found[i].y, 300) << "the picture is at the top of its card";
    if (i > 0) {
      EXPECT_GT(found[i].x, found[i - 1].x + 150) << "cards in argument order";
    }
  }
  // No color shows where another card's picture is.
  for (std::size_t i = 0; i < colors.size(); ++i) {
    for (std::size_t j = 0; j < colors.size(); ++j) {
      if (i == j) continue;
      unsigned stray = 0;
      for (int y = static_cast<int>(found[i].y) - 90; y < found[i].y + 90; ++y) {
        for (int x = static_cast<int>(found[i].x) - 90; x < found[i].x + 90; ++x) {
          stray += testing::near_color(shot.pixel(x, y), colors[j]);
        }
      }
      EXPECT_EQ(stray, 0u) << i << " " << j;
    }
  }
}

TEST_F(GalleryInBrowser, TheSheetShowsItsTable) {
  const std::vector<std::uint32_t> colors = {0xe60000, 0x00a000, 0x0000e6};
  const std::string path =
      write("three.pcd", filled_design(colors, {0, 1, 2}, "THREE.BMP", "Three stops", 30).str());
  ASSERT_EQ(make_gallery({path}).status, 0);
  const testing::browser_image shot =
      testing::screenshot("file://" + out_ + "/designs/1.html", dir_ + "/sheet.png", 1000, 1000);
  ASSERT_EQ(shot.height, 1000u);
  // The picture fills the top 420 pixels and more; below it the table,
  // whose swatches are the only color there.
  for (const std::uint32_t color : colors) {
    SCOPED_TRACE(color);
    unsigned in_picture = 0, in_table = 0;
    for (unsigned y = 0; y < shot.height; ++y) {
      for (unsigned x = 0; x < shot.width; ++x) {
        if (!testing::near_color(shot.pixel(x, y), color)) continue;
        (y < 520 ? in_picture : in_table) += 1;
      }
    }
    EXPECT_GT(in_picture, 1000u);
    EXPECT_GT(in_table, 80u);  // a swatch of about 15 by 15
    EXPECT_LT(in_table, 400u);
  }
}

// A full first page in a window of ordinary size: the pictures of the
// cards in view are shown, those far below are not fetched until the
// page is scrolled to them. The headless browser loads every picture at
// once unless told to defer as a desktop browser does; its virtual time
// lets the page's script wait for each step without fixed pauses.
TEST_F(GalleryInBrowser, TheFirstPageFetchesOnlyThePicturesNearTheScreen) {
  const std::string design = write("plain.pcd", filled_design({0x2060c0}, {0}, "", "", 30).str());
  ASSERT_EQ(make_gallery(std::vector<std::string>(200, design)).status, 0);
  // The test's own page holds the gallery in a frame the size of the
  // window and, once every card in view shows its picture, names in its
  // title what it saw: the cards, those in view, those far below (beyond
  // the widest margin within which the browser fetches ahead), those of
  // them fetched, and whether the last card's picture came once scrolled
  // to.
  const std::string watch =
      write("watch.html",
            "<!DOCTYPE html><body style=\"margin:0\"><iframe id=\"f\" style=\"border:0;width:100vw;"
            "height:100vh\"></iframe><script>var f = document.getElementById('f');"
            "function until(ok, then) { if (ok()) then(); else setTimeout(function () {"
            "  until(ok, then); }, 20); }"
            // A card of 200 pixels has a picture of twice that for sharp screens.
            "function shown(p) { return p.complete && p.naturalWidth === 400; }"
            "f.onload = function () { var w = f.contentWindow;"
            "  var cards = Array.prototype.slice.call(w.document.querySelectorAll('img.picture'));"
            "  var top = function (p) { return p.getBoundingClientRect().top; };"
            "  var inView = cards.filter(function (p) { return top(p) < w.innerHeight; });"
            "  var far = cards.filter(function (p) { return top(p) > 10000; });"
            "  document.title = 'first screen not shown';"
            "  until(function () { return inView.every(shown); }, function () {"
            "    document.title = [cards.length, inView.length, far.length,"
            "      far.filter(function (p) { return p.complete || p.naturalWidth; }).length"
            "    ].join(' ');"
            "    var last = cards[cards.length - 1];"
            "    w.scrollTo(0, w.document.documentElement.scrollHeight);"
            "    until(function () { return shown(last); }, function () {"
            "      document.title += ' last shown'; }); }); };"
            "f.src = location.hash.slice(1);</script>");
  // The last picture comes once the page has been scrolled to it, which a
  // machine under heavy load may not do within the browser's budget of
  // virtual time: a run that did not see it is run again, each run
  // checking that nothing far below was fetched first.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    const html_page seen(
        testing::run_browser("--allow-file-access-from-files --blink-settings=lazyLoadEnabled=true "
                             "--window-size=1280,800 --virtual-time-budget=30000 --dump-dom",
                             "file://" + watch + "#file://" + out_ + "/index.html"));
    std::istringstream counts(seen.text("//title"));
    std::size_t cards = 0, in_view = 0, far = 0, far_fetched = 0;
    std::string last;
    counts >> cards >> in_view >> far >> far_fetched;
    std::getline(counts >> std::ws, last);
    SCOPED_TRACE(seen.text("//title"));
    EXPECT_EQ(cards, 200u);
    EXPECT_GE(in_view, 4u);
    EXPECT_GE(far, 50u);
    EXPECT_EQ(far_fetched, 0u);
    if (last == "last shown" || attempt == 3) {
      EXPECT_EQ(last, "last shown");
      break;
    }
  }
}

// A first page with no search in its address loads the search's script
// alone, which holds none of the designs' records: they come only once a
// word is typed, and the search then finds its match; where they cannot
// be loaded, the page says so. The test's page
// holds the gallery in a frame and names in its title the scripts that
// the frame's page had named before the word was typed (its policy lets
// it fetch nothing else: no connection, no script but one named by an
// element), what the page said at once, those named then, and the match
// listed.
TEST_F(GalleryInBrowser, TheRecordsComeOnlyOnceASearchNeedsThem) {
  const std::string plain = write("plain.pcd", design_of_stops({0x808080}, {0}, "", "").str());
  std::vector<std::string> paths(5, plain);
  paths[3] = write("Tulip.pcd", design_of_stops({0xffff00}, {0}, "", "").str());
  ASSERT_EQ(make_gallery(paths).status, 0);
  EXPECT_EQ(read_file(out_ + "/search.js").find("Tulip"), std::string::npos);
  const std::string watch = write(
      "watch.html",
      "<!DOCTYPE html><body><iframe id=\"f\"></iframe><script>var f = document.getElementById('f');"
      "function until(ok, then) { if (ok()) then(); else setTimeout(function () {"
      "  until(ok, then); }, 20); }"
      "function scripts(w) { return Array.prototype.map.call("
      "  w.document.querySelectorAll('script[src]'), function (s) {"
      "    return s.src.slice(s.src.lastIndexOf('/') + 1); }).join(','); }"
      "f.onload = function () { var w = f.contentWindow, d = w.document;"
      "  setTimeout(function () {"
      "    var before = scripts(w), field = d.getElementById('search');"
      "    field.value = 'tulip';"
      "    field.dispatchEvent(new w.Event('input'));"
      "    var said = d.getElementById('matches').textContent;"
      "    document.title = [before, said, 'no match'].join('|');"
      "    until(function () { return d.querySelector('#match-cards h2 a'); }, function () {"
      "      document.title = [before, said, scripts(w),"
      "        d.querySelector('#match-cards h2 a').getAttribute('href')].join('|'); });"
      "  }, 1000); };"
      "f.src = location.hash.slice(1);</script>");
  const html_page seen(
      testing::run_browser("--allow-file-access-from-files --virtual-time-budget=10000 --dump-dom",
                           "file://" + watch + "#file://" + out_ + "/index.html"));
  EXPECT_EQ(seen.text("//title"),
            "search.js|Loading the designs\xE2\x80\xA6|search-data.js,search.js|designs/4.html#q=tulip");

  // Without the records, a search says so, and a sheet that follows one
  // keeps its own links.
  fs::remove(out_ + "/search-data.js");
  const html_page index(testing::run_browser("--dump-dom", "file://" + out_ + "/index.html#q=tulip"));
  EXPECT_EQ(index.text("//p[@id='matches']"),
            "The designs could not be loaded from search-data.js.");
  const html_page sheet(
      testing::run_browser("--dump-dom", "file://" + out_ + "/designs/4.html#q=tulip"));
  EXPECT_EQ(sheet.text("//nav/span[@class='place']"),
            "The list could not be loaded from search-data.js.");
  EXPECT_EQ(sheet.text("//nav/a[@id='next']/@href"), "5.html");
}

// A gallery of three pages for the search: designs with names, BMP names
// and remarks to find among many plain ones, on every page.
class GallerySearch : public GalleryInBrowser {
 protected:
  void SetUp() override {
    GalleryInBrowser::SetUp();
    if (IsSkipped()) return;
    const std::string plain = write("plain.pcd", design_of_stops({0x808080}, {0}, "", "").str());
    paths_.assign(402, plain);
    paths_[0] =
        write("Rose.pcd", design_of_stops({0xff0000}, {0}, "FLOWER.BMP", "red petals").str());
    paths_[249] =
        write("tulip.pcd", design_of_stops({0xffff00}, {0}, "TULIP.BMP", "Spring bulbs").str());
    paths_[399] = write("<b>x<b>.pcd", design_of_stops({0x0000ff}, {0}, "", "").str());
    paths_[400] = dir_ + "/missing rose.pcd";
    paths_[401] =
        write("say \"hi\"\\.pcd", design_of_stops({0xff00ff}, {0}, "", "a rose bed").str());
    for (std::uint32_t n = 1; n <= paths_.size(); ++n) {
      if (paths_[n - 1] == plain) plain_numbers_.push_back(n);
    }
    ASSERT_EQ(make_gallery(paths_).status, 1);
  }

  html_page browse(const std::string& page) const {
    return html_page(testing::run_browser("--dump-dom", "file://" + out_ + "/" + page));
  }

  // The number of the design that a link such as designs/7.html#q=x leads to.
  static std::uint32_t linked_number(xmlNode* link) {
    const std::string address = html_page::attribute(link, "href");
    const std::size_t slash = address.rfind('/') + 1;
    return static_cast<std::uint32_t>(std::stoul(address.substr(slash)));
  }

  std::vector<std::string> paths_;
  std::vector<std::uint32_t> plain_numbers_;
};

TEST_F(GallerySearch, ListsTheMatchesOfEveryPageFromAnyPage) {
  const std::vector<std::uint32_t> plain(plain_numbers_.begin(), plain_numbers_.end());
  const struct {
    std::string address;
    std::vector<std::uint32_t> numbers;  // the designs shown, in order
    std::string said;                    // none: the page's own cards
  } cases[] = {
      {"index.html", {}, ""},
      {"page-2.html#q=ROSE", {1, 401, 402}, "3 designs match \xE2\x80\x9CROSE\xE2\x80\x9D."},
      {"index.html#q=flower",
       {1},
       "1 design matches \xE2\x80\x9C"
       "flower\xE2\x80\x9D."},
      {"page-3.html#q=BULBS",
       {250},
       "1 design matches \xE2\x80\x9C"
       "BULBS\xE2\x80\x9D."},
      {"index.html#q=%3Cb%3E", {400}, "1 design matches \xE2\x80\x9C<b>\xE2\x80\x9D."},
      {"index.html#q=spring+bulbs",
       {250},
       "1 design matches \xE2\x80\x9Cspring bulbs\xE2\x80\x9D."},
      {"page-2.html#q=%22hi%22%5C", {402}, "1 design matches \xE2\x80\x9C\"hi\"\\\xE2\x80\x9D."},
      {"page-2.html#q=nothing", {}, "No design matches \xE2\x80\x9Cnothing\xE2\x80\x9D."},
      {"index.html#q=plain.pcd&page=2",
       std::vector<std::uint32_t>(plain.begin() + 200, plain.end()),
       "397 designs match \xE2\x80\x9Cplain.pcd\xE2\x80\x9D: 201 to 397 shown."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const html_page page = browse(c.address);
    const bool searching = !c.said.empty();
    EXPECT_EQ(html_page::attribute(page.nodes("//div[@id='page']")[0], "hidden") != "(none)",
              searching);
    EXPECT_EQ(html_page::attribute(page.nodes("//section[@id='results']")[0], "hidden") != "(none)",
              !searching);
    std::vector<std::uint32_t> shown;
    const std::string cards = searching ? "//div[@id='match-cards']" : "//main";
    for (xmlNode* link : page.nodes(cards + "/article/h2/a")) shown.push_back(linked_number(link));
    if (searching) {
      EXPECT_EQ(shown, c.numbers);
      EXPECT_EQ(page.text("//p[@id='matches']"), c.said);
    } else {
      EXPECT_EQ(shown.size(), 200u);
      EXPECT_EQ(shown.front(), 1u);
    }
  }

  // The matches' cards are the index's, and lead to sheets that carry the
  // search on.
  const html_page found = browse("page-3.html#q=rose");
  const std::vector<xmlNode*> cards = found.nodes("//div[@id='match-cards']/article");
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(found.text("h2/a", cards[0]), paths_[0]);
  EXPECT_EQ(found.text("h2/a/@href", cards[0]), "designs/1.html#q=rose");
  EXPECT_EQ(found.text("a/img/@src", cards[0]), "designs/1-card.png");
  EXPECT_EQ(found.text("a/img/@loading", cards[0]), "lazy");
  EXPECT_EQ(found.text("p[@class='bmp']", cards[0]), "FLOWER.BMP");
  EXPECT_EQ(found.text("p[@class='counts']", cards[0]),
            "6 stitches, 1 color change, 0 strange records");
  EXPECT_EQ(found.text("h2/a", cards[1]), paths_[400]);
  EXPECT_EQ(found.text("a/div[@class='missing-picture']", cards[1]), "no picture");
  EXPECT_EQ(found.text("p[@class='failure']", cards[1]), "open file: No such file or directory");
  EXPECT_EQ(found.text("h2/a", cards[2]), paths_[401]);
  EXPECT_EQ(found.nodes("p[@class='bmp']", cards[2]).size(), 0u);

  // Many matches come in pages of their own.
  const html_page second = browse("index.html#q=plain.pcd&page=2");
  for (const std::string nav : {"match-pages-top", "match-pages-bottom"}) {
    std::vector<std::string> links;
    for (xmlNode* item : second.nodes("//nav[@id='" + nav + "']/*")) {
      links.push_back(html_page::content(item) + " " + html_page::attribute(item, "href"));
    }
    EXPECT_EQ(links,
              (std::vector<std::string>{"Previous #q=plain.pcd", "1 #q=plain.pcd", "2 (none)"}));
  }
}

TEST_F(GallerySearch, ASheetReachedFromASearchFollowsIt) {
  const struct {
    std::string address;
    std::string previous, next, back, place;  // "(hidden)": no such link
  } cases[] = {
      {"designs/401.html#q=rose", "1.html#q=rose", "402.html#q=rose", "../index.html#q=rose",
       "2 of 3 matches"},
      {"designs/1.html#q=rose", "(none)", "401.html#q=rose", "../index.html#q=rose",
       "1 of 3 matches"},
      {"designs/402.html#q=rose", "401.html#q=rose", "(none)", "../index.html#q=rose",
       "3 of 3 matches"},
      // Design 300 is the 298th match: on the second page of matches.
      {"designs/300.html#q=plain.pcd", "299.html#q=plain.pcd", "301.html#q=plain.pcd",
       "../index.html#q=plain.pcd&page=2", "298 of 397 matches"},
      // A sheet that does not match leads to the matches around it.
      {"designs/250.html#q=plain.pcd", "249.html#q=plain.pcd", "251.html#q=plain.pcd",
       "../index.html#q=plain.pcd&page=2", ""},
      // No search: the designs around it, and the page of the index that
      // holds it.
      {"designs/300.html", "299.html", "301.html", "../page-2.html", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const html_page sheet = browse(c.address);
    const auto link = [&sheet](const std::string& id) {
      const std::vector<xmlNode*> found = sheet.nodes("//nav/a[@id='" + id + "']");
      if (found.empty()) return std::string("(none)");
      if (html_page::attribute(found[0], "hidden") != "(none)") return std::string("(none)");
      return html_page::attribute(found[0], "href");
    };
    EXPECT_EQ(link("previous"), c.previous);
    EXPECT_EQ(link("next"), c.next);
    EXPECT_EQ(link("back"), c.back);
    std::string place;
    for (xmlNode* span : sheet.nodes("//nav/span[@class='place']")) {
      place += html_page::content(span);
    }
    EXPECT_EQ(place, c.place);
  }
}

// Search folds case and accents and takes words in any order; the sorts
// order by what the address names, a design that was not read last, and
// a sheet reached from a sorted list follows it.
TEST_F(GalleryInBrowser, SearchesAsPeopleTypeAndSortsByWhatTheAddressNames) {
  fs::create_directories(dir_ + "/flowers");
  const std::vector<std::string> paths = {
      // 6 stitches, 1 color, 1 change, 4 x 4
      write("No\xC3\xABl star.pcd", design_of_stops({0xff0000}, {0}, "", "").str()),
      // 12 stitches, 2 colors, 2 changes, 10 x 4
      write("flowers/Rose Border 5x7.pcd",
            design_of_stops({0xff0000, 0x00ff00}, {0, 1}, "", "for a pillow").str()),
      // 10 stitches, 3 colors, 1 change, 8 x 8
      write("Ros\xC3\xA9 10.pcd",
            design_of_stops({0xff0000, 0x00ff00, 0x0000ff}, {0}, "", "", 8).str()),
      // 16 stitches, 1 color, 4 changes, 14 x 2; "Noël" in a remark, decomposed
      write("rose 2.pcd", design_of_stops({0xff0000}, {0, 0, 0, 0}, "", "Noe\xCC\x88l", 2).str()),
      dir_ + "/missing.pcd",
  };
  ASSERT_EQ(make_gallery(paths).status, 1);
  const struct {
    std::string address;
    std::vector<std::uint32_t> numbers;  // the designs listed, in order; none: the page's own
    std::string said;
  } cases[] = {
      {"#q=noel", {1, 4}, "2 designs match \xE2\x80\x9Cnoel\xE2\x80\x9D."},
      {"#q=NO%C3%8BL", {1, 4}, "2 designs match \xE2\x80\x9CNO\xC3\x8BL\xE2\x80\x9D."},
      {"#q=5x7+rose", {2}, "1 design matches \xE2\x80\x9C" "5x7 rose\xE2\x80\x9D."},
      {"#q=pillow%20FLOWERS", {2}, "1 design matches \xE2\x80\x9Cpillow FLOWERS\xE2\x80\x9D."},
      {"#q=rose+pillow+star", {}, "No design matches \xE2\x80\x9Crose pillow star\xE2\x80\x9D."},
      {"#q=rose&sort=name", {4, 3, 2},
       "3 designs match \xE2\x80\x9Crose\xE2\x80\x9D, by name, A to Z."},
      {"#sort=-name", {2, 3, 4, 1, 5}, "5 designs by name, Z to A."},
      {"#sort=folder", {5, 1, 4, 3, 2}, "5 designs by folder, A to Z."},
      {"#sort=stitches", {1, 3, 2, 4, 5}, "5 designs by stitches, fewest first."},
      {"#sort=-stitches", {4, 2, 3, 1, 5}, "5 designs by stitches, most first."},
      {"#sort=colors", {1, 4, 2, 3, 5}, "5 designs by colors, fewest first."},
      {"#sort=-color-changes", {4, 2, 1, 3, 5}, "5 designs by color changes, most first."},
      {"#sort=-size", {3, 2, 4, 1, 5}, "5 designs by size, largest first."},
      {"#sort=size&q=ros", {4, 2, 3}, "3 designs match \xE2\x80\x9Cros\xE2\x80\x9D, by size, smallest first."},
      {"#sort=weight", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const html_page page(testing::run_browser("--dump-dom", "file://" + out_ + "/index.html" + c.address));
    EXPECT_EQ(html_page::attribute(page.nodes("//section[@id='results']")[0], "hidden") != "(none)",
              c.said.empty());
    EXPECT_EQ(page.text("//p[@id='matches']"), c.said);
    std::vector<std::uint32_t> shown;
    for (xmlNode* link : page.nodes("//div[@id='match-cards']/article/h2/a")) {
      const std::string href = html_page::attribute(link, "href");
      const std::string folder = "designs/";
      ASSERT_TRUE(href.starts_with(folder)) << href;
      shown.push_back(static_cast<std::uint32_t>(std::stoul(href.substr(folder.size()))));
    }
    EXPECT_EQ(shown, c.numbers);
  }

  const struct {
    std::string address;
    std::string previous, next, back, place;
  } sheets[] = {
      {"designs/2.html#sort=-stitches", "4.html#sort=-stitches", "3.html#sort=-stitches",
       "../index.html#sort=-stitches", "2 of 5 designs"},
      {"designs/5.html#sort=-stitches", "1.html#sort=-stitches", "(none)",
       "../index.html#sort=-stitches", "5 of 5 designs"},
      // Not a match: its place in the sorted matches, after the fewest.
      {"designs/1.html#q=rose&sort=-stitches", "3.html#q=rose&sort=-stitches", "(none)",
       "../index.html#q=rose&sort=-stitches", ""},
  };
  for (const auto& c : sheets) {
    SCOPED_TRACE(c.address);
    const html_page sheet(testing::run_browser("--dump-dom", "file://" + out_ + "/" + c.address));
    const auto link = [&sheet](const std::string& id) {
      const std::vector<xmlNode*> found = sheet.nodes("//nav/a[@id='" + id + "']");
      if (found.empty() || html_page::attribute(found[0], "hidden") != "(none)") return std::string("(none)");
      return html_page::attribute(found[0], "href");
    };
    EXPECT_EQ(link("previous"), c.previous);
    EXPECT_EQ(link("next"), c.next);
    EXPECT_EQ(link("back"), c.back);
    std::string place;
    for (xmlNode* span : sheet.nodes("//nav/span[@class='place']")) place += html_page::content(span);
    EXPECT_EQ(place, c.place);
  }
}

// Many matches: the links to their pages are the first and the last page
// and the two on either side of the one shown, a "…" for each run of
// pages left out; a page before the first or past the last shows the
// nearest. The search is a path from its first character, which matches.
TEST_F(GalleryInBrowser, ThePagesOfMatchesLinkTheirNeighbours) {
  const std::string plain = write("plain.pcd", design_of_stops({0x808080}, {0}, "", "").str());
  std::string list;
  for (int design = 0; design < 1801; ++design) list += plain + "\n";
  ASSERT_EQ(make_gallery({}, {"--files-from", write("list", list)}).status, 0);
  const std::string matching = "1801 designs match \xE2\x80\x9C" + plain + "\xE2\x80\x9D: ";
  const struct {
    std::string page;
    std::uint32_t first;  // the first design shown
    std::string said, links;
  } cases[] = {
      {"5", 801, "801 to 1000 shown.", "Previous 1 \xE2\x80\xA6 3 4 5 6 7 \xE2\x80\xA6 10 Next "},
      {"0", 1, "1 to 200 shown.", "1 2 3 \xE2\x80\xA6 10 Next "},
      {"3", 401, "401 to 600 shown.", "Previous 1 2 3 4 5 \xE2\x80\xA6 10 Next "},
      {"99", 1801, "1801 to 1801 shown.", "Previous 1 \xE2\x80\xA6 8 9 10 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("page " + c.page);
    const html_page page(testing::run_browser(
        "--dump-dom", "file://" + out_ + "/index.html#q=" + plain + "&page=" + c.page));
    EXPECT_EQ(page.text("//p[@id='matches']"), matching + c.said);
    const std::vector<xmlNode*> cards = page.nodes("//div[@id='match-cards']/article/h2/a");
    ASSERT_FALSE(cards.empty());
    EXPECT_TRUE(html_page::attribute(cards[0], "href")
                    .starts_with("designs/" + std::to_string(c.first) + ".html#q="))
        << html_page::attribute(cards[0], "href");
    for (const std::string nav : {"match-pages-top", "match-pages-bottom"}) {
      EXPECT_EQ(page.text("//nav[@id='" + nav + "']"), c.links) << nav;
    }
  }
}

TEST_F(GalleryInBrowser, TheSheetOfTwentyStopsPrintsOnOnePage) {
  if (std::string(STICHEL_PDFINFO).empty()) GTEST_SKIP() << "pdfinfo is not installed";
  std::vector<std::uint32_t> colors;
  std::vector<std::uint8_t> stops;
  for (std::uint8_t i = 0; i < 20; ++i) {
    colors.push_back(0x102030u * i);
    stops.push_back(i);
  }
  // A short remark, and one of many lines, which the print cuts short.
  std::string long_remark;
  for (int line = 0; line < 200; ++line) long_remark += "A line of the remark.\n";
  for (const std::string& remark : {std::string("Twenty stops.\nTwo lines."), long_remark}) {
    SCOPED_TRACE(remark.size());
    const std::string path =
        write("twenty.pcd", design_of_stops(colors, stops, "TWENTY.BMP", remark, 8).str());
    ASSERT_EQ(make_gallery({path}).status, 0);
    const std::string sheet = read_file(out_ + "/designs/1.html");
    // Letter as the browser's default paper; A4 as a page may ask for it.
    const struct {
      std::string paper, page_rule;
    } papers[] = {{"letter", ""}, {"A4", "<style>@page{size:A4}</style>"}};
    for (const auto& paper : papers) {
      SCOPED_TRACE(paper.paper);
      std::string page = sheet;
      page.insert(page.find("</head>"), paper.page_rule);
      const std::string html = out_ + "/designs/print.html", pdf = dir_ + "/sheet.pdf";
      std::ofstream(html) << page;
      testing::run_browser("--no-pdf-header-footer --print-to-pdf='" + pdf + "'", "file://" + html);
      // Not the gallery's own: the next run would refuse the folder.
      fs::remove(html);
      const tool_run info = run_tool({STICHEL_PDFINFO, pdf});
      EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out << info.err;
      EXPECT_NE(info.out.find("(" + paper.paper + ")"), std::string::npos) << info.out;
    }
  }
}

TEST_F(GalleryInBrowser, ALongSheetNamesTheFileOnEveryPrintedPage) {
  if (std::string(STICHEL_PDFTOTEXT).empty()) GTEST_SKIP() << "pdftotext is not installed";
  // 70 stops take three pages; two designs with one BMP name are told
  // apart by their paths.
  std::vector<std::uint32_t> colors;
  std::vector<std::uint8_t> stops;
  for (std::uint8_t i = 0; i < 70; ++i) {
    colors.push_back(0x030507u * i);
    stops.push_back(i);
  }
  const std::string path =
      write("a \"long\" & odd name.pcd", design_of_stops(colors, stops, "SAME.BMP", "", 2).str());
  ASSERT_EQ(make_gallery({path}).status, 0);
  const std::string pdf = dir_ + "/sheet.pdf";
  testing::run_browser("--no-pdf-header-footer --print-to-pdf='" + pdf + "'",
                       "file://" + out_ + "/designs/1.html");
  const tool_run text = run_tool({STICHEL_PDFTOTEXT, "-layout", pdf, "-"});
  ASSERT_EQ(text.status, 0) << text.err;
  std::vector<std::string> pages(1);
  for (const char c : text.out) {
    if (c == '\f') {
      pages.emplace_back();
    } else {
      pages.back() += c;
    }
  }
  if (pages.back().find_first_not_of(" \n") == std::string::npos) pages.pop_back();
  ASSERT_GE(pages.size(), 2u);
  for (std::size_t page = 0; page < pages.size(); ++page) {
    // The page's first line, above its content.
    const std::string first = pages[page].substr(0, pages[page].find('\n'));
    EXPECT_NE(first.find(path), std::string::npos) << "page " << page + 1 << ": " << first;
  }
}

TEST_F(GalleryInBrowser, ASequenceInGroupsLinesUpAndPrintsWhole) {
  if (std::string(STICHEL_PDFTOTEXT).empty()) GTEST_SKIP() << "pdftotext is not installed";
  // The last stop of the same thread as the one before, in a color not in
  // the map: the longest text of its column.
  std::vector<std::uint8_t> stops = stops_by_turns(1201);
  stops[1199] = stops[1200] = 2;
  const std::string path =
      write("long.pcd", design_of_stops({0xe60000, 0x00a000}, stops, "", "", 2).str());
  ASSERT_EQ(make_gallery({path}).status, 0);
  // A page of the test's own brings rows of the first, second and last
  // group into the frame, and tells where each of their cells lies beside
  // the heading's, and which of their texts is wider than its cell.
  const std::string measure = write(
      "measure.html",
      "<!DOCTYPE html><body style=\"margin:0\"><iframe id=\"f\" style=\"border:0;width:1000px;"
      "height:600px\"></iframe><script>var f = document.getElementById('f');"
      "f.onload = function () { var rows = f.contentDocument.querySelectorAll('.stops tr');"
      "  var edges = function (row) { return Array.prototype.map.call(row.cells, function (c) {"
      "    var b = c.getBoundingClientRect(); return Math.round(b.left) + '-' + "
      "Math.round(b.right);"
      "  }).join(' '); };"
      "  var overflows = function (row) { return Array.prototype.filter.call(row.cells,"
      "    function (c) { var text = f.contentDocument.createRange(); text.selectNodeContents(c);"
      "      var room = c.getBoundingClientRect().right -"
      "        parseFloat(f.contentWindow.getComputedStyle(c).paddingRight);"
      "      return text.getBoundingClientRect().right > room + 0.5;"
      "    }).map(function (c) { return ' overflows: ' + c.textContent; }).join(''); };"
      "  var heading = edges(rows[0]), seen = [];"
      "  [1, 700, 1201].forEach(function (i) { rows[i].scrollIntoView();"
      "    var shown = edges(rows[i]);"
      "    seen.push((shown === heading ? 'lined up' : shown) + overflows(rows[i])); });"
      "  document.title = heading + ': ' + seen.join(', '); };"
      "f.src = location.hash.slice(1);</script>");
  const html_page measured(
      testing::run_browser("--allow-file-access-from-files --dump-dom",
                           "file://" + measure + "#file://" + out_ + "/designs/1.html"));
  const std::string title = measured.text("//title");
  EXPECT_TRUE(title.ends_with(": lined up, lined up, lined up")) << title;

  // Printed, every stop in its order, the groups not yet laid out too.
  const std::string pdf = dir_ + "/sheet.pdf";
  testing::run_browser("--no-pdf-header-footer --print-to-pdf='" + pdf + "'",
                       "file://" + out_ + "/designs/1.html");
  const tool_run text = run_tool({STICHEL_PDFTOTEXT, "-layout", pdf, "-"});
  ASSERT_EQ(text.status, 0) << text.err;
  std::istringstream lines(text.out);
  std::vector<std::string> printed, expected;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string number, color;
    if (words >> number >> color && number.find_first_not_of("0123456789") == std::string::npos &&
        (color.starts_with("#") || color == "not")) {
      printed.push_back(number);
    }
  }
  for (int stop = 1; stop <= 1201; ++stop) expected.push_back(std::to_string(stop));
  EXPECT_EQ(printed, expected);
}

TEST_F(GalleryInBrowser, EveryPageFitsANarrowScreen) {
  const std::vector<std::string> paths = {
      STICHEL_SOURCE_DIR "/examples/garden.pcd",
      write(std::string(120, 'n') + ".pcd", design_of_stops({0x123456}, {0}, "", "").str()),
      write("cut.pcd", read_file(STICHEL_SOURCE_DIR "/examples/garden.pcd").substr(0, 300))};
  ASSERT_EQ(make_gallery(paths).status, 1);
  // A page of the test's own lays each page out in a frame of the width
  // and tells how wide the page's content and its color sequence are.
  const std::string measure = write(
      "measure.html",
      "<!DOCTYPE html><body style=\"margin:0\"><iframe id=\"f\" style=\"border:0;height:900px\">"
      "</iframe><script>var f = document.getElementById('f');"
      "var wanted = location.hash.slice(1).split('@');"
      "f.style.width = wanted[0] + 'px';"
      "f.onload = function () { var d = f.contentDocument.documentElement;"
      "  var t = f.contentDocument.querySelector('.stops');"
      "  document.title = d.scrollWidth + ' ' + (t ? t.scrollWidth - t.clientWidth : 0); };"
      "f.src = wanted[1];</script>");
  for (const std::string width : {"360", "390"}) {
    for (const std::string page :
         {"index.html", "designs/1.html", "designs/2.html", "designs/3.html"}) {
      SCOPED_TRACE(width + " " + page);
      const html_page measured(
          testing::run_browser("--allow-file-access-from-files --dump-dom",
                               "file://" + measure + "#" + width + "@file://" + out_ + "/" + page));
      // No sideways scrolling, of the page or of its table.
      EXPECT_EQ(measured.text("//title"), width + " 0");
    }
  }
}

// The player's controls are right under the design they play, on a wide
// screen beside a long remark as on a narrow one above the facts.
TEST_F(GalleryInBrowser, ThePlayersControlsAreUnderItsPicture) {
  if (!sheets_have_player) GTEST_SKIP() << "the tools are built without the stitch player";
  std::string remark;
  for (int line = 1; line <= 40; ++line) remark += "Line " + std::to_string(line) + " of notes\n";
  const std::string path =
      write("long.pcd", design_of_stops({0xe60000, 0x0000e6}, {0, 1}, "LONG.BMP", remark).str());
  ASSERT_EQ(make_gallery({path}).status, 0);
  // A page of the test's own lays the sheet out in a frame of the width,
  // shows the player's controls as its script does, and tells how far
  // below the picture they start.
  const std::string measure = write(
      "measure.html",
      "<!DOCTYPE html><body style=\"margin:0\"><iframe id=\"f\" style=\"border:0;height:900px\">"
      "</iframe><script>var f = document.getElementById('f');"
      "var wanted = location.hash.slice(1).split('@');"
      "f.style.width = wanted[0] + 'px';"
      "f.onload = function () { var d = f.contentDocument;"
      "  d.getElementById('player').hidden = false;"
      "  var below = d.getElementById('play').getBoundingClientRect().top -"
      "    d.getElementById('picture').getBoundingClientRect().bottom;"
      "  document.title = String(Math.round(below)); };"
      "f.src = wanted[1];</script>");
  for (const std::string width : {"1000", "360"}) {
    SCOPED_TRACE(width);
    const html_page measured(testing::run_browser(
        "--allow-file-access-from-files --dump-dom",
        "file://" + measure + "#" + width + "@file://" + out_ + "/designs/1.html"));
    const std::string below = measured.text("//title");
    ASSERT_FALSE(below.empty());
    EXPECT_GE(std::stoi(below), 0);
    EXPECT_LT(std::stoi(below), 20);
  }
}

}  // namespace
}  // namespace stichel
