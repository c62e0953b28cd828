// The listing of a design file, section by section, in file order. Each
// section reads its own records from the open file, where the previous one
// stopped, and writes its lines; a failed read ends the listing (failure.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "design_file.h"
#include "output.h"
#include "records.h"

namespace stichel {

// The whole listing: header check and mode line, then every section.
void list_design(design_file& file, listing_output& out);

// The mode line's text, or empty for a mode without a name.
std::string_view mode_line(std::uint8_t mode);

void list_color_map(design_file& file, listing_output& out, std::uint16_t color_count);

void list_stitches(design_file& file, listing_output& out);
void show_strange_record(listing_output& out, const stitch_record& record);

void show_trailer(design_file& file, listing_output& out);

}  // namespace stichel
