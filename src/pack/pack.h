// stichel-pack's work: JSON Lines in, a design file out.
#pragma once

#include <memory>
#include <string_view>

#include "format/byte_source.h"
#include "pack/design_target.h"

namespace stichel {

// Reads the lines of a design's JSON dump from `input` and writes the
// design to `target`. `name` names the input in messages. The first error
// is reported as "NAME:LINE: MESSAGE" (failure.h) and ends the run.
void pack_design(byte_source& input, std::string_view name, design_target& target);

// The parsers and the buffer of a run, some megabytes, kept for the next
// run where there are many, as in the tests and the fuzzer.
class pack_workspace {
 public:
  pack_workspace();
  ~pack_workspace();
  pack_workspace(const pack_workspace&) = delete;
  pack_workspace& operator=(const pack_workspace&) = delete;

  struct parts;
  parts& get() { return *parts_; }

 private:
  std::unique_ptr<parts> parts_;
};

void pack_design(byte_source& input, std::string_view name, design_target& target,
                 pack_workspace& workspace);

}  // namespace stichel
