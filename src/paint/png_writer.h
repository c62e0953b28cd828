// Writes a painted picture as a PNG file, compressed with zlib, into the
// tools' writer, which checks every write (output.h).
#pragma once

#include "paint/raster_painter.h"
#include "text/output.h"

namespace stichel {

// The painter's image as 8-bit RGB, or RGBA where it is transparent. A
// failure reports "write picture: reason" (failure.h).
void write_png(raster_painter& picture, listing_output& out);

}  // namespace stichel
