// The pages of a gallery: the index with one card per design and the
// sheet of each design, written as HTML through the tools' writer.
//
// Everything that comes from a file (its path, BMP name, remark and any
// message) is text, never markup: cleaned and escaped as the picture cleans
// its text (utf8_text.h); those escapes serve HTML text and quoted
// attributes alike.
#pragma once

#include <cstdint>
#include <string_view>

#include "views/color_stops.h"
#include "text/output.h"
#include "views/summary_view.h"

namespace stichel::gallery {

// One design of the gallery, as the walk of its file left it.
struct entry {
  std::uint32_t number;  // from 1, in the order of the arguments
  std::uint32_t count;   // the number of entries in the gallery
  std::string_view path;
  bool read_whole;   // false: `message` says why not
  bool has_picture;  // designs/N.svg was written
  std::string_view message;
  const summary_view& summary;
  const color_stops& stops;
};

// The side of the square that a picture is fitted into, in CSS pixels.
inline constexpr std::uint32_t card_picture_px = 200;
inline constexpr std::uint32_t sheet_picture_px = 420;

// The index: its head with the counts and the search field, the cards,
// and its tail with the script that searches.
void write_index_head(listing_output& out, std::uint32_t designs, std::uint32_t failures);
void write_card(listing_output& out, const entry& design);
void write_index_tail(listing_output& out);

// designs/N.html: the sheet of one design.
void write_sheet(listing_output& out, const entry& design);

// The parts of a sheet, for a page that lays a sheet out itself: the facts
// with the remark, and the color sequence.
void write_facts(listing_output& out, const summary_view& summary);
void write_color_sequence(listing_output& out, const summary_view& summary,
                          const color_stops& stops);

// The style of every page of a gallery, and the sheet's own, which lays
// the picture (of class "picture") beside the facts and the sequence below.
std::string_view page_style();
std::string_view sheet_page_style();

// `bytes` as HTML text or attribute value.
void put_html_text(listing_output& out, std::string_view bytes);

}  // namespace stichel::gallery
