// The color sequence of a design as an embroiderer follows it at the
// machine: one stop per thread run (thread_runs.h), in sewing order, with
// the color number, the stitches, the length of thread and the jumps of
// that run (thread_measure). A color used twice is two stops, unlike the
// summary's threads.
//
// Its memory is fixed: a design has at most 65535 stitches, so at most that
// many runs.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "format/records.h"
#include "views/ignoring_view.h"
#include "views/thread_runs.h"

namespace stichel {

class color_stops : public ignoring_view {
 public:
  static constexpr std::size_t most_stops = 65535;

  struct stop {
    std::uint8_t color_number;
    std::uint32_t stitches;
    double length;  // of thread, in 1/256 units
    std::uint32_t jumps;
    double jump_length;  // in 1/256 units
  };

  // Forgets the last design, for the next file.
  void reset() {
    runs_ = thread_runs{};
    thread_ = thread_measure{};
    count_ = 0;
  }

  void stitch(const stitch_record& record) {
    const bool starts = runs_.stitch();
    if (starts) stops_[count_++] = {runs_.color(), 0, 0.0, 0, 0.0};
    stop& current = stops_[count_ - 1];
    ++current.stitches;
    // The same measure of thread as the summary's.
    const thread_measure::segment segment = thread_.stitch(record, starts);
    if (segment.jump) {
      if (segment.begins_jump) ++current.jumps;
      current.jump_length += segment.length;
    } else {
      current.length += segment.length;
    }
  }
  void color_change(const stitch_record& record) { runs_.color_change(color_number(record)); }

  std::span<const stop> stops() const { return {stops_.data(), count_}; }

 private:
  thread_runs runs_;
  thread_measure thread_;
  std::array<stop, most_stops> stops_;
  std::size_t count_ = 0;
};

}  // namespace stichel
