// A design opened in the web page: every view of it that the tools write,
// made from the file's bytes in memory by the tools' own walk and views.
//
// Each text is byte for byte what the tool writes to its standard output
// for the same file given by the same name: the listing as Stichel's, the
// pictures as stichel-svg's (in the sewn look and with --look plan), the
// JSON Lines as stichel-json's. A file that
// fails to read gives what the tools write before their message, and the
// message as the companion tools write it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace stichel::web {

struct opened_design {
  std::string listing;
  // The picture in the sewn look, and in the plan's; empty when the file
  // is not a design at all.
  std::string picture, plan_picture;
  std::string json_lines;
  // The gallery's sheet as HTML, the facts with the remark and the color
  // sequence; of a damaged design what was read before the failure, and
  // nothing for a file that is no design.
  std::string facts, sequence;
  // Where each row of the sequence's table begins in `sequence`, in bytes,
  // and where the last ends; nothing without a sequence.
  std::vector<std::uint32_t> sequence_rows;
  // The rows (from 0) that lay the table's columns out as wide as all its
  // rows do: the first with each shape of text in each of its cells
  // (gallery::write_sequence_row).
  std::vector<std::uint32_t> sizing_rows;
  // "NAME: MESSAGE", or the walk's message where it names the file, as
  // stichel-svg and stichel-json write it on standard error, without the
  // line end; empty when the file was read whole.
  std::string message;
  // The pictures for the stitch player (player_drawing.h), in each look.
  std::vector<float> drawing, plan_drawing;
  // The stops of the color sequence as far as the file was read, three
  // numbers each: the stop's first stitch, its color number and its color
  // as 0xrrggbb.
  std::vector<std::uint32_t> stops;
};

// `name` is the file's name as the page shows it; the tools' messages and
// the picture's title name the file by it, as the tools name a file by the
// path they are given.
opened_design open_design(std::span<const std::uint8_t> bytes, std::string_view name);

// The design as the stitch player alone needs it, from one walk that
// makes nothing else: of open_design's parts, only the message, the
// drawings in both looks and the stops, each as open_design makes it; the
// rest are empty.
opened_design sew_design(std::span<const std::uint8_t> bytes, std::string_view name);

// A design of a folder, as its card in the page needs it: the record that
// the gallery's search data holds for it (gallery/search_script.h), by
// which the page searches and sorts, and the drawing that its thumbnail
// is painted from (player_drawing.h), empty for a file that is no design;
// `with_drawing` false leaves the drawing out, for a design that is only
// to be counted and searched, which then costs only its walk.
struct catalogued_design {
  std::string record;
  std::vector<float> drawing;
};
catalogued_design catalogue_design(std::span<const std::uint8_t> bytes, std::string_view path,
                                   bool with_drawing);

// The style of the gallery's pages and sheet, which the page's sheet shares.
std::string sheet_style();

}  // namespace stichel::web
