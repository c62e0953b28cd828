#include "paint/pixel_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace stichel {

// Where a stroke reaches in its buffer: each row's first and last column.
struct reached {
  int* first = nullptr;
  int* last = nullptr;
  int* top = nullptr;  // the first and last rows reached
  int* bottom = nullptr;
  // Each row's run of columns known to be whole, or none (first past
  // last): coverage that only grows up to whole cannot change there.
  int* whole_first = nullptr;
  int* whole_last = nullptr;
};

// The rows or columns `first` to `last`, none where first is past last.
struct index_range {
  int first, last;
};

// The pixels shapes are laid under, as far as they are known to be opaque:
// each row's blocks of opaque_block pixels all opaque, a bit each (see
// pixel_canvas). Nothing laid under an opaque pixel shows, so a shape
// passes over such blocks, and what it costs is bounded by the pixels it
// can still change. A block not known to be opaque is drawn: the bits
// are only ever set, as a pixel that is opaque stays so.
struct laid_pixels {
  static constexpr int block = 8;
  const std::uint64_t* opaque;  // the first row's words
  std::size_t words;            // of each row
  int first_row;
  // The canvas's work so far: a row of a shape looked at, and 16 pixels
  // drawn, are one each (pixel_canvas::spent).
  std::int64_t* work;

  void worked_row(index_range drawn) const {
    *work += 1 + std::max(drawn.last - drawn.first + 1, 0) / 64;
  }

  const std::uint64_t* row(int y) const {
    return opaque + static_cast<std::size_t>(y - first_row) * words;
  }
  static bool set(const std::uint64_t* bits, int block_index) {
    return (bits[static_cast<std::size_t>(block_index) / 64] >> (block_index % 64) & 1) != 0;
  }
  // The first block from `from` to before `end` whose bit is `value`, or end.
  static int next(const std::uint64_t* bits, int from, int end, bool value) {
    while (from < end) {
      std::uint64_t word = bits[static_cast<std::size_t>(from) / 64];
      if (!value) word = ~word;
      word &= ~std::uint64_t{0} << (from % 64);
      if (word != 0) return std::min(end, from / 64 * 64 + __builtin_ctzll(word));
      from = (from / 64 + 1) * 64;
    }
    return end;
  }

  // The parts of the columns `range` of row y to draw: the range less the
  // opaque blocks at its ends and its longest run of opaque blocks within,
  // none, one part or two.
  int shown(int y, index_range range, index_range (&parts)[2]) const {
    if (range.first > range.last) return 0;
    const std::uint64_t* bits = row(y);
    const int first_block = range.first / block, last_block = range.last / block;
    const int first_shown = next(bits, first_block, last_block + 1, false);
    if (first_shown > last_block) return 0;
    int last_shown = last_block;
    while (set(bits, last_shown)) --last_shown;
    index_range run{last_shown, last_shown - 1};  // the longest opaque run within
    for (int at = next(bits, first_shown, last_shown, true); at < last_shown;) {
      const int end = next(bits, at, last_shown, false);
      if (end - at > run.last - run.first + 1) run = {at, end - 1};
      at = next(bits, end, last_shown, true);
    }
    const index_range kept{std::max(range.first, first_shown * block),
                           std::min(range.last, last_shown * block + block - 1)};
    if (run.first > run.last) {
      parts[0] = kept;
      return 1;
    }
    parts[0] = {kept.first, run.first * block - 1};
    parts[1] = {run.last * block + block, kept.last};
    return 2;
  }
};

namespace {

// The share of a pixel that a shape covers whose edge lies `distance`
// from the pixel's center, where the shape is the points within
// `half_width` of its skeleton (a segment, a point, a circle): the overlap
// of a box one pixel wide about the center with the shape's cross-section.
// It keeps a thin line's weight, 2 × half_width per pixel across it.
inline double coverage(double distance, double half_width) {
  return std::max(std::min(distance + 0.5, half_width) - std::max(distance - 0.5, -half_width),
                  0.0);
}

// `share` (0 to 255) of the opaque `color` laid under `pixel`: the part
// of the pixel not yet covered, 255 less its alpha, takes that share of
// the color, which is premultiplied "under". Each channel stays within
// the alpha, so that nothing carries from one to the next. Without a
// branch: whether a pixel at a shape's edge is covered cannot be foreseen.
inline void lay_under(std::uint32_t& pixel, std::uint32_t color, std::uint32_t share) {
  // Products of two bytes divided by 255 with rounding, exactly: a share
  // of 255 under a transparent pixel gives the color.
  std::uint32_t part = (255 - (pixel >> 24)) * share + 128;
  part = (part + (part >> 8)) >> 8;
  const auto mix = [part](std::uint32_t channels) {  // two channels at a time
    std::uint32_t sum = channels * part + 0x00800080u;
    sum += (sum >> 8) & 0x00ff00ffu;
    return (sum >> 8) & 0x00ff00ffu;
  };
  pixel += mix(color & 0x00ff00ffu) | mix(color >> 8 & 0x00ff00ffu) << 8;
}

constexpr double infinity = std::numeric_limits<double>::infinity();

// floor and ceil as integers, inline: the library's calls cost more than
// a pixel. Values are kept far inside int's range first.
inline int floor_int(double value) {
  const double kept = std::clamp(value, -1e9, 1e9);
  const int whole = static_cast<int>(kept);
  return whole - (kept < whole);
}
inline int ceil_int(double value) {
  const double kept = std::clamp(value, -1e9, 1e9);
  const int whole = static_cast<int>(kept);
  return whole + (kept > whole);
}

// The x for which `slope` × x + `at_zero` lies within [low, high].
struct span {
  double from, to;
};
// `per_slope` is 1 / slope, or 0 where the slope is 0.
inline span solve(double per_slope, double at_zero, double low, double high) {
  if (per_slope == 0) {
    return at_zero >= low && at_zero <= high ? span{-infinity, infinity} : span{1, 0};
  }
  const double a = (low - at_zero) * per_slope, b = (high - at_zero) * per_slope;
  return {std::min(a, b), std::max(a, b)};
}

inline double inverse(double slope) { return std::abs(slope) < 1e-12 ? 0 : 1 / slope; }

// The rows or columns whose centers lie within [from, to], from `first`
// to before `end`.
[[gnu::always_inline]] inline index_range centers_within(double from, double to, int first, int end) {
  return {std::max(ceil_int(from - 0.5), first), std::min(floor_int(to - 0.5), end - 1)};
}

// Where a shape is drawn: the canvas's rows and columns, of pixels or of
// a stroke's coverage.
template <class Cell>
struct raster {
  Cell* cells;  // the first row's
  int width, first_row, end_row;
  std::ptrdiff_t stride;

  [[gnu::always_inline]] index_range rows(double top, double bottom) const {
    return centers_within(top, bottom, first_row, end_row);
  }
  [[gnu::always_inline]] index_range columns(span x) const { return centers_within(x.from, x.to, 0, width); }
  Cell* row(int y) const { return cells + (y - first_row) * stride; }
};

// A share of a pixel as a byte, 0 to 255.
inline std::uint32_t share_byte(double share) {
  // A share is never negative, so that adding a half rounds it.
  // NOLINTNEXTLINE(bugprone-incorrect-roundings)
  return static_cast<std::uint32_t>(share * 255 + 0.5);
}

inline void blend(std::uint32_t& pixel, std::uint32_t color, double share) {
  lay_under(pixel, color, share_byte(share));
}

// The share of a pixel beside a line `half_width` from its middle whose
// center lies `distance` (never negative) from the line: coverage() with
// its bounds worked out once per line, so that a row of such pixels costs
// a few operations each.
struct beside_share {
  double reach, most;  // half_width + 0.5; 2 × half_width up to whole
  explicit beside_share(double half_width)
      : reach(half_width + 0.5), most(std::min(2 * half_width, 1.0)) {}
  std::uint32_t operator()(double distance) const {
    return share_byte(std::clamp(reach - distance, 0.0, most));
  }
};

// What a shape's coverage does to a cell: lays its color under a pixel,
// or adds to a stroke's coverage, up to whole; and the same for the cells
// first to last of a row beside a line, the one at `origin` (at or before
// first) `across` from it, each next one `step` further. Where `fills`,
// the cells a shape covers wholly take whole().
struct blend_into {
  static constexpr bool fills = false;  // a pixel covered may show through
  std::uint32_t color;
  void operator()(std::uint32_t& pixel, double share) const { blend(pixel, color, share); }
  [[gnu::always_inline]] void beside(std::uint32_t* row, int origin, int first, int last, double across, double step,
              const beside_share& share) const {
    for (int x = first; x <= last; ++x) {
      lay_under(row[x], color, share(std::abs(across + (x - origin) * step)));
    }
  }
  std::uint32_t whole() const { return color; }
};
struct add_to {
  static constexpr bool fills = true;
  void operator()(std::uint8_t& covered, double share) const { add(covered, share_byte(share)); }
  [[gnu::always_inline]] void beside(std::uint8_t* row, int origin, int first, int last, double across, double step,
              const beside_share& share) const {
    for (int x = first; x <= last; ++x) add(row[x], share(std::abs(across + (x - origin) * step)));
  }
  std::uint8_t whole() const { return 255; }
  static void add(std::uint8_t& covered, std::uint32_t share) {
    covered = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, covered + share));
  }
};

// A segment from `a`, `length` pixels along the unit vector (ux, uy).
struct segment {
  pixel_point a;
  double ux, uy, length;

  segment(pixel_point from, pixel_point to) : a(from) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    length = std::sqrt(dx * dx + dy * dy);
    ux = length > 0 ? dx / length : 1;
    uy = length > 0 ? dy / length : 0;
  }
};

// Calls outside(word, along, across) for each pixel whose center lies
// within `reach` of the segment near its ends, where `along` is the
// center's position along the segment from a (negative before it, at or
// past its length beyond it) and `across` its signed distance from the
// segment's line; and beside(row, origin, first, last, across) for the
// pixels `first` to `last` of a row whose centers lie beside it, along
// [0, length), where `across` is that of the center of pixel `origin` (at
// or before first), growing by the segment's uy from one pixel to the
// next. Most pixels of a long line are beside it. Pixels beside it within
// `solid` of its line (none where `solid` is not above 0) are wholly
// covered: they become `solid_color`. Where `touched` is given, each row's
// first and last column reached, and the first and last row, are widened
// to take in what is drawn, and the pixels of a row that are whole in it
// already may be passed over.
//
// Without `reaches_before_a`, no pixel before a takes a share: outside()
// leaves those there alone.
//
// kind_of(low, high) tells how a row is drawn whose centers lie from `low`
// to `high` along the segment, both infinite where the row reaches its
// ends: passed over, drawn as said, or each pixel by outside(); for a row
// drawn by pixel, kind_of.reaching(low, high, f) calls f(from, to) for
// each stretch along the segment, in order, where a pixel may take a
// share, and only those pixels are drawn.
enum class row_kind : std::uint8_t { passed_over, plain, by_pixel };

// The part of `range` within `window`, empty (first past last) where
// none is.
[[gnu::always_inline]] inline index_range within(index_range range, index_range window) {
  return {std::max(range.first, window.first), std::min(range.last, window.last)};
}

// The pixels of `near` outside the run `whole` of a row: none, one part or
// two, each drawn on its own.
struct parts_left {
  index_range part[4];
  int count = 0;
};
[[gnu::always_inline]] inline parts_left outside_of(index_range near, index_range whole) {
  parts_left left;
  if (near.first > near.last) return left;
  if (whole.first > whole.last || whole.last < near.first || whole.first > near.last) {
    left.part[left.count++] = near;
    return left;
  }
  if (near.first < whole.first) left.part[left.count++] = {near.first, whole.first - 1};
  if (whole.last < near.last) left.part[left.count++] = {whole.last + 1, near.last};
  return left;
}

// Rows whose pixels reached are all hidden under those `laid` are passed
// over, and so is any part of a row that they hide. Where `passes_whole`,
// `touched` is given with each row's run of whole pixels: those are
// passed over, and the run is kept.
//
// Each way is a function of its own, not inlined where it is called: the
// two together inlined would grow the code of the one that does not pass
// over what is whole, and slow it.
template <bool passes_whole, class Cell, class Beside, class Outside, class KindOf>
[[gnu::noinline]] void for_pixels_near_as(const raster<Cell>& target, const segment& s,
                                          double reach, Beside beside, Outside outside,
                                          double solid, Cell solid_color, const reached& touched,
                                          KindOf kind_of, const laid_pixels& laid,
                                          bool reaches_before_a) {
  const pixel_point b{s.a.x + s.ux * s.length, s.a.y + s.uy * s.length};
  const index_range rows = target.rows(std::min(s.a.y, b.y) - reach, std::max(s.a.y, b.y) + reach);
  if (rows.first > rows.last) return;
  const double per_ux = inverse(s.ux), per_uy = inverse(s.uy);
  int touched_top = rows.last, touched_bottom = rows.first;
  const auto touch = [&](int y, const index_range& near) {
    if (touched.first == nullptr) return;
    const int at_row = y - target.first_row;
    touched.first[at_row] = std::min(touched.first[at_row], near.first);
    touched.last[at_row] = std::max(touched.last[at_row], near.last);
    touched_top = std::min(touched_top, y);
    touched_bottom = std::max(touched_bottom, y);
  };
  // Once a row is drawn, its run of whole pixels takes in those `filled`
  // and the whole ones next to it.
  const auto note_whole = [&](int y, index_range filled, const Cell* row) {
    if (!passes_whole) return;
    int& first = touched.whole_first[y - target.first_row];
    int& last = touched.whole_last[y - target.first_row];
    if (filled.first <= filled.last) {
      if (filled.first <= last + 1 && filled.last >= first - 1) {
        first = std::min(first, filled.first);
        last = std::max(last, filled.last);
      } else if (filled.last - filled.first > last - first) {
        first = filled.first;
        last = filled.last;
      }
    }
    if (first > last) return;
    while (first > 0 && row[first - 1] == solid_color) --first;
    while (last + 1 < target.width && row[last + 1] == solid_color) ++last;
    // The stroke's rows, whose runs end_stroke() forgets: a run noted in
    // a row outside them passed over the next stroke's pixels there, in
    // whichever band the room painted next.
    touched_top = std::min(touched_top, y);
    touched_bottom = std::max(touched_bottom, y);
  };
  // Calls visit(x) for the pixels of `part`, a part of a row drawn pixel
  // by pixel, that lie along the segment where kind_of.reaching() says a
  // share may be taken: the gaps between dashes are passed over. The
  // stretches come in order along the segment, so their columns come in
  // order too, and each is cut where the one before ended.
  const auto visit_reaching = [&](index_range part, double along_at_zero, auto&& visit) {
    const auto along_of = [&](int x) { return (x + 0.5) * s.ux + along_at_zero; };
    const double low = std::min(along_of(part.first), along_of(part.last)),
                 high = std::max(along_of(part.first), along_of(part.last));
    index_range done{part.last + 1, part.last};
    kind_of.reaching(low - 1, high + 1, [&](double from, double to) {
      index_range columns =
          within(target.columns(solve(per_ux, along_at_zero, from - 1e-3, to + 1e-3)), part);
      if (done.first <= done.last) {
        if (s.ux >= 0) {
          columns.first = std::max(columns.first, done.last + 1);
        } else {
          columns.last = std::min(columns.last, done.first - 1);
        }
      }
      if (columns.first > columns.last) return;
      for (int x = columns.first; x <= columns.last; ++x) visit(x);
      done = done.first <= done.last ? index_range{std::min(done.first, columns.first),
                                                   std::max(done.last, columns.last)}
                                     : columns;
    });
  };
  // The parts of the pixels `reached` in a row to draw, none where the
  // row is passed over: those not hidden and, where `passes_whole`,
  // outside the row's run of whole pixels. A stroke's coverage only grows
  // up to whole: where a row's pixels are whole already, nothing drawn
  // there changes them.
  const auto parts_to_draw = [&](int y, index_range reached) {
    parts_left shown;
    if constexpr (passes_whole) {
      const int at_row = y - target.first_row;
      const parts_left outside =
          outside_of(reached, {touched.whole_first[at_row], touched.whole_last[at_row]});
      for (int i = 0; i < outside.count; ++i) {
        index_range parts[2];
        const int count = laid.shown(y, outside.part[i], parts);
        for (int j = 0; j < count; ++j) shown.part[shown.count++] = parts[j];
        // A part hidden wholly is as good as whole: nothing the stroke
        // lays there shows, so its later segments pass over it as they
        // do over what they cover wholly (a stroke under another as wide,
        // such as a thread under its sheen, costs no more than it).
        if (count == 0) note_whole(y, outside.part[i], target.row(y));
      }
    } else {
      index_range parts[2];
      shown.count = laid.shown(y, reached, parts);
      for (int j = 0; j < shown.count; ++j) shown.part[j] = parts[j];
    }
    return shown;
  };
  // Whether a row's run of whole pixels holds every pixel the segment
  // reaches in it, found before the row's pixels are: a point within
  // reach of the segment, dy from its rows, lies within
  // sqrt(reach² − dy²) of its columns. A long stroke crosses a row many
  // times over where it is whole.
  const double x_least = std::min(s.a.x, b.x), x_most = std::max(s.a.x, b.x),
               y_least = std::min(s.a.y, b.y), y_most = std::max(s.a.y, b.y);
  const auto row_whole = [&](int y) {
    if (!passes_whole) return false;
    const int first = touched.whole_first[y - target.first_row],
              last = touched.whole_last[y - target.first_row];
    if (first > last) return false;
    // How far the pixels reached may lie beyond the segment's columns on
    // each side while the pixel before the run and the one after it are
    // not reached, less a margin for rounding.
    const double room_before = first == 0 ? infinity : x_least - first + 0.5,
                 room_after = last == target.width - 1 ? infinity : last + 1.5 - x_most;
    const double room = std::min(room_before, room_after) - 1e-3;
    if (!(room > 0)) return false;
    const double center = y + 0.5;
    const double dy = std::max({0.0, y_least - center, center - y_most});
    return reach * reach - dy * dy < room * room;
  };
  // The rows between those of the ends, more than reach × |ux| from
  // them, lie wholly beside the segment: each takes the few operations
  // that find where the band about the line crosses it. The rows at the
  // ends are found in full below.
  index_range middle{rows.last + 1, rows.last};
  if (per_uy != 0) {
    // A little inside, so that rounding cannot take in a row at an end.
    const double margin = reach * std::abs(s.ux) + 1e-6 * (1 + s.length);
    middle = target.rows(std::min(s.a.y, b.y) + margin, std::max(s.a.y, b.y) - margin);
  }
  for (int y = middle.first; y <= middle.last; ++y) {
    laid.worked_row({0, -1});
    if (row_whole(y)) continue;
    const double dy = y + 0.5 - s.a.y;
    const double across_at_zero = -s.a.x * s.uy - dy * s.ux;
    const double along_at_zero = -s.a.x * s.ux + dy * s.uy;
    const double from = (-reach - across_at_zero) * per_uy, to = (reach - across_at_zero) * per_uy;
    const span band{std::min(from, to), std::max(from, to)};
    const double from_along = band.from * s.ux + along_at_zero,
                 to_along = band.to * s.ux + along_at_zero;
    const row_kind kind =
        kind_of(std::min(from_along, to_along), std::max(from_along, to_along));
    if (kind == row_kind::passed_over) continue;
    const index_range near = target.columns(band);
    if (near.first > near.last) continue;
    const parts_left parts = parts_to_draw(y, near);
    for (int i = 0; i < parts.count; ++i) laid.worked_row(parts.part[i]);
    if (parts.count == 0) continue;
    Cell* row = target.row(y);
    const auto across = [&](int x) { return (x + 0.5) * s.uy + across_at_zero; };
    const auto along = [&](int x) { return (x + 0.5) * s.ux + along_at_zero; };
    index_range filled{near.last + 1, near.last};
    if (solid > 0 && kind != row_kind::by_pixel) {
      const double core_from = (-solid - across_at_zero) * per_uy,
                   core_to = (solid - across_at_zero) * per_uy;
      filled = within(
          target.columns({std::min(core_from, core_to), std::max(core_from, core_to)}), near);
    }
    const auto draw = [&](index_range part) {
      touch(y, part);
      if (kind == row_kind::by_pixel) {
        visit_reaching(part, along_at_zero, [&](int x) { outside(row[x], along(x), across(x)); });
        return;
      }
      if (filled.first > filled.last) {
        beside(row, near.first, part.first, part.last, across(near.first));
        return;
      }
      if (const index_range before = within({near.first, filled.first - 1}, part);
          before.first <= before.last) {
        beside(row, near.first, before.first, before.last, across(near.first));
      }
      const index_range solid_part = within(filled, part);
      if (solid_part.first <= solid_part.last) {
        std::fill(row + solid_part.first, row + solid_part.last + 1, solid_color);
        note_whole(y, solid_part, row);
      }
      if (const index_range after = within({filled.last + 1, near.last}, part);
          after.first <= after.last) {
        beside(row, filled.last + 1, after.first, after.last, across(filled.last + 1));
      }
    };
    for (int i = 0; i < parts.count; ++i) draw(parts.part[i]);
    note_whole(y, {near.last + 1, near.last}, row);
  }
  // A row at the ends reaches them, whatever lies along it.
  const row_kind kind = kind_of(-infinity, infinity);
  for (int y = rows.first; kind != row_kind::passed_over && y <= rows.last; ++y) {
    if (y == middle.first && middle.first <= middle.last) {
      y = middle.last;
      continue;
    }
    laid.worked_row({0, -1});
    if (row_whole(y)) continue;
    const double dy = y + 0.5 - s.a.y;
    // across(x) = (x - a.x) uy - dy ux and along(x) = (x - a.x) ux + dy uy,
    // both linear in the center's x.
    const double across_at_zero = -s.a.x * s.uy - dy * s.ux;
    const double along_at_zero = -s.a.x * s.ux + dy * s.uy;
    const auto along = [&](int x) { return (x + 0.5) * s.ux + along_at_zero; };
    const auto across = [&](int x) { return (x + 0.5) * s.uy + across_at_zero; };
    const span band = solve(per_uy, across_at_zero, -reach, reach);
    // The pixels reached, and those beside the segment.
    const span ends = solve(per_ux, along_at_zero, -reach, s.length + reach);
    const index_range near =
        target.columns({std::max(band.from, ends.from), std::min(band.to, ends.to)});
    if (near.first > near.last) continue;
    const span inside_span = solve(per_ux, along_at_zero, 0, s.length);
    index_range drawn = near;
    if constexpr (passes_whole) {
      // Of those, the pixels that can take a share: within reach of the
      // segment (beside it, or by an end), a little more so that rounding
      // cannot leave one out. Others take none, and need not be looked at.
      double reach_from = std::max(band.from, inside_span.from),
             reach_to = std::min(band.to, inside_span.to);
      const auto by_end = [&](pixel_point end) {
        const double from_end = y + 0.5 - end.y;
        if (std::abs(from_end) > reach) return;
        const double half = std::sqrt(reach * reach - from_end * from_end);
        reach_from = std::min(reach_from, end.x - half);
        reach_to = std::max(reach_to, end.x + half);
      };
      if (reaches_before_a) by_end(s.a);
      by_end(b);
      drawn = within(target.columns({reach_from - 1e-4, reach_to + 1e-4}), near);
    }
    const parts_left parts = parts_to_draw(y, drawn);
    for (int i = 0; i < parts.count; ++i) laid.worked_row(parts.part[i]);
    if (parts.count == 0) continue;
    index_range inside = within(target.columns(inside_span), near);
    // A center at b itself is left to the ends, where the next segment
    // may take it.
    if (inside.first <= inside.last && along(inside.first) >= s.length) ++inside.first;
    if (inside.first <= inside.last && along(inside.last) >= s.length) --inside.last;
    if (inside.first > inside.last || kind == row_kind::by_pixel) {
      inside = {near.last + 1, near.last};
    }
    index_range filled{inside.last + 1, inside.last};
    if (solid > 0) {
      const span core = solve(per_uy, across_at_zero, -solid, solid);
      filled = within(target.columns({std::max(core.from, inside_span.from),
                                      std::min(core.to, inside_span.to)}),
                      inside);
      if (filled.first > filled.last) filled = {inside.last + 1, inside.last};
    }
    // Within inside: beside it up to the filled pixels from its first, and
    // after them from the first past them.
    const int rest = std::max(filled.last + 1, inside.first);
    Cell* row = target.row(y);
    const auto at = [&](int x) { outside(row[x], along(x), across(x)); };
    const auto draw = [&](index_range part) {
      touch(y, part);
      if (kind == row_kind::by_pixel) {
        visit_reaching(part, along_at_zero, at);
        return;
      }
      for (int x = part.first; x <= std::min(part.last, inside.first - 1); ++x) at(x);
      if (const index_range before = within({inside.first, filled.first - 1}, part);
          before.first <= before.last) {
        beside(row, inside.first, before.first, before.last, across(inside.first));
      }
      if (const index_range solid_part = within(filled, part);
          solid_part.first <= solid_part.last) {
        std::fill(row + solid_part.first, row + solid_part.last + 1, solid_color);
        note_whole(y, solid_part, row);
      }
      if (const index_range after = within({rest, inside.last}, part);
          after.first <= after.last) {
        beside(row, rest, after.first, after.last, across(rest));
      }
      for (int x = std::max(part.first, inside.last + 1); x <= part.last; ++x) at(x);
    };
    for (int i = 0; i < parts.count; ++i) draw(parts.part[i]);
    note_whole(y, {near.last + 1, near.last}, row);
  }
  if (touched.first != nullptr && touched_top <= touched_bottom) {
    *touched.top = std::min(*touched.top, touched_top - target.first_row);
    *touched.bottom = std::max(*touched.bottom, touched_bottom - target.first_row);
  }
}

// Passing over what is whole costs a few operations a row, and pays
// where the rows of a segment are long: a segment lying along the rows,
// or a wide one. Threads a pixel or two wide crossing at random are drawn
// without it, at the cost they had.
template <class Cell, class Beside, class Outside, class KindOf>
void for_pixels_near(const raster<Cell>& target, const segment& s, double reach, Beside beside,
                     Outside outside, double solid, Cell solid_color, const reached& touched,
                     KindOf kind_of, const laid_pixels& laid, bool reaches_before_a = true) {
  constexpr double long_row = 32;  // pixels
  if (touched.whole_first != nullptr && 2 * reach >= long_row * std::abs(s.uy) &&
      s.length * std::abs(s.ux) + 2 * reach >= long_row) {
    for_pixels_near_as<true>(target, s, reach, beside, outside, solid, solid_color, touched,
                             kind_of, laid, reaches_before_a);
  } else {
    for_pixels_near_as<false>(target, s, reach, beside, outside, solid, solid_color, touched,
                              kind_of, laid, reaches_before_a);
  }
}

// The distance from a point `along` and `across` a segment's frame to the
// part [from, to] of the segment.
inline double distance_to_part(double along, double across, double from, double to) {
  const double beyond = along < from ? from - along : along > to ? along - to : 0;
  return beyond == 0 ? std::abs(across) : std::sqrt(beyond * beyond + across * across);
}

// Calls pixel(word, distance) for each pixel whose center lies from
// `inner` to `outer` of `center` and that is not known to be opaque in
// `laid`, with the distance of the pixel's center from it, and then
// laid_row(y, columns) for each part of a row so visited. A ring's hole,
// which it cannot change, is not visited: a ring as wide as the picture
// costs its band, not its disc, and where rings lie over one another only
// the pixels they have not covered wholly yet.
template <class Pixel, class Laid>
void for_pixels_around(const raster<std::uint32_t>& target, const laid_pixels& laid,
                       pixel_point center, double inner, double outer, Pixel pixel,
                       Laid laid_row) {
  const index_range rows = target.rows(center.y - outer, center.y + outer);
  for (int y = rows.first; y <= rows.last; ++y) {
    const double dy = y + 0.5 - center.y;
    const double half = std::sqrt(std::max(0.0, outer * outer - dy * dy));
    const index_range columns = target.columns({center.x - half, center.x + half});
    laid.worked_row(columns);
    std::uint32_t* row = target.row(y);
    // The pixels from first to last less those known to be opaque.
    const auto visit = [&](index_range reached) {
      index_range parts[2];
      const int count = laid.shown(y, reached, parts);
      for (int part = 0; part < count; ++part) {
        for (int x = parts[part].first; x <= parts[part].last; ++x) {
          const double dx = x + 0.5 - center.x;
          pixel(row[x], std::sqrt(dx * dx + dy * dy));
        }
        laid_row(y, parts[part]);
      }
    };
    if (std::abs(dy) >= inner) {
      visit(columns);
      continue;
    }
    const double hole = std::sqrt(inner * inner - dy * dy);
    const index_range left = target.columns({center.x - half, center.x - hole});
    visit({columns.first, std::min(left.last, columns.last)});
    visit({std::max(target.columns({center.x + hole, center.x + half}).first, left.last + 1),
           columns.last});
  }
}

// The rows of a line without dashes: each drawn as it lies.
struct plain_rows {
  row_kind operator()(double, double) const { return row_kind::plain; }
  template <class Stretch>
  void reaching(double low, double high, Stretch stretch) const {
    stretch(low, high);
  }
};

// A line from a to b, each pixel's share of it applied by `apply`.
// The ends of a line within a stroke: without `start_cap`, the pixels
// before a are left to the line that ends there; with a `next` line from
// b, the pixels past b that lie beside the next line are left to it, and
// the round end covers only the outside of the corner.
struct line_ends {
  bool start_cap = true;
  bool has_next = false;
  pixel_point next{};
};

template <class Cell, class Apply>
void draw_line(const raster<Cell>& target, pixel_point a, pixel_point b, double half_width,
               Apply apply, const reached& touched, const laid_pixels& laid,
               const line_ends& ends = {}) {
  const segment s(a, b);
  // Past b, a pixel's place along the next line: (along - length) times
  // along_next plus across times across_next.
  double along_next = 0, across_next = 0;
  if (ends.has_next) {
    const segment next(b, ends.next);
    along_next = s.ux * next.ux + s.uy * next.uy;
    across_next = s.uy * next.ux - s.ux * next.uy;
  }
  const beside_share share(half_width);
  for_pixels_near(
      target, s, half_width + 0.5,
      [&apply, &share, step = s.uy](Cell* row, int origin, int first, int last, double across) {
        apply.beside(row, origin, first, last, across, step, share);
      },
      [&s, half_width, &apply, &ends, along_next, across_next](Cell& cell, double along,
                                                               double across) {
        if (along < 0 && !ends.start_cap) return;
        // A pixel at b itself is the next line's, as a's is this one's.
        if (along >= s.length && ends.has_next &&
            (along - s.length) * along_next + across * across_next >= 0) {
          return;
        }
        apply(cell, coverage(distance_to_part(along, across, 0, s.length), half_width));
      },
      Apply::fills ? half_width - 0.5 : 0, apply.whole(), touched, plain_rows{}, laid,
      ends.start_cap);
}

// Where the dashes of a segment `length` long lie: dash k from
// k × (dash + gap) − offset along it, `dash` long, each cut to the segment.
struct dash_places {
  double length, dash, period, per_period, offset;
  double first_from = infinity, last_to = -infinity;  // where the dashes begin and end

  dash_places(double segment_length, const dash_pattern& dashes, double pattern_offset)
      : length(segment_length),
        dash(dashes.dash),
        period(dashes.dash + dashes.gap),
        per_period(1 / period),
        offset(pattern_offset) {
    const double first = ceil_int((offset - dash) / period) * period - offset,
                 last = floor_int((length + offset) / period) * period - offset;
    if (first <= length && last + dash >= 0 && first <= last) {
      first_from = std::max(first, 0.0);
      last_to = std::min(last + dash, length);
    }
  }

  // How a row whose centers lie from `low` to `high` along the segment is
  // drawn: passed over where every point lies more than `reach` from
  // every dash, as a plain line where all lie within one dash.
  row_kind kind_of(double low, double high, double reach) const {
    const double start = floor_int((low + offset) * per_period) * period - offset;
    const double end = std::min(start + dash, length), next = start + period;
    if (start + dash >= 0 && low >= std::max(start, 0.0) && high <= end) return row_kind::plain;
    if ((start + dash < 0 || low - end > reach) && (next > length || next - high > reach)) {
      return row_kind::passed_over;
    }
    return row_kind::by_pixel;
  }

  // Calls stretch(from, to) for each part of [low, high] along the
  // segment within `reach` of a dash, in order. No two overlap where the
  // gaps are at least 2 × reach.
  template <class Stretch>
  void each_near(double low, double high, double reach, Stretch stretch) const {
    if (first_from > last_to) return;
    for (int dash_index =
             floor_int((std::max(low, first_from - reach) + offset - dash - reach) * per_period);
         ; ++dash_index) {
      const double start = dash_index * period - offset;
      const double from = std::max(start, 0.0), to = std::min(start + dash, length);
      if (from - reach > high || from > length) return;
      if (from > to || to + reach < low) continue;
      stretch(std::max(low, from - reach), std::min(high, to + reach));
    }
  }

  // How far a point `along` the segment lies from the nearest dash, along
  // it: 0 within one, infinity where there is none.
  double beyond(double along) const {
    if (along < 0) return first_from - along;
    if (along > length) return along - last_to;
    const double start = floor_int((along + offset) * per_period) * period - offset;
    double nearest = infinity;
    if (start + dash >= 0) nearest = std::max(along - std::min(start + dash, length), 0.0);
    if (const double next = start + period; next <= length) nearest = std::min(nearest, next - along);
    return nearest;
  }
};

// The rows of a dashed line whose gaps are at least 2 × `reach`.
struct dashed_rows {
  const dash_places& places;
  double reach;
  row_kind operator()(double low, double high) const { return places.kind_of(low, high, reach); }
  template <class Stretch>
  void reaching(double low, double high, Stretch stretch) const {
    places.each_near(low, high, reach, stretch);
  }
};

// The same line in dashes: each dash is a line of its own, within the
// segment; one that runs on past a corner is drawn on the next segment
// too, and the two meet in round ends. Only the dashes that reach the
// target's rows are drawn.
template <class Cell, class Apply>
void draw_dashes(const raster<Cell>& target, pixel_point a, pixel_point b, double half_width,
                 const dash_pattern& dashes, double offset, Apply apply, const reached& touched,
                 const laid_pixels& laid) {
  const double period = dashes.dash + dashes.gap;
  if (!(dashes.gap > 0) || !(period > 0) || !(dashes.dash >= 0)) {
    draw_line(target, a, b, half_width, apply, touched, laid);
    return;
  }
  // Dashes finer than a pixel are seen as a fainter line: one of the same
  // weight, narrower by the share of the pattern that is drawn.
  if (period < 1) {
    draw_line(target, a, b, half_width * dashes.dash / period, apply, touched, laid);
    return;
  }
  const segment s(a, b);
  const double reach = half_width + 0.5;
  if (dashes.gap >= 2 * reach) {
    // No pixel is near two dashes: each pixel takes its share of the one
    // nearest, in one pass over the line.
    const dash_places places(s.length, dashes, offset);
    // Without a branch: whether a pixel lies by a dash or by a gap cannot
    // be foreseen.
    const auto share = [&places, half_width](double along, double across) {
      const double beyond = places.beyond(along);
      return coverage(std::sqrt(beyond * beyond + across * across), half_width);
    };
    for_pixels_near(
        target, s, reach,
        [&apply, step = s.uy, plain = beside_share(half_width)](Cell* row, int origin, int first,
                                                                int last, double across) {
          apply.beside(row, origin, first, last, across, step, plain);
        },
        [&apply, &share](Cell& cell, double along, double across) {
          apply(cell, share(along, across));
        },
        Apply::fills ? half_width - 0.5 : 0, apply.whole(), touched, dashed_rows{places, reach},
        laid);
    return;
  }
  double from = 0, to = s.length;
  if (std::abs(s.uy) > 1e-12) {
    const double top = (target.first_row - reach - s.a.y) / s.uy,
                 bottom = (target.end_row + reach - s.a.y) / s.uy;
    from = std::max(from, std::min(top, bottom));
    to = std::min(to, std::max(top, bottom));
  }
  if (from > to) return;
  for (int dash = floor_int((offset + from) / period);; ++dash) {
    const double start = dash * period - offset;
    if (start > to) break;
    const double dash_from = std::max(start, 0.0),
                 dash_to = std::min(start + dashes.dash, s.length);
    if (dash_from > dash_to) continue;
    draw_line(target, {s.a.x + s.ux * dash_from, s.a.y + s.uy * dash_from},
              {s.a.x + s.ux * dash_to, s.a.y + s.uy * dash_to}, half_width, apply, touched, laid);
  }
}

}  // namespace

laid_pixels pixel_canvas::laid() { return {opaque_.data(), opaque_words_, first_row_, &work_}; }

void pixel_canvas::note_opaque(int y, int first, int last) {
  static_assert(opaque_block == laid_pixels::block);
  std::uint64_t* bits = opaque_.data() + static_cast<std::size_t>(y - first_row_) * opaque_words_;
  const std::uint32_t* row = pixels_ + (y - first_row_) * stride_;
  for (int block = std::max(first, 0) / opaque_block; block <= last / opaque_block; ++block) {
    std::uint64_t& word = bits[static_cast<std::size_t>(block) / 64];
    const std::uint64_t bit = std::uint64_t{1} << (block % 64);
    if ((word & bit) != 0) continue;
    // The last block of a row may hold fewer pixels: those past the width
    // are never drawn.
    const int from = block * opaque_block, to = std::min(width_, from + opaque_block);
    std::uint32_t all = ~0u;
    for (int x = from; x < to; ++x) all &= row[x];
    if (all >> 24 == 255) word |= bit;
  }
}

void pixel_canvas::shape_laid() {
  if (++shapes_since_look_ < shapes_between_looks) return;
  shapes_since_look_ = 0;
  for (int block = 0; block * block_width < width_; ++block) {
    std::uint64_t& word = covered_blocks_[static_cast<std::size_t>(block / 64)];
    const std::uint64_t bit = std::uint64_t{1} << (block % 64);
    if ((word & bit) != 0) continue;
    const int from = block * block_width, to = std::min(width_, from + block_width);
    std::uint32_t all = ~0u;
    for (int y = first_row_; y < end_row_; ++y) {
      const std::uint32_t* row = pixels_ + (y - first_row_) * stride_;
      for (int x = from; x < to; ++x) all &= row[x];
    }
    if (all >> 24 == 255) word |= bit;
  }
}

bool pixel_canvas::hidden(double left, double right) const {
  // Columns outside the canvas are never drawn.
  const int first = std::max(floor_int(left), 0), last = std::min(ceil_int(right), width_ - 1);
  for (int block = first / block_width; block <= last / block_width; ++block) {
    if ((covered_blocks_[static_cast<std::size_t>(block / 64)] >> (block % 64) & 1) == 0) {
      return false;
    }
  }
  return true;
}

void pixel_canvas::lay_fabric(std::uint32_t pixel) {
  for (int y = first_row_; y < end_row_; ++y) {
    std::uint32_t* row = pixels_ + (y - first_row_) * stride_;
    for (int x = 0; x < width_; ++x) lay_under(row[x], pixel, 255);
  }
}

reached reach_of(stroke_buffer& room) {
  return {.first = room.first_.data(),
          .last = room.last_.data(),
          .top = &room.top_,
          .bottom = &room.bottom_,
          .whole_first = room.whole_first_.data(),
          .whole_last = room.whole_last_.data()};
}

stroke_buffer::stroke_buffer(int width, int rows)
    : cells_(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows)),
      first_(static_cast<std::size_t>(rows), width),
      last_(static_cast<std::size_t>(rows), -1),
      whole_first_(static_cast<std::size_t>(rows), width),
      whole_last_(static_cast<std::size_t>(rows), -1),
      top_(rows),
      bottom_(-1) {}

void pixel_canvas::line(pixel_point a, pixel_point b, double half_width, std::uint32_t color) {
  if (stroke_ != nullptr) {
    draw_line(raster<std::uint8_t>{stroke_->cells_.data(), width_, first_row_, end_row_, width_}, a,
              b, half_width, add_to{}, reach_of(*stroke_), laid());
  } else {
    draw_line(raster<std::uint32_t>{pixels_, width_, first_row_, end_row_, stride_}, a, b,
              half_width, blend_into{color}, reached{}, laid());
    changed_ = true;
    shape_laid();
  }
}

void pixel_canvas::stroke_segment(pixel_point a, pixel_point b, double half_width, bool first,
                                  const pixel_point* next) {
  draw_line(raster<std::uint8_t>{stroke_->cells_.data(), width_, first_row_, end_row_, width_}, a,
            b, half_width, add_to{}, reach_of(*stroke_), laid(),
            line_ends{.start_cap = first,
                      .has_next = next != nullptr,
                      .next = next != nullptr ? *next : pixel_point{}});
}

void pixel_canvas::dashed_line(pixel_point a, pixel_point b, double half_width,
                               const dash_pattern& dashes, double offset, std::uint32_t color) {
  if (stroke_ != nullptr) {
    draw_dashes(raster<std::uint8_t>{stroke_->cells_.data(), width_, first_row_, end_row_, width_},
                a, b, half_width, dashes, offset, add_to{}, reach_of(*stroke_), laid());
  } else {
    draw_dashes(raster<std::uint32_t>{pixels_, width_, first_row_, end_row_, stride_}, a, b,
                half_width, dashes, offset, blend_into{color}, reached{}, laid());
    changed_ = true;
    shape_laid();
  }
}

namespace {

// lay_under() for eight pixels in a row, by the shares `covered`.
#if defined(__SSE2__)
// Four channels of two pixels at a time, in 16 bits each, as lay_under()
// computes them, with the same results.
void lay_under_eight(std::uint32_t* pixel, const std::uint8_t* covered, std::uint32_t color) {
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255),
                half = _mm_set1_epi16(128);
  const __m128i color16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(color)), zero);
  // Products of bytes divided by 255 with rounding, as lay_under() does.
  const auto by_255 = [half](__m128i product) {
    const __m128i sum = _mm_add_epi16(product, half);
    return _mm_srli_epi16(_mm_add_epi16(sum, _mm_srli_epi16(sum, 8)), 8);
  };
  const auto lay = [&](__m128i pixels16, __m128i shares16) {
    // Each pixel's alpha in its four channels.
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels16, 0xff), 0xff);
    const __m128i part = by_255(_mm_mullo_epi16(_mm_sub_epi16(full, alpha), shares16));
    return _mm_add_epi16(pixels16, by_255(_mm_mullo_epi16(color16, part)));
  };
  for (int quarter = 0; quarter < 8; quarter += 4) {
    std::int32_t four;
    std::memcpy(&four, covered + quarter, 4);
    // Each pixel's share in each of its four bytes.
    __m128i shares = _mm_cvtsi32_si128(four);
    shares = _mm_unpacklo_epi8(shares, shares);
    shares = _mm_unpacklo_epi16(shares, shares);
    __m128i* at = reinterpret_cast<__m128i*>(pixel + quarter);
    const __m128i pixels = _mm_loadu_si128(at);
    _mm_storeu_si128(at, _mm_packus_epi16(
                             lay(_mm_unpacklo_epi8(pixels, zero), _mm_unpacklo_epi8(shares, zero)),
                             lay(_mm_unpackhi_epi8(pixels, zero), _mm_unpackhi_epi8(shares, zero))));
  }
}
#else
void lay_under_eight(std::uint32_t* pixel, const std::uint8_t* covered, std::uint32_t color) {
  for (int i = 0; i < 8; ++i) lay_under(pixel[i], color, covered[i]);
}
#endif

// Lays `color` under the pixels `count` long by the shares in `covered`,
// and clears the shares. A long stroke reaches across most of each row it
// crosses, yet covers a few pixels here and there: eight shares are taken
// at a time, and most are none. Where the eight pixels are the block
// `first_block` + x / 8 of those `opaque` already, nothing shows.
// Says whether any pixel changed.
bool lay_color(std::uint32_t* pixel, std::uint8_t* covered, int count, std::uint32_t color,
               const std::uint64_t* opaque, int first_block) {
  static_assert(laid_pixels::block == 8);
  constexpr std::uint64_t none = 0;
  bool changed = false;
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    std::uint64_t shares;
    std::memcpy(&shares, covered + x, 8);
    if (shares == none) continue;
    if (!laid_pixels::set(opaque, first_block + x / 8)) {
      std::uint32_t before[8];
      std::memcpy(before, pixel + x, sizeof before);
      lay_under_eight(pixel + x, covered + x, color);
      changed = changed || std::memcmp(before, pixel + x, sizeof before) != 0;
    }
    std::memcpy(covered + x, &none, 8);
  }
  for (; x < count; ++x) {
    const std::uint32_t before = pixel[x];
    lay_under(pixel[x], color, covered[x]);
    changed = changed || pixel[x] != before;
    covered[x] = 0;
  }
  return changed;
}

}  // namespace

void pixel_canvas::end_stroke(std::uint32_t color) {
  stroke_buffer& room = *stroke_;
  stroke_ = nullptr;
  changed_ = false;
  for (int row = room.top_; row <= room.bottom_; ++row) {
    int& first = room.first_[static_cast<std::size_t>(row)];
    int& last = room.last_[static_cast<std::size_t>(row)];
    room.whole_first_[static_cast<std::size_t>(row)] = width_;
    room.whole_last_[static_cast<std::size_t>(row)] = -1;
    if (first > last) continue;
    // From and to whole words of shares, where the row has them: the
    // shares about those reached are none.
    const int from = first & ~7, to = std::min(width_, (last + 8) & ~7);
    laid().worked_row({from, to - 1});
    const bool row_changed =
        lay_color(pixels_ + row * stride_ + from,
                  room.cells_.data() +
                      static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) + from,
                  to - from, color, laid().row(first_row_ + row), from / opaque_block);
    changed_ = changed_ || row_changed;
    note_opaque(first_row_ + row, from, to - 1);
    first = width_;
    last = -1;
  }
  room.top_ = static_cast<int>(room.first_.size());
  room.bottom_ = -1;
  shape_laid();
}

void pixel_canvas::disc(pixel_point center, double radius, std::uint32_t color) {
  changed_ = false;
  for_pixels_around(
      {pixels_, width_, first_row_, end_row_, stride_}, laid(), center, 0, radius + 0.5,
      [this, radius, color](std::uint32_t& pixel, double distance) {
        const std::uint32_t before = pixel;
        blend(pixel, color, coverage(distance, radius));
        changed_ = changed_ || pixel != before;
      },
      [this](int y, index_range columns) { note_opaque(y, columns.first, columns.last); });
  shape_laid();
}

void pixel_canvas::ring(pixel_point center, double radius, double half_width, std::uint32_t color) {
  changed_ = false;
  // Pixels whose centers lie more than half a pixel inside the ring's
  // inner edge take no share of it (a little less, for rounding).
  for_pixels_around(
      {pixels_, width_, first_row_, end_row_, stride_}, laid(), center,
      std::max(0.0, radius - half_width - 0.5 - 1e-3), radius + half_width + 0.5,
      [this, radius, half_width, color](std::uint32_t& pixel, double distance) {
        const std::uint32_t before = pixel;
        blend(pixel, color, coverage(std::abs(distance - radius), half_width));
        changed_ = changed_ || pixel != before;
      },
      [this](int y, index_range columns) { note_opaque(y, columns.first, columns.last); });
  shape_laid();
}

}  // namespace stichel
