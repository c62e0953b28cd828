// Writes a small set of designs that look like real ones, for the picture
// of a gallery in the README and for trying the tools out:
//
//   make_sample_designs DIR
//
// writes flower.pcd (petals, a center and a stem in satin stitch),
// lettering.pcd (a word in satin columns, underlined), border.pcd (a frame
// of scallops and diamonds) and heart.pcd (a filled heart with an
// outline) into DIR.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

struct point {
  double x, y;  // in design units
};

struct rgb {
  unsigned red, green, blue;
};

class design {
 public:
  explicit design(std::vector<rgb> colors) : colors_(std::move(colors)) {}

  void change_to(unsigned color_number) { record(color_number, 0, 0, 0, 0, 3); }
  // Coordinates are unsigned: every design is moved 10 units from the
  // axes, so that its stitches may reach a little below 0.
  static constexpr double offset = 10;

  void stitch(point p) {
    p = {p.x + offset, p.y + offset};
    const auto x = static_cast<std::uint32_t>(std::lround(p.x * 256));
    const auto y = static_cast<std::uint32_t>(std::lround(p.y * 256));
    record(x & 255, x >> 8, y & 255, y >> 8, 0, stitches_++ == 0 ? 2 : 0);
  }
  // A jump to `p` without thread, then stitches from there.
  void jump(point p) {
    p = {p.x + offset, p.y + offset};
    const auto x = static_cast<std::uint32_t>(std::lround(p.x * 256));
    const auto y = static_cast<std::uint32_t>(std::lround(p.y * 256));
    record(x & 255, x >> 8, y & 255, y >> 8, 0, 2);
    ++stitches_;
  }
  // A satin column: a zigzag across the path from `a` to `b`, `width` wide.
  void satin(point a, point b, double width, double spacing = 0.35) {
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const int steps = std::max(1, static_cast<int>(length / spacing));
    const double nx = -(b.y - a.y) / length * width / 2, ny = (b.x - a.x) / length * width / 2;
    for (int i = 0; i <= steps; ++i) {
      const double t = static_cast<double>(i) / steps;
      const double side = i % 2 == 0 ? 1 : -1;
      stitch({a.x + (b.x - a.x) * t + side * nx, a.y + (b.y - a.y) * t + side * ny});
    }
  }
  // A running stitch along the points, stitches at most `step` long.
  void run(const std::vector<point>& path, double step = 1.2) {
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
      const point a = path[i], b = path[i + 1];
      const int steps = std::max(1, static_cast<int>(std::hypot(b.x - a.x, b.y - a.y) / step));
      for (int s = i == 0 ? 0 : 1; s <= steps; ++s) {
        const double t = static_cast<double>(s) / steps;
        stitch({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
      }
    }
  }

  void write(const std::string& path, const std::string& bmp_name,
             const std::string& remark) const {
    std::string bytes;
    const auto byte = [&bytes](unsigned value) { bytes.push_back(static_cast<char>(value)); };
    byte(50);
    byte(1);
    byte(colors_.size() & 255);
    byte(colors_.size() >> 8);
    for (const rgb& c : colors_) {
      byte(c.blue);
      byte(c.green);
      byte(c.red);
      byte(0);
    }
    byte(stitches_ & 255);
    byte(stitches_ >> 8);
    bytes += records_;
    std::string name = bmp_name;
    name.resize(13, '\0');
    bytes += name;
    bytes += remark;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
      std::perror(path.c_str());
      std::exit(1);
    }
  }

 private:
  void record(unsigned xf, unsigned xw, unsigned yf, unsigned yw, unsigned top, unsigned kind) {
    for (const unsigned value : {xf, xw & 255, xw >> 8, top, yf, yw & 255, yw >> 8, top, kind}) {
      records_.push_back(static_cast<char>(value));
    }
    if (stitches_ > 60000) {
      std::fprintf(stderr, "make_sample_designs: too many stitches\n");
      std::exit(1);
    }
  }

  std::vector<rgb> colors_;
  std::string records_;
  unsigned stitches_ = 0;
};

constexpr double pi = std::numbers::pi;

point on_circle(point center, double radius, double angle) {
  return {center.x + radius * std::cos(angle), center.y + radius * std::sin(angle)};
}

void make_flower(const std::string& dir) {
  design d({{214, 76, 140}, {250, 200, 40}, {60, 140, 60}, {240, 140, 180}});
  const point center{50, 60};
  // The stem and two leaves first, as they lie under the flower.
  d.change_to(2);
  d.jump({50, 5});
  for (double y = 5; y < 48; y += 0.4) {
    const double x = 50 + 2 * std::sin(y / 9);
    d.stitch({x + ((static_cast<int>(y / 0.4) % 2) != 0 ? 1.2 : -1.2), y});
  }
  for (const double side : {-1.0, 1.0}) {
    const point base{50 + 2 * std::sin(20 / 9.0), 20};
    for (double t = 0; t <= 1; t += 0.02) {
      const double along = 16 * t, half = 4 * std::sin(pi * t);
      const double flip = static_cast<int>(t * 50) % 2 == 0 ? 1 : -1;
      d.stitch({base.x + side * along * 0.9, base.y + along * 0.5 + flip * half});
    }
  }
  // Six petals in two pinks, each a zigzag across its width.
  for (int petal = 0; petal < 6; ++petal) {
    d.change_to(petal % 2 == 0 ? 0 : 3);
    const double angle = petal * pi / 3 + pi / 6;
    for (int i = 0; i <= 90; ++i) {
      const double t = i / 90.0;
      const double along = 6 + 20 * t, half = 8 * std::sin(pi * std::pow(t, 0.8));
      const double side = i % 2 == 0 ? half : -half;
      d.stitch({center.x + along * std::cos(angle) - side * std::sin(angle),
                center.y + along * std::sin(angle) + side * std::cos(angle)});
    }
  }
  // The center: a spiral of short stitches.
  d.change_to(1);
  for (double a = 0; a < 12 * pi; a += 0.35) d.stitch(on_circle(center, 7.5 * a / (12 * pi), a));
  d.write(dir + "/flower.pcd", "FLOWER.BMP", "Six petals in two pinks on a green stem.");
}

void make_lettering(const std::string& dir) {
  design d({{30, 50, 120}, {200, 40, 50}});
  // The word LOVE in satin columns, each letter 24 units high.
  using stroke = std::pair<point, point>;
  const std::vector<std::vector<stroke>> letters = {
      {{{0, 0}, {0, 24}}, {{0, 0}, {14, 0}}},
      {},
      {{{0, 24}, {8, 0}}, {{8, 0}, {16, 24}}},
      {{{0, 0}, {0, 24}}, {{0, 24}, {13, 24}}, {{0, 12}, {10, 12}}, {{0, 0}, {13, 0}}},
  };
  d.change_to(0);
  double left = 5;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    if (letters[i].empty()) {  // the O, a ring of satin
      const point center{left + 9, 12};
      d.jump(on_circle(center, 10, 0));
      for (int s = 0; s <= 300; ++s) {
        const double a = 2 * pi * s / 300;
        d.stitch(on_circle(center, s % 2 == 0 ? 11.5 : 8.5, a));
      }
      left += 24;
      continue;
    }
    for (const auto& [a, b] : letters[i]) {
      d.jump({left + a.x, 10 + a.y - 10});
      d.satin({left + a.x, a.y}, {left + b.x, b.y}, 3.2);
    }
    left += 22;
  }
  d.change_to(1);
  d.jump({4, -5});
  d.satin({4, -5}, {left - 4, -5}, 1.6, 0.3);
  d.write(dir + "/lettering.pcd", "LOVE.BMP", "Lettering: LOVE, underlined in red.");
}

void make_border(const std::string& dir) {
  design d({{20, 120, 120}, {210, 160, 40}, {90, 60, 40}});
  const double width = 120, height = 80;
  // Scallops along all four sides.
  d.change_to(0);
  std::vector<point> path;
  const auto side = [&](point from, point to, int arcs) {
    for (int arc = 0; arc < arcs; ++arc) {
      for (int s = 0; s <= 16; ++s) {
        const double t = (arc + s / 16.0) / arcs;
        const double bulge = 4 * std::sin(pi * s / 16.0);
        const double dx = to.x - from.x, dy = to.y - from.y, length = std::hypot(dx, dy);
        path.push_back(
            {from.x + dx * t - dy / length * bulge, from.y + dy * t + dx / length * bulge});
      }
    }
  };
  side({0, 0}, {width, 0}, 12);
  side({width, 0}, {width, height}, 8);
  side({width, height}, {0, height}, 12);
  side({0, height}, {0, 0}, 8);
  d.run(path, 0.8);
  // A diamond at each corner and at the middle of each side.
  d.change_to(1);
  for (const point c : std::vector<point>{{0, 0},
                                          {width / 2, 0},
                                          {width, 0},
                                          {width, height / 2},
                                          {width, height},
                                          {width / 2, height},
                                          {0, height},
                                          {0, height / 2}}) {
    d.jump({c.x, c.y - 4});
    for (int s = 0; s <= 40; ++s) {
      const double t = s / 40.0, a = 2 * pi * t;
      const double r = s % 2 == 0 ? 4.5 : 1;
      d.stitch({c.x + r * std::sin(a) * 0.8, c.y - r * std::cos(a)});
    }
  }
  // An inner line in running stitch.
  d.change_to(2);
  d.jump({8, 8});
  d.run({{8, 8}, {width - 8, 8}, {width - 8, height - 8}, {8, height - 8}, {8, 8}});
  d.write(dir + "/border.pcd", "BORDER.BMP", "A scalloped border with diamonds.");
}

void make_heart(const std::string& dir) {
  design d({{200, 20, 40}, {120, 10, 20}});
  const auto heart = [](double t, double scale) {
    const double x = 16 * std::pow(std::sin(t), 3);
    const double y = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
    return point{40 + x * scale, 40 + y * scale};
  };
  // A fill of rows across the heart, then its outline.
  d.change_to(0);
  for (int row = 0; row < 160; ++row) {
    const double t = pi * row / 159;
    const point right = heart(t, 2.2), left{80 - right.x, right.y};
    d.stitch(row % 2 == 0 ? left : right);
    d.stitch(row % 2 == 0 ? right : left);
  }
  d.change_to(1);
  for (int s = 0; s <= 400; ++s) {
    const double t = 2 * pi * s / 400;
    d.stitch(heart(t, s % 2 == 0 ? 2.35 : 2.15));
  }
  d.write(dir + "/heart.pcd", "HEART.BMP", "A filled heart, outlined.");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_designs DIR\n");
    return 1;
  }
  make_flower(argv[1]);
  make_lettering(argv[1]);
  make_border(argv[1]);
  make_heart(argv[1]);
  return 0;
}
