// Writes a painted picture as a PNG file, compressed with zlib, into the
// tools' writer, which checks every write (output.h).
#pragma once

#include "paint/raster_painter.h"
#include "text/output.h"

namespace stichel {

// Every pixel's own color, or one byte a pixel of a palette of at most 256
// colors (color_palette.h): a third of the size, the edges of threads a
// shade off.
enum class png_colors { full, palette };

// The painter's image as 8-bit RGB, or RGBA where it is transparent, or
// in a palette. A failure reports "write picture: reason" (failure.h).
void write_png(raster_painter& picture, listing_output& out, png_colors colors = png_colors::full);

}  // namespace stichel
