// The pages of a gallery: the index, in pages of a fixed number of cards,
// the sheet of each design, and the search data that every page loads,
// written as HTML and script through the tools' writer.
//
// Everything that comes from a file (its path, BMP name, remark and any
// message) is text, never markup or code: cleaned and escaped as the
// picture cleans its text (utf8_text.h); those escapes serve HTML text and
// quoted attributes alike, and the search data's strings are escaped for
// script.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/output.h"
#include "views/color_stops.h"
#include "views/summary_view.h"

namespace stichel::gallery {

// How a gallery's sheets show their designs large: each with a picture of
// its own, N.png; or with the stitch player, which draws the design from
// its own bytes (design_script.h) by the script that every sheet shares,
// and shows the card's picture until it has, or where a page runs no
// script. The player is in the tools built with it.
enum class sheet_drawing { picture, player };

// With the player: whether the sheet carries the design's bytes for it to
// play, or why not: they are more than largest_carried_design, or the
// design has no stitch to sew, where the player's controls would do
// nothing.
enum class carried_design { carried, too_large, no_stitches };

// One design of the gallery, as the walk of its file left it.
struct entry {
  std::uint32_t number;  // from 1, in the order of the arguments
  std::uint32_t count;   // the number of entries in the gallery
  std::string_view path;
  bool read_whole;   // false: `message` says why not
  bool has_picture;  // its pictures were written: the file's header was read
  std::string_view message;
  const summary_view& summary;
  const color_stops& stops;
  sheet_drawing drawing = sheet_drawing::picture;
  carried_design carried = carried_design::carried;
  // The look that the player shows first, as --look names it.
  std::string_view look = "sewn";
};

// The side of the square that a picture is fitted into, in CSS pixels.
inline constexpr std::uint32_t card_picture_px = 200;
inline constexpr std::uint32_t sheet_picture_px = 420;

// The index is split into pages of this many cards: a page of any
// gallery lays out at once, and a search lists its matches in pages of
// the same size.
inline constexpr std::uint32_t cards_per_page = 200;

// The pages of the index of `designs` designs: at least one, for a gallery
// of none.
std::uint32_t index_page_count(std::uint32_t designs);
// index.html for page 1, page-N.html for page N.
std::string index_page_name(std::uint32_t page);
// The page of the index that holds the card of design `number`.
inline std::uint32_t index_page_of(std::uint32_t number) {
  return (number - 1) / cards_per_page + 1;
}

// The pictures of design `number`, in designs/: the sheet's, N.png, and
// the card's, N-card.png.
std::string sheet_picture_name(std::uint32_t number);
std::string card_picture_name(std::uint32_t number);
// The file in designs/ that the sheet of design `number` shows it large
// from: its picture, or with the player its bytes (design_script.h).
std::string sheet_file_name(sheet_drawing drawing, std::uint32_t number);

// The files of the search, beside the index pages: the script that every
// page loads, and the records of every design, which it loads only once a
// search or a sort needs them.
inline constexpr std::string_view search_file_name = "search.js";
inline constexpr std::string_view search_data_file_name = "search-data.js";

// A page of the index: its head with the counts, the search field and
// the links to the other pages; then the cards of the page; then its tail.
struct index_page {
  std::uint32_t page, pages;        // from 1
  std::uint32_t designs, failures;  // of the whole gallery
  std::uint32_t entries;            // designs and failures together
};
void write_index_head(listing_output& out, const index_page& page);
void write_card(listing_output& out, const entry& design);
void write_index_tail(listing_output& out, const index_page& page);

// designs/N.html: the sheet of one design.
void write_sheet(listing_output& out, const entry& design);

// The parts of a sheet, for a page that lays a sheet out itself: the facts
// with the remark, and the color sequence.
// A damaged design's facts (read_whole false) are what was read before
// the failure, under a heading that says so.
void write_facts(listing_output& out, const summary_view& summary, bool read_whole = true);
// A sheet's table of many stops is written in groups of rows that the
// browser lays out only as they come near the window (`in_groups`); a page
// that lays a long table out itself asks for it `whole`.
enum class sequence_table { whole, in_groups };
void write_color_sequence(listing_output& out, const summary_view& summary,
                          const color_stops& stops, sequence_table table);

// The table `whole` in its pieces, for a page that lays a long one out
// itself and so is told where each row begins: the heading and the
// table's head, the row of each stop of `stops` (`number` from 1) in
// order, the table's end.
//
// A row's writer returns what sets the width of each of the six cells'
// texts it wrote: two texts of a column with equal values are alike but
// for their digits, which are of one width (tabular-nums), and so are as
// wide as each other. The color's value stands for its text itself,
// "#rrggbb" or "not in the map"; in a row that says its thread is the
// same as the stop before's, for whether the color is in the map and the
// digits of that stop, the color being as wide in every such row.
using sequence_cell_shapes = std::array<std::uint32_t, 6>;
void write_sequence_head(listing_output& out);
sequence_cell_shapes write_sequence_row(listing_output& out, const summary_view& summary,
                                        const color_stops& stops, std::uint32_t number);
void write_sequence_tail(listing_output& out);

// The style of every page of a gallery, and the sheet's own, which lays
// the picture (of class "picture") beside the facts and the sequence below.
std::string_view page_style();
std::string_view sheet_page_style();

// search.js: the script that searches, the same for every gallery.
void write_search_script(listing_output& out);
// search-data.js: its start, one record per design in gallery order, then
// its end.
void write_search_head(listing_output& out);
void write_search_record(listing_output& out, const entry& design);
void write_search_tail(listing_output& out);

// `bytes` as HTML text or attribute value.
void put_html_text(listing_output& out, std::string_view bytes);

}  // namespace stichel::gallery
