// How the stitches of a design fall into thread runs, for the views that
// draw or measure thread: a run is the stitches between two color changes,
// drawn in the color that the last color change named (entry 0 before the
// first one). A color change always ends a run; consecutive color changes
// make no empty run.
#pragma once

#include <cstdint>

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

}  // namespace stichel
