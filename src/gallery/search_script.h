// The script of search.js, which every page of a gallery loads: it
// searches the records of all the designs from any index page and lists
// the matches in pages, and makes a sheet's links follow the search that
// led to it.
//
// The file is the rules of search and sort (catalogue_rules.js, which the
// web page shares), the script's start, the name of the records' file
// beside it, and the script's end. The records' file, which the script
// loads only once a search or a sort needs it, is its start, the records
// as one string, and its end, which sets galleryRecords. Each record is the design's path, BMP name, remark,
// state, the line its card shows, and its stitches, colors, color changes,
// width and height in design units, each ended by record_field_end; the
// record is ended by record_end. The state is 'w' for a design read whole,
// 'd' for a damaged one that has its picture, and 'x' for a file that has
// none; the numbers are what was read, and empty for a file of state 'x'.
// Neither separator can be in a field: the fields' text is cleaned of
// control characters.
#pragma once

#include <string_view>

namespace stichel::gallery {

inline constexpr char record_field_end = '\x1f';
inline constexpr char record_end = '\x1e';

extern const std::string_view catalogue_rules;
extern const std::string_view search_script_start;
extern const std::string_view search_script_end;
extern const std::string_view search_records_start;
extern const std::string_view search_records_end;

}  // namespace stichel::gallery
