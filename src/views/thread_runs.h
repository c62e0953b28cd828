// How the stitches of a design fall into thread runs, for the views that
// draw or measure thread: a run is the stitches between two color changes,
// drawn in the color that the last color change named (entry 0 before the
// first one). A color change always ends a run; consecutive color changes
// make no empty run.
#pragma once

#include <cstdint>

#include "format/records.h"
#include "views/thread_length.h"

namespace stichel {

class thread_runs {
 public:
  // A stitch; true when it begins a new run.
  bool stitch() {
    const bool starts = !open_;
    open_ = true;
    return starts;
  }
  void color_change(std::uint8_t color_number) {
    color_ = color_number;
    open_ = false;
  }
  // The color number of the current run.
  std::uint8_t color() const { return color_; }

 private:
  std::uint8_t color_ = 0;
  bool open_ = false;
};

// Whether the segment that ends at `record`, a stitch within a run, is a
// jump: the picture draws it apart, thin and dashed, and the views that
// measure thread count it apart.
inline bool ends_a_jump(const stitch_record& record) { return record.kind == 2; }

// The thread of a design as the views that measure it see it: within a
// run, each stitch after the first ends a segment from the stitch before
// it, of thread or of a jump (ends_a_jump).
//
// A jump as the views count it is one move of the frame without thread:
// the run of consecutive jump segments, however many records it is stored
// in, with the length of them all. A segment of thread ends it, and so
// does a color change, since the machine stops there and the next stitch
// begins a run; a record of no meaning between two jump segments moves
// nothing and ends nothing, and a strange stitch record of kind 2 is a
// jump segment like any other.
class thread_measure {
 public:
  struct segment {
    bool jump;
    bool begins_jump;  // the first segment of a jump, which counts it
    double length;     // in 1/256 units; 0 where the stitch begins a run
  };

  // The segment that ends at `record`, a stitch; `starts_run` as
  // thread_runs::stitch() said of it.
  segment stitch(const stitch_record& record, bool starts_run) {
    const std::uint32_t x = x_in_256ths(record), y = y_in_256ths(record);
    const bool jump = !starts_run && ends_a_jump(record);
    segment s{jump, jump && !in_jump_, 0.0};
    if (!starts_run) {
      s.length = segment_length(std::int64_t{x} - last_x_, std::int64_t{y} - last_y_);
    }
    in_jump_ = jump;
    last_x_ = x;
    last_y_ = y;
    return s;
  }

 private:
  std::uint32_t last_x_ = 0, last_y_ = 0;
  bool in_jump_ = false;
};

}  // namespace stichel
