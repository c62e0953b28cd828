// Writes many generated design files into a folder, quickly, on several
// threads; the same arguments always give the same files.
//
//   make_designs realistic COUNT DIR [SEED]
//   make_designs varied COUNT DIR [SEED]
//   make_designs large COUNT DIR [SEED]
//
// realistic: designs as a collection holds them: 3 to 24 colors, 500 to
// 12,000 stitches (most near 3,000) in short moves that fill one area per
// thread color, a jump now and then, a color change per area, a BMP name
// and a short remark. For the gallery and the summary of many files.
//
// large: designs as a bought collection holds them, made as the realistic
// ones but of 5 to 15 colors and 2,000 to 40,000 stitches (most near
// 10,000): about 100 KB each. For the gallery's weight and speed.
//
// varied: designs that reach every path of the tools, for comparing the
// output of two builds: any mode, empty and large color maps, stitches of
// every kind and every coordinate, strange records, color numbers past the
// map, BMP names and remarks with line ends, NUL bytes, broken and valid
// UTF-8, designs cut short at any byte, wrong signatures and tiny files.
//
// The files are DIR/000000.pcd, DIR/000001.pcd, ..., six digits or more
// so that they sort by number. DIR must exist.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

struct design_bytes {
  bytes data;
  void byte(unsigned value) { data.push_back(static_cast<std::uint8_t>(value)); }
  void le16(unsigned value) {
    byte(value & 0xff);
    byte((value >> 8) & 0xff);
  }
  void header(unsigned signature, unsigned mode, unsigned colors) {
    byte(signature);
    byte(mode);
    le16(colors);
  }
  void color(unsigned red, unsigned green, unsigned blue, unsigned spare = 0) {
    byte(blue);
    byte(green);
    byte(red);
    byte(spare);
  }
  // A coordinate in 1/256 units, with its top byte.
  void record(unsigned x, unsigned x_top, unsigned y, unsigned y_top, unsigned kind) {
    byte(x & 0xff);
    le16(x >> 8);
    byte(x_top);
    byte(y & 0xff);
    le16(y >> 8);
    byte(y_top);
    byte(kind);
  }
  void color_change(unsigned number) { record(number & 0xff, 0, 0, 0, 3); }
  void text(std::string_view text) { data.insert(data.end(), text.begin(), text.end()); }
  void bmp_name(std::string_view name) {
    text(name.substr(0, 13));
    for (std::size_t i = name.size(); i < 13; ++i) byte(0);
  }
};

using random_engine = std::mt19937_64;

unsigned uniform(random_engine& random, unsigned low, unsigned high) {
  return std::uniform_int_distribution<unsigned>(low, high)(random);
}

bool chance(random_engine& random, double probability) {
  return std::bernoulli_distribution(probability)(random);
}

const char* const bmp_names[] = {"ROSE.BMP", "TULIP.BMP", "BIRD.BMP", "LEAF01.BMP", "STAR.BMP",
                                 "HEART.BMP", "ANCHOR.BMP", "DESIGN.BMP", "LOGO2.BMP"};
const char* const remarks[] = {"", "Border for a table cloth.", "Monogram, satin.",
                               "Test stitch-out 2", "Flowers in spring colors.",
                               "Small motif for pockets."};

// The ranges of a kind of realistic design: its colors, and its stitches
// log-normal around `typical`, kept to `least`..`most`.
struct design_ranges {
  unsigned least_colors, most_colors;
  double typical, least, most;
};
constexpr design_ranges small_designs{3, 24, 3000.0, 500.0, 12000.0};
constexpr design_ranges large_designs{5, 15, 10000.0, 2000.0, 40000.0};

bytes realistic_design(random_engine& random, const design_ranges& ranges) {
  design_bytes pcd;
  const unsigned mode = uniform(random, 0, 3);
  const unsigned colors = uniform(random, ranges.least_colors, ranges.most_colors);
  pcd.header(50, mode, colors);
  for (unsigned i = 0; i < colors; ++i) {
    pcd.color(uniform(random, 0, 255), uniform(random, 0, 255), uniform(random, 0, 255));
  }
  const double wanted =
      std::exp(std::normal_distribution<double>(std::log(ranges.typical), 0.7)(random));
  const unsigned stitches = static_cast<unsigned>(std::clamp(wanted, ranges.least, ranges.most));
  pcd.le16(stitches);
  const unsigned areas = uniform(random, colors, 2 * colors);
  const unsigned frame = 100 * 256;  // 100 by 100 units
  unsigned x = frame / 2, y = frame / 2;
  unsigned color = 0;
  for (unsigned i = 0; i < stitches; ++i) {
    if (i % (stitches / areas + 1) == 0) {
      pcd.color_change(color);
      color = (color + 1) % colors;
      // The next area starts elsewhere, reached by a jump.
      x = uniform(random, frame / 8, frame * 7 / 8);
      y = uniform(random, frame / 8, frame * 7 / 8);
      pcd.record(x, 0, y, 0, 2);
      continue;
    }
    // Back and forth across a band, as a fill or satin is sewn.
    const int step = static_cast<int>(uniform(random, 256, 1024)) * (i % 2 == 0 ? 1 : -1);
    const int drift = static_cast<int>(uniform(random, 0, 96)) - 32;
    x = static_cast<unsigned>(std::clamp(static_cast<int>(x) + step, 0, static_cast<int>(frame)));
    y = static_cast<unsigned>(std::clamp(static_cast<int>(y) + drift, 0, static_cast<int>(frame)));
    pcd.record(x, 0, y, 0, chance(random, 0.002) ? 2 : 0);
  }
  pcd.bmp_name(bmp_names[uniform(random, 0, std::size(bmp_names) - 1)]);
  pcd.text(remarks[uniform(random, 0, std::size(remarks) - 1)]);
  return pcd.data;
}

// Text for a BMP name or a remark, of any kind of bytes.
std::string odd_text(random_engine& random, std::size_t length) {
  static constexpr std::string_view pieces[] = {
      "Rose", "BMP", ".", " ", "\n", "\r\n", "\t", "\x01", "\x7f", "\xc3\xa9", "\xe2\x82\xac",
      "\xf0\x9f\x8c\xb9", "\xc3", "\xff", "\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xc0\xaf",
      "\"", "\\", "<", "&", "'", ">", "]]>", "--", "%s", "\xef\xbb\xbf", "\xe2\x80\xae",
      std::string_view("\0", 1)};
  std::string text;
  while (text.size() < length) text += pieces[uniform(random, 0, std::size(pieces) - 1)];
  text.resize(length);
  return text;
}

bytes varied_design(random_engine& random) {
  const unsigned shape = uniform(random, 0, 99);
  if (shape < 3) {  // a tiny file, possibly empty
    design_bytes pcd;
    const unsigned length = uniform(random, 0, 5);
    for (unsigned i = 0; i < length; ++i) pcd.byte(i == 0 ? 50 : uniform(random, 0, 255));
    return pcd.data;
  }
  design_bytes pcd;
  const unsigned signature = shape < 6 ? uniform(random, 0, 255) : 50;
  const unsigned mode = chance(random, 0.8) ? uniform(random, 0, 3) : uniform(random, 4, 255);
  unsigned colors = 0;
  const unsigned color_shape = uniform(random, 0, 9);
  if (color_shape == 0) {
    colors = 0;
  } else if (color_shape < 8) {
    colors = uniform(random, 1, 20);
  } else if (color_shape == 8) {
    colors = uniform(random, 90, 300);
  } else {
    colors = uniform(random, 1000, 65535);
  }
  pcd.header(signature, mode, colors);
  for (unsigned i = 0; i < colors; ++i) {
    pcd.color(uniform(random, 0, 255), uniform(random, 0, 255), uniform(random, 0, 255),
              chance(random, 0.1) ? uniform(random, 0, 255) : 0);
  }
  const unsigned stitches = chance(random, 0.1) ? 0 : uniform(random, 1, 300);
  pcd.le16(chance(random, 0.02) ? 65535 : stitches);
  for (unsigned counted = 0; counted < stitches;) {
    const unsigned what = uniform(random, 0, 99);
    if (what < 8) {
      pcd.color_change(chance(random, 0.2) ? uniform(random, 0, 255) : uniform(random, 0, colors));
    } else if (what < 14) {  // a kind with no meaning
      unsigned kind = uniform(random, 1, 255);
      if (kind == 2 || kind == 3) kind = 1;
      pcd.record(uniform(random, 0, 0xffffff), uniform(random, 0, 255),
                 uniform(random, 0, 0xffffff), uniform(random, 0, 255), kind);
    } else {
      const bool top = chance(random, 0.05);
      unsigned x = 0, y = 0;
      switch (uniform(random, 0, 3)) {
        case 0:  // anywhere
          x = uniform(random, 0, 0xffffff);
          y = uniform(random, 0, 0xffffff);
          break;
        case 1:  // whole numbers and simple fractions
          x = uniform(random, 0, 300) * 256 + 64 * uniform(random, 0, 3);
          y = uniform(random, 0, 300) * 256 + 128 * uniform(random, 0, 1);
          break;
        case 2:  // near the limits
          x = 0xffffff - uniform(random, 0, 600);
          y = uniform(random, 0, 600);
          break;
        default:  // around six significant digits
          x = uniform(random, 99990, 100010) * 256 + uniform(random, 0, 255);
          y = uniform(random, 9990, 10010) * 256 + uniform(random, 0, 255);
          break;
      }
      pcd.record(x, top ? uniform(random, 1, 255) : 0, y, top ? uniform(random, 0, 255) : 0,
                 chance(random, 0.2) ? 2 : 0);
      ++counted;
    }
  }
  switch (uniform(random, 0, 5)) {
    case 0:
      pcd.bmp_name("");
      break;
    case 1: {  // all 13 bytes, no NUL
      std::string name = odd_text(random, 13);
      std::replace(name.begin(), name.end(), '\0', 'N');
      pcd.text(name);
      break;
    }
    case 2:
      pcd.text(odd_text(random, 13));
      break;
    default:
      pcd.bmp_name(bmp_names[uniform(random, 0, std::size(bmp_names) - 1)]);
      break;
  }
  switch (uniform(random, 0, 4)) {
    case 0:
      break;
    case 1:
      pcd.text(remarks[uniform(random, 1, std::size(remarks) - 1)]);
      break;
    case 2:
      pcd.text(odd_text(random, uniform(random, 1, 200)));
      break;
    case 3:
      pcd.text(odd_text(random, uniform(random, 1000, 70000)));
      break;
    default: {
      std::string line = "Line of a remark.\n";
      std::string text;
      const unsigned count = uniform(random, 1, 4000);
      for (unsigned i = 0; i < count; ++i) text += line;
      pcd.text(text);
      break;
    }
  }
  if (chance(random, 0.15)) {  // cut short anywhere
    pcd.data.resize(uniform(random, 0, static_cast<unsigned>(pcd.data.size())));
  }
  return pcd.data;
}

bool write_file(const std::string& path, const bytes& data) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t written = 0;
  while (written < data.size()) {
    const ssize_t count = write(fd, data.data() + written, data.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      close(fd);
      return false;
    }
    written += static_cast<std::size_t>(count);
  }
  return close(fd) == 0;
}

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: make_designs realistic|varied|large COUNT DIR [SEED]\n");
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) usage();
  const std::string_view kind = argv[1];
  if (kind != "realistic" && kind != "varied" && kind != "large") usage();
  char* end = nullptr;
  const unsigned long count = std::strtoul(argv[2], &end, 10);
  if (*argv[2] == '\0' || *end != '\0') usage();
  const std::string dir = argv[3];
  const unsigned long long seed = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 1;
  const int digits = std::max(6, static_cast<int>(std::to_string(count == 0 ? 0 : count - 1).size()));

  // Each design has its own seed, so the files do not depend on the threads.
  std::atomic<unsigned long> next{0};
  std::atomic<bool> failed{false};
  const auto work = [&] {
    std::string path;
    for (unsigned long i; (i = next.fetch_add(1)) < count && !failed;) {
      random_engine random(seed * 0x9e3779b97f4a7c15ULL + i);
      const bytes data = kind == "realistic" ? realistic_design(random, small_designs)
                         : kind == "large"   ? realistic_design(random, large_designs)
                                             : varied_design(random);
      char name[32];
      std::snprintf(name, sizeof name, "/%0*lu.pcd", digits, i);
      path = dir + name;
      if (!write_file(path, data)) {
        std::perror(path.c_str());
        failed = true;
      }
    }
  };
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work);
  work();
  for (auto& worker : workers) worker.join();
  return failed ? 1 : 0;
}
