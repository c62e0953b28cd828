// stichel-pack's work: JSON Lines in, a design file out.
#pragma once

#include <string_view>

#include "byte_source.h"
#include "design_target.h"

namespace stichel {

// Reads the lines of a design's JSON dump from `input` and writes the
// design to `target`. `name` names the input in messages. The first error
// is reported as "NAME:LINE: MESSAGE" (failure.h) and ends the run.
void pack_design(byte_source& input, std::string_view name, design_target& target);

}  // namespace stichel
