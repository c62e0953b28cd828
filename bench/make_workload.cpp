// Writes the benchmark designs, each with the listing it must give.
//
//   make_workload DIR
//
// writes to DIR:
//   regular.pcd/.txt  the largest regular design: 65535 colors, 65535
//                     stitches of kinds 0 and 2 with random fractions, a
//                     color change every 500 stitches, a BMP name, a remark
//   flood.pcd/.txt    stitch count 1, five million records of other kinds,
//                     then one stitch
//   small.pcd/.txt    a rich design of 119 bytes
//   realistic.pcd/.txt  12 colors, 30,000 stitches in short moves, 40 color
//                     changes
//   remark.pcd/.txt   a design whose remark is 1 GiB (a short text, then a
//                     hole in a sparse file, whose first NUL ends the text)
//   text.pcd/.txt     a design whose remark is 1 GiB of text lines
//   many/NNNN.pcd     2,000 small designs, for the summary of many files
//
// The listings are made here with the C library's own formatting, not with
// the tool's code, so the benchmark checks the tool against an independent
// account of the format.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// A file written in full or not at all: any failure ends the generator.
class output_file {
 public:
  explicit output_file(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
    if (file_ == nullptr) {
      std::perror(path.c_str());
      std::exit(1);
    }
  }
  ~output_file() {
    if (std::fclose(file_) != 0) {
      std::perror("close");
      std::exit(1);
    }
  }
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;

 protected:
  std::FILE* file_;
};

class design_writer : public output_file {
 public:
  using output_file::output_file;
  void byte(unsigned value) { std::fputc(static_cast<int>(value & 0xff), file_); }
  void le16(unsigned value) {
    byte(value);
    byte(value >> 8);
  }
  void header(unsigned mode, unsigned colors) {
    byte(50);  // signature
    byte(mode);
    le16(colors);
  }
  void color(unsigned red, unsigned green, unsigned blue) {
    byte(blue);
    byte(green);
    byte(red);
    byte(0);  // spare
  }
  void record(unsigned xf, unsigned xw, unsigned xt, unsigned yf, unsigned yw, unsigned yt,
              unsigned kind) {
    byte(xf);
    le16(xw);
    byte(xt);
    byte(yf);
    le16(yw);
    byte(yt);
    byte(kind);
  }
  void text(const std::string& bytes) { std::fwrite(bytes.data(), 1, bytes.size(), file_); }
  void bmp_name(const std::string& name) {
    text(name);
    for (std::size_t i = name.size(); i < 13; ++i) byte(0);
  }
};

class listing_writer : public output_file {
 public:
  using output_file::output_file;
  std::FILE* get() { return file_; }
  void stitch(unsigned xf, unsigned xw, unsigned yf, unsigned yw, unsigned kind) {
    std::fprintf(file_, "%g %g %u\n", xw + xf / 256.0, yw + yf / 256.0, kind);
  }
  void strange(unsigned xf, unsigned xw, unsigned xt, unsigned yw, unsigned yt, unsigned kind) {
    std::fprintf(file_, "Strange stitch record: %2x %5u %2x %5u %2x %2x\n", xf, xw, xt, yw, yt,
                 kind);
  }
};

// The header and a map of random colors, with their listing.
void random_colors(design_writer& pcd, listing_writer& txt, std::mt19937& random, unsigned mode,
                   const char* mode_line, unsigned count) {
  pcd.header(mode, count);
  std::fprintf(txt.get(), "%s\n%u colors (red green blue):\n", mode_line, count);
  for (unsigned i = 0; i < count; ++i) {
    const unsigned red = random() & 255, green = random() & 255, blue = random() & 255;
    pcd.color(red, green, blue);
    std::fprintf(txt.get(), "color %2u: %3u %3u %3u\n", i, red, green, blue);
  }
}

void make_regular(const std::string& dir) {
  design_writer pcd(dir + "/regular.pcd");
  listing_writer txt(dir + "/regular.txt");
  std::mt19937 random(1);
  random_colors(pcd, txt, random, 1, "mode: MAXI", 65535);
  pcd.le16(65535);
  std::fprintf(txt.get(), "65535 stitches\n");
  for (unsigned i = 0; i < 65535; ++i) {
    if (i % 500 == 0) {
      pcd.record(i / 500 % 256, 0, 0, 0, 0, 0, 3);
      std::fprintf(txt.get(), "color %u\n", i / 500 % 256);
    }
    const unsigned xf = random() & 255, xw = random() % 4000, yf = random() & 255,
                   yw = random() % 4000, kind = (random() & 1) * 2;
    pcd.record(xf, xw, 0, yf, yw, 0, kind);
    txt.stitch(xf, xw, yf, yw, kind);
  }
  pcd.bmp_name("LARGEST.BMP");
  pcd.text("The largest regular design.");
  std::fprintf(txt.get(), "BMP: LARGEST.BMP\nRemark:\nThe largest regular design.\n");
}

void make_flood(const std::string& dir) {
  design_writer pcd(dir + "/flood.pcd");
  listing_writer txt(dir + "/flood.txt");
  std::mt19937 random(2);
  pcd.header(3, 0);
  pcd.le16(1);
  std::fprintf(txt.get(), "mode: large frame\n1 stitches\n");
  for (unsigned i = 0; i < 5'000'000; ++i) {
    const unsigned xf = random() & 255, xw = random() & 0xffff, xt = random() & 255,
                   yf = random() & 255, yw = random() & 0xffff, yt = random() & 255;
    unsigned kind = random() & 255;
    if (kind == 0 || kind == 2 || kind == 3) kind = 1;
    pcd.record(xf, xw, xt, yf, yw, yt, kind);
    txt.strange(xf, xw, xt, yw, yt, kind);
  }
  pcd.record(128, 10, 0, 64, 20, 0, 0);
  txt.stitch(128, 10, 64, 20, 0);
  pcd.bmp_name("");
}

void make_small(const std::string& dir) {
  {
    design_writer pcd(dir + "/small.pcd");
    pcd.header(0, 2);
    pcd.color(255, 0, 0);
    pcd.color(0, 0, 255);
    pcd.le16(7);
    pcd.record(0, 0, 0, 0, 0, 0, 3);
    for (unsigned i = 0; i < 4; ++i)
      pcd.record(i * 64, i * 10, 0, 255 - i, i * 20, 0, i == 0 ? 2 : 0);
    pcd.record(1, 0, 0, 0, 0, 0, 3);
    pcd.record(5, 6, 0, 7, 8, 0, 9);
    for (unsigned i = 0; i < 3; ++i) pcd.record(i, 1000 + i, 0, 128, 2000, 0, 0);
    pcd.bmp_name("SMALL.BMP");
    pcd.text("Hi");
  }
  listing_writer txt(dir + "/small.txt");
  std::fprintf(txt.get(), "mode: 9mm\n2 colors (red green blue):\n");
  std::fprintf(txt.get(), "color  0: 255   0   0\ncolor  1:   0   0 255\n7 stitches\ncolor 0\n");
  for (unsigned i = 0; i < 4; ++i) txt.stitch(i * 64, i * 10, 255 - i, i * 20, i == 0 ? 2 : 0);
  std::fprintf(txt.get(), "color 1\n");
  txt.strange(5, 6, 0, 8, 0, 9);
  for (unsigned i = 0; i < 3; ++i) txt.stitch(i, 1000 + i, 128, 2000, 0);
  std::fprintf(txt.get(), "BMP: SMALL.BMP\nRemark:\nHi\n");
}

void make_remark(const std::string& dir) {
  const std::string path = dir + "/remark.pcd";
  {
    design_writer pcd(path);
    pcd.header(1, 0);
    pcd.le16(0);
    pcd.bmp_name("");
    pcd.text("A remark of one gibibyte, most of it a hole.");
  }
  if (truncate(path.c_str(), 4 + 2 + 13 + (off_t{1} << 30)) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  listing_writer txt(dir + "/remark.txt");
  std::fprintf(txt.get(),
               "mode: MAXI\n0 stitches\nRemark:\nA remark of one gibibyte, most of it a hole.\n");
}

void make_realistic(const std::string& dir) {
  design_writer pcd(dir + "/realistic.pcd");
  listing_writer txt(dir + "/realistic.txt");
  std::mt19937 random(3);
  random_colors(pcd, txt, random, 2, "mode: small frame", 12);
  pcd.le16(30000);
  std::fprintf(txt.get(), "30000 stitches\n");
  // Stitches move a few units at a time over a 100 by 100 frame, as a
  // needle does; a color change every 750 stitches.
  unsigned x = 50 * 256, y = 50 * 256;
  for (unsigned i = 0; i < 30000; ++i) {
    if (i % 750 == 0) {
      pcd.record(i / 750 % 12, 0, 0, 0, 0, 0, 3);
      std::fprintf(txt.get(), "color %u\n", i / 750 % 12);
    }
    x = (x + random() % 1024 - 512) % (100 * 256);
    y = (y + random() % 1024 - 512) % (100 * 256);
    pcd.record(x & 255, x >> 8, 0, y & 255, y >> 8, 0, 0);
    txt.stitch(x & 255, x >> 8, y & 255, y >> 8, 0);
  }
  pcd.bmp_name("FLOWERS.BMP");
  pcd.text("Flowers in twelve colors.");
  std::fprintf(txt.get(), "BMP: FLOWERS.BMP\nRemark:\nFlowers in twelve colors.\n");
}

void make_text_remark(const std::string& dir) {
  design_writer pcd(dir + "/text.pcd");
  listing_writer txt(dir + "/text.txt");
  pcd.header(1, 0);
  pcd.le16(0);
  pcd.bmp_name("NOTES.BMP");
  std::fprintf(txt.get(), "mode: MAXI\n0 stitches\nBMP: NOTES.BMP\nRemark:\n");
  std::string block;
  for (unsigned line = 0; block.size() < (1u << 16); ++line) {
    block += "Line " + std::to_string(line) + " of the notes that go with this design.\n";
  }
  block.resize(1u << 16);
  for (unsigned i = 0; i < (1u << 14); ++i) {
    pcd.text(block);
    std::fwrite(block.data(), 1, block.size(), txt.get());
  }
  std::fputc('\n', txt.get());
}

void make_many(const std::string& dir) {
  const std::string folder = dir + "/many";
  if (mkdir(folder.c_str(), 0755) != 0) {
    std::perror(folder.c_str());
    std::exit(1);
  }
  for (unsigned i = 0; i < 2000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/%04u.pcd", i);
    design_writer pcd(folder + name);
    pcd.header(i % 4, 2);
    pcd.color(i & 255, 0, 0);
    pcd.color(0, 0, 255);
    pcd.le16(5);
    for (unsigned s = 0; s < 5; ++s) pcd.record(s * 40, i + s, 0, 0, s * 3, 0, 0);
    pcd.bmp_name("MANY.BMP");
    pcd.text("One of many.");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_workload DIR\n");
    return 1;
  }
  const std::string dir = argv[1];
  make_small(dir);
  make_regular(dir);
  make_flood(dir);
  make_remark(dir);
  make_realistic(dir);
  make_text_remark(dir);
  make_many(dir);
  return 0;
}
