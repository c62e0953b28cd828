#include "paint/color_palette.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace stichel {
namespace {

// The cell of a color: its five high bits of each channel.
std::uint32_t cell_of(std::uint32_t color) { return color & 0xf8f8f8f8U; }

int channel(std::uint32_t color, int shift) { return static_cast<int>(color >> shift & 0xff); }

std::uint32_t distance(std::uint32_t a, std::uint32_t b) {
  std::uint32_t sum = 0;
  for (const int shift : {24, 16, 8, 0}) {
    const int d = channel(a, shift) - channel(b, shift);
    sum += static_cast<std::uint32_t>(d * d);
  }
  return sum;
}

}  // namespace

void color_palette::count(std::span<const std::uint32_t> pixels) {
  // Counted by runs of one color, as most of a picture is its fabric and
  // the insides of its threads.
  for (std::size_t i = 0; i < pixels.size();) {
    std::size_t end = i + 1;
    while (end < pixels.size() && pixels[end] == pixels[i]) ++end;
    counts_[pixels[i]] += static_cast<std::uint32_t>(end - i);
    i = end;
  }
}

void color_palette::choose() {
  // Each color with its count, the most frequent first, ties by color.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> counted(counts_.begin(), counts_.end());
  counts_ = {};
  const auto before = [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  };
  std::sort(counted.begin(), counted.end(), before);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> chosen;
  if (counted.size() <= most_entries) {
    chosen = counted;
  } else {
    // Where there are more, each region of colors gets its entry before
    // any region gets a second: a small fill of a color of its own (a
    // flower's yellow heart) is kept, where the shades of a large one (the
    // fabric under the threads' shadow, a thread's edges) would take every
    // entry. The regions, boxes of 3 bits a channel, by their pixels; each
    // shown by its most frequent color; then the most frequent colors left.
    struct region {
      std::uint64_t pixels = 0;
      std::size_t first = 0;  // its most frequent color, in `counted`
      bool seen = false;
    };
    std::unordered_map<std::uint32_t, region> regions;
    for (std::size_t i = 0; i < counted.size(); ++i) {
      region& r = regions[counted[i].first >> 5 & 0x07070707u];
      r.pixels += counted[i].second;
      if (!r.seen) r = {.pixels = r.pixels, .first = i, .seen = true};
    }
    std::vector<region> by_pixels;
    by_pixels.reserve(regions.size());
    for (const auto& [key, r] : regions) by_pixels.push_back(r);
    std::sort(by_pixels.begin(), by_pixels.end(), [](const region& a, const region& b) {
      return a.pixels != b.pixels ? a.pixels > b.pixels : a.first < b.first;
    });
    std::vector<bool> taken(counted.size());
    for (const region& r : by_pixels) {
      if (chosen.size() == most_entries) break;
      chosen.push_back(counted[r.first]);
      taken[r.first] = true;
    }
    for (std::size_t i = 0; i < counted.size() && chosen.size() < most_entries; ++i) {
      if (!taken[i]) chosen.push_back(counted[i]);
    }
    std::sort(chosen.begin(), chosen.end(), before);
  }
  for (const auto& entry : chosen) {
    exact_.emplace(entry.first, static_cast<std::uint8_t>(entries_.size()));
    entries_.push_back(entry.first);
    has_alpha_ = has_alpha_ || (entry.first & 0xff) != 0xff;
  }
}

std::uint8_t color_palette::nearest(std::uint32_t color) const {
  std::size_t best = 0;
  std::uint32_t best_distance = distance(color, entries_[0]);
  for (std::size_t i = 1; i < entries_.size(); ++i) {
    const std::uint32_t d = distance(color, entries_[i]);
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return static_cast<std::uint8_t>(best);
}

std::uint8_t color_palette::index_of(std::uint32_t color) {
  if (asked_ && color == last_color_) return last_index_;
  asked_ = true;
  last_color_ = color;
  last_index_ = find(color);
  return last_index_;
}

std::uint8_t color_palette::find(std::uint32_t color) {
  if (const auto found = exact_.find(color); found != exact_.end()) return found->second;
  const auto [cell, added] = cells_.try_emplace(cell_of(color), 0);
  if (added) cell->second = nearest(color);
  return cell->second;
}

}  // namespace stichel
