#include "gallery/gallery_pages.h"

#include <algorithm>
#include <array>
#include <string>

#include "format/records.h"
#include "gallery/design_script.h"
#include "gallery/search_script.h"
#include "text/line.h"
#include "text/number_format.h"
#include "text/utf8_text.h"
#include "views/picture_view.h"

namespace stichel::gallery {
namespace {

// Nothing is fetched: no network, no file but the gallery's own pictures
// and search data, and no script but the gallery's own files. A sheet
// with the stitch player also makes the player's WebAssembly module, which
// its script holds.
constexpr std::string_view page_start =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "img-src 'self'; style-src 'unsafe-inline'; script-src 'self'";
constexpr std::string_view module_policy = " 'wasm-unsafe-eval'";
constexpr std::string_view page_start_end =
    "; base-uri 'none'; form-action 'none'\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";

constexpr std::string_view shared_style =
    "body{font:15px/1.4 system-ui,sans-serif;margin:0 auto;padding:1em;max-width:80em;"
    "color:#222;background:#fff}\n"
    "[hidden]{display:none!important}\n"
    "a{color:#1a4f8b}\n"
    ".swatch{display:inline-block;width:1em;height:1em;border:1px solid #0006;"
    "vertical-align:-0.15em}\n"
    ".failure{color:#a40000}\n"
    ".picture{background:#f3f1ea;object-fit:contain}\n";

constexpr std::string_view index_style =
    "header{display:flex;flex-wrap:wrap;gap:.5em 1em;align-items:baseline}\n"
    "h1{font-size:1.5em;margin:0}\n"
    "#search{font:inherit;padding:.3em .5em;width:18em;max-width:100%;box-sizing:border-box}\n"
    "#sort{font:inherit;padding:.3em}\n"
    ".cards{display:grid;grid-template-columns:repeat(auto-fill,minmax(220px,1fr));gap:1em;"
    "margin:1em 0}\n"
    ".pages{display:flex;flex-wrap:wrap;gap:.3em .6em;align-items:baseline;margin:1em 0}\n"
    ".pages .range{color:#555}\n"
    "#matches{margin:1em 0 0;font-weight:600}\n"
    // A card off the screen is not laid out or painted until it is near:
    // a page of 200 cards is shown as soon as its first cards are.
    ".design{content-visibility:auto;contain-intrinsic-size:auto 340px;"
    "border:1px solid #ddd;border-radius:6px;padding:9px;overflow-wrap:anywhere}\n"
    ".design img{display:block;width:200px;height:200px;margin:0 auto}\n"
    ".design>a{text-decoration:none}\n"
    ".design h2{font-size:1em;margin:.4em 0 .2em}\n"
    ".design p{margin:.1em 0;font-size:.9em}\n"
    ".threads{display:flex;flex-wrap:wrap;gap:2px;list-style:none;padding:0;margin:.3em 0 0}\n"
    ".threads li{width:14px;height:14px;border:1px solid #0006}\n"
    ".missing-picture{width:200px;height:200px;margin:0 auto;display:flex;"
    "align-items:center;justify-content:center;background:#f3f1ea;color:#777}\n";

// The sheet: the picture beside the facts, the sequence below, on one
// printed page for up to 20 stops (A4 or Letter). On a narrow screen the
// picture shrinks to the width and the facts go below it. Every printed
// page is headed with the file's path (set in the page's own rule).
constexpr std::string_view sheet_style =
    "nav{display:flex;flex-wrap:wrap;gap:.3em 1.5em;margin-bottom:.5em}\n"
    ".place{color:#555}\n"
    "h1{font-size:1.4em;margin:.2em 0 .5em;overflow-wrap:anywhere}\n"
    ".sheet{display:flex;flex-wrap:wrap;gap:1.5em;align-items:flex-start}\n"
    ".about{flex:1 1 18em;min-width:0;overflow-wrap:anywhere}\n"
    ".sheet .picture{width:420px;max-width:100%;height:auto;aspect-ratio:1;border:1px solid #ddd;"
    "box-sizing:border-box}\n"
    "table{border-collapse:collapse}\n"
    "th,td{text-align:left;padding:.15em .6em;border-bottom:1px solid #e4e4e4}\n"
    ".stops td.color{white-space:nowrap;font-variant-numeric:tabular-nums}\n"
    // The color of a stop of the same thread as the one before, as wide
    // in every such row, whatever its letters (marked_color_em).
    ".stops .marked-color{display:inline-block;min-width:5em}\n"
    ".stops td.number{text-align:right;font-variant-numeric:tabular-nums}\n"
    ".remark{white-space:pre-wrap;overflow-wrap:anywhere;font:inherit;background:#f7f7f7;"
    "padding:.5em}\n"
    // On a narrow screen the mark of a stop of the same thread may wrap,
    // its swatch and color still together.
    "@media (max-width:32em){body{padding:.6em}th,td{padding:.15em .25em}.stops{font-size:.75em;display:block;overflow-x:auto}"
    ".stops .same-thread{white-space:normal}}\n"
    "@page{margin:12mm}\n"
    "@media print{body{font-size:10pt;padding:0;max-width:none}nav{display:none}"
    "h1{font-size:14pt;margin:0 0 3mm}h2{font-size:11pt;margin:3mm 0 1mm}"
    ".sheet{gap:6mm;flex-wrap:nowrap}.sheet .picture{width:80mm;height:80mm;max-width:none}"
    "th,td{padding:0.4mm 2mm}.remark{max-height:30mm;overflow:hidden;padding:1mm;margin:0}"
    "*{-webkit-print-color-adjust:exact;print-color-adjust:exact}}\n";

// The stitch player of a sheet: the canvas over the card's picture, which
// it hides once it has drawn the design, and the controls right below it,
// in a column of their own beside the facts, so that a long remark or a
// narrow screen never puts them out of sight of the design they play.
constexpr std::string_view player_style =
    ".sheet .shown{flex:none;width:420px;max-width:100%}\n"
    ".sheet figure.picture{position:relative;margin:0;padding:0;width:420px;max-width:100%;"
    "aspect-ratio:1;border:1px solid #ddd;box-sizing:border-box}\n"
    // The card's picture is as wide and high as its design, in the
    // square.
    ".sheet figure.picture .still{display:block;width:100%;height:100%;border:0;"
    "object-fit:contain}\n"
    ".player-canvas{position:absolute;inset:0;width:100%;height:100%}\n"
    ".player-controls{display:flex;gap:.6em;align-items:center;max-width:420px}\n"
    ".player-controls input[type=range]{flex:1;min-width:0}\n"
    ".player-status{font-variant-numeric:tabular-nums;margin:.3em 0}\n"
    ".player .hint{color:#555;font-size:.9em}\n"
    ".player-note{color:#555}\n"
    ".visually-hidden{position:absolute;width:1px;height:1px;overflow:hidden;"
    "clip:rect(0 0 0 0);white-space:nowrap}\n"
    "@media print{.player,.player-note{display:none!important}"
    ".sheet .shown,.sheet figure.picture{width:80mm;max-width:none}"
    ".sheet figure.picture{height:80mm}}\n";

void put(listing_output& out, std::string_view text) { out.put_text(text); }

// A color sequence of up to this many stops is one group of rows, laid out
// whole in well under a second; a longer one (a browser takes many seconds
// over a table of 65535 rows) is in groups of group_rows, each laid out only
// when near the window, and so each row is a table of its own, its
// columns as wide as the widest of their texts.
constexpr std::size_t whole_sequence_stops = 1000;
constexpr std::size_t group_rows = 500;

bool in_groups(const color_stops& stops) { return stops.stops().size() > whole_sequence_stops; }

// A stop sewn with the same thread as the stop before it needs no change
// of thread, and its row says so after its color: the same color number,
// or two entries of the map of the same color. A color number with no
// entry is the same thread only as itself.
constexpr std::string_view same_thread_text = " (same thread as stop ";

// The number of the stop before stop `number` (from 1) when both are of
// the same thread, else 0.
std::uint32_t same_thread_as(const summary_view& summary, const color_stops& stops,
                             std::uint32_t number) {
  if (number < 2) return 0;
  const std::uint8_t color = stops.stops()[number - 1].color_number;
  const std::uint8_t before = stops.stops()[number - 2].color_number;
  if (color == before) return number - 1;
  if (!summary.has_color(color) || !summary.has_color(before)) return 0;
  const summary_view::shown_color a = summary.color_of(color), b = summary.color_of(before);
  const bool same = a.red == b.red && a.green == b.green && a.blue == b.blue;
  return same ? number - 1 : 0;
}

// A row with a border below it, of text 1.4 high and padded .15 above and
// below, is about 1.77 of the sheet's font high.
constexpr double row_em = 1.77;

// The width of a character in the grouped table, in em: that of a digit
// (of one width, tabular-nums), which is at least as wide as most letters.
constexpr double character_em = 0.64;
// The mark of a stop of the same thread (same_thread_text and ")"),
// without its stop's digits: too long to count as digits, it is taken as
// it measures in a wide sans-serif (11.3 em), and a little more.
constexpr double same_thread_em = 12;
// The least width of the color before the mark (the style's
// .marked-color), more than any "#rrggbb" measures (4.7 em in a wide
// sans-serif), so that every such text is as wide as the others.
constexpr double marked_color_em = 5;

// The columns' texts' widths in em: each is the longest of its texts and
// its heading, its characters counted as digits (character_em).
std::array<double, 6> column_text_em(const summary_view& summary, const color_stops& stops) {
  std::array<double, 6> widths{};
  char room[fixed_room];
  char digits[max_decimal_length];
  const auto decimal_length = [&](std::uint32_t value) {
    return static_cast<std::size_t>(format_decimal(digits, value) - digits);
  };
  const auto widen = [&](std::size_t column, std::size_t characters, double more_em = 0) {
    widths[column] =
        std::max(widths[column], static_cast<double>(characters) * character_em + more_em);
  };
  const std::array<std::size_t, 6> headings{4, 5, 12, 8, 13, 14};
  for (std::size_t column = 0; column < headings.size(); ++column) widen(column, headings[column]);
  widen(0, decimal_length(static_cast<std::uint32_t>(stops.stops().size())));
  std::uint32_t number = 0;
  for (const color_stops::stop& stop : stops.stops()) {
    const bool in_map = summary.has_color(stop.color_number);
    const std::uint32_t same = same_thread_as(summary, stops, ++number);
    if (same == 0) {
      widen(1, in_map ? 7 : 14);  // "#rrggbb", "not in the map"
    } else if (in_map) {
      widen(1, decimal_length(same), marked_color_em + same_thread_em);
    } else {
      widen(1, 14 + decimal_length(same), same_thread_em);  // "not in the map"
    }
    widen(2, decimal_length(stop.color_number));
    widen(3, decimal_length(stop.stitches));
    widen(4, format_fixed(room, stop.length / 256, 1).size());
    const std::size_t jumps = decimal_length(stop.jumps);
    widen(5, stop.jumps == 0 ? jumps
                             : jumps + 3 + format_fixed(room, stop.jump_length / 256, 1).size());
  }
  return widths;
}

// The style of a sheet whose sequence is in groups of rows. Each row is
// laid out as a table of its own, of the same fixed columns, each as wide
// as its longest text and its padding (the color's with its swatch)
// (column_text_em). In em: a th's ch is of its bold digits.
void put_grouped_sequence_style(listing_output& out, const summary_view& summary,
                                const color_stops& stops) {
  std::array<double, 6> widths = column_text_em(summary, stops);
  double row_width = 0;
  for (std::size_t column = 0; column < widths.size(); ++column) {
    widths[column] += column == 1 ? 2.6 : 1.2;
    row_width += widths[column];
  }
  char room[fixed_room];
  listing_line(out)
      .text(
          ".stops.grouped{display:block}\n"
          ".stops.grouped>thead,.stops.grouped>tbody{display:block}\n"
          ".stops.grouped>tbody{content-visibility:auto;contain-intrinsic-block-size:auto ")
      .decimal(static_cast<std::uint32_t>(group_rows * row_em))
      .text("em}\n.stops.grouped tr{display:table;table-layout:fixed;width:")
      .keep();
  put(out, format_fixed(room, row_width, 2));
  put(out, "em}\n.stops.grouped :is(th,td){box-sizing:border-box}\n");
  for (std::size_t column = 0; column < widths.size(); ++column) {
    listing_line(out)
        .text(".stops.grouped :is(th,td):nth-child(")
        .decimal(static_cast<std::uint32_t>(column + 1))
        .text("){width:")
        .keep();
    put(out, format_fixed(room, widths[column], 2));
    put(out, "em}\n");
  }
}

// A length in design units, to one place; returns the length of its text.
std::size_t put_length(listing_output& out, double in_256ths) {
  char room[fixed_room];
  const std::string_view text = format_fixed(room, in_256ths / 256, 1);
  out.put_text(text);
  return text.size();
}

void put_color(listing_output& out, const summary_view& summary, std::uint8_t color_number) {
  if (summary.has_color(color_number)) {
    const summary_view::shown_color c = summary.color_of(color_number);
    listing_line(out).hex_color(c.red, c.green, c.blue).keep();
  } else {
    listing_line(out).hex_color(missing_color.red, missing_color.green, missing_color.blue).keep();
  }
}

void put_mode(listing_output& out, std::uint8_t mode) {
  const std::string_view name = mode_name(mode);
  if (name.empty()) {
    listing_line(out).text("mode ").decimal(mode).keep();
  } else {
    put(out, name);
  }
}

void put_extent(listing_output& out, const summary_view& summary) {
  const stitch_extent& e = summary.extent();
  if (summary.stitches() == 0) {
    put(out, "none");
    return;
  }
  listing_line(out)
      .coordinate(e.min_x)
      .text(",")
      .coordinate(e.min_y)
      .text(" to ")
      .coordinate(e.max_x)
      .text(",")
      .coordinate(e.max_y)
      .keep();
}

void put_size(listing_output& out, const summary_view& summary) {
  const stitch_extent& e = summary.extent();
  if (summary.stitches() == 0) {
    put(out, "none");
    return;
  }
  listing_line(out)
      .coordinate(e.max_x - e.min_x)
      .text(" \xC3\x97 ")
      .coordinate(e.max_y - e.min_y)
      .text(" design units")
      .keep();
}

// `count` and its noun, singular for 1.
void put_count(listing_output& out, std::uint64_t count, std::string_view one,
               std::string_view many) {
  listing_line(out).decimal64(count).text(" ").text(count == 1 ? one : many).keep();
}

// The card's line of counts, which the search data carries too.
void put_counts(listing_output& out, const summary_view& summary) {
  put_count(out, summary.stitches(), "stitch", "stitches");
  put(out, ", ");
  put_count(out, summary.color_changes(), "color change", "color changes");
  put(out, ", ");
  put_count(out, summary.strange_records(), "strange record", "strange records");
}

// The picture at `size` pixels square: width and height are set, so a
// page of cards lays out before any picture has loaded. `attributes` name
// its class, and its id where a script looks for it.
void put_picture(listing_output& out, std::string_view source, std::string_view name,
                 std::uint32_t size, bool lazy, std::string_view attributes = "class=\"picture\"") {
  listing_line(out)
      .text("<img ")
      .text(attributes)
      .text(" src=\"")
      .text(source)
      .text(name)
      .text("\"")
      .text(lazy ? " loading=\"lazy\"" : "")
      .keep();
  listing_line(out)
      .text(" width=\"")
      .decimal(size)
      .text("\" height=\"")
      .decimal(size)
      .text("\" alt=\"\">")
      .keep();
}

// Opens a link to the sheet of design `number` in `folder`.
void open_sheet_link(listing_output& out, std::string_view folder, std::uint32_t number) {
  listing_line(out).text("<a href=\"").text(folder).decimal(number).text(".html\"").keep();
}

void open_page_link(listing_output& out, std::uint32_t page) {
  put(out, "<a href=\"");
  put(out, index_page_name(page));
  put(out, "\"");
}

// The links between the pages of the index: Previous and Next, the first
// and the last page and the two on either side of this one, and which
// designs this page holds.
void put_page_links(listing_output& out, const index_page& page) {
  if (page.pages < 2) return;
  put(out, "<nav class=\"pages\" aria-label=\"Pages\">");
  if (page.page > 1) {
    open_page_link(out, page.page - 1);
    put(out, " rel=\"prev\">Previous</a>");
  }
  std::uint32_t last = 0;
  for (std::uint32_t n = 1; n <= page.pages; ++n) {
    const std::uint32_t distance = n > page.page ? n - page.page : page.page - n;
    if (n != 1 && n != page.pages && distance > 2) continue;
    if (n > last + 1) put(out, " \xE2\x80\xA6");
    put(out, " ");
    if (n == page.page) {
      listing_line(out).text("<strong aria-current=\"page\">").decimal(n).text("</strong>").keep();
    } else {
      open_page_link(out, n);
      listing_line(out).text(">").decimal(n).text("</a>").keep();
    }
    last = n;
  }
  if (page.page < page.pages) {
    put(out, " ");
    open_page_link(out, page.page + 1);
    put(out, " rel=\"next\">Next</a>");
  }
  const std::uint32_t first = (page.page - 1) * cards_per_page + 1;
  listing_line(out)
      .text(" <span class=\"range\">")
      .decimal(first)
      .text(" to ")
      .decimal(std::min(page.entries, first + cards_per_page - 1))
      .text(" of ")
      .decimal(page.entries)
      .text("</span></nav>")
      .end();
}

// Text from a file as the characters of a script's string literal:
// cleaned as for HTML (ill-formed UTF-8 and control characters but tab
// and the line ends become U+FFFD), then escaped.
void put_script_text(listing_output& out, std::string_view bytes) {
  utf8_decoder decoder;
  const auto character = [&out](std::uint32_t code_point, std::string_view encoded) {
    switch (code_point) {
      case '"':
        put(out, "\\\"");
        return;
      case '\\':
        put(out, "\\\\");
        return;
      case '\n':
        put(out, "\\n");
        return;
      case '\r':
        put(out, "\\r");
        return;
      case '\t':
        put(out, "\\t");
        return;
      case 0x2028:
        put(out, "\\u2028");
        return;
      case 0x2029:
        put(out, "\\u2029");
        return;
      default:
        break;
    }
    const bool control = code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
    const bool allowed =
        !control && code_point != 0xFFFE && code_point != 0xFFFF && !encoded.empty();
    put(out, allowed ? encoded : replacement_character);
  };
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Plain text goes out in whole runs.
    if (decoder.idle()) {
      std::size_t end = i;
      while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] < 0x7F && bytes[end] != '"' &&
             bytes[end] != '\\') {
        ++end;
      }
      if (end != i) {
        put(out, bytes.substr(i, end - i));
        i = end;
        continue;
      }
    }
    decoder.feed(bytes.substr(i, 1), character);
    ++i;
  }
  decoder.finish(character);
}

// Text from a file as a string of CSS, every character but letters,
// digits and a few signs escaped by its code point, so that nothing in it
// can end the string or the style.
void put_css_text(listing_output& out, std::string_view bytes) {
  static constexpr std::string_view plain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-/,+()";
  utf8_decoder decoder;
  const auto character = [&out](std::uint32_t code_point, std::string_view encoded) {
    const bool control = code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
    if (control || encoded.empty() || code_point == 0xFFFE || code_point == 0xFFFF) {
      code_point = utf8_decoder::replacement;
    }
    if (code_point < 0x80 && plain.find(static_cast<char>(code_point)) != std::string_view::npos) {
      put(out, encoded);
      return;
    }
    // Six digits, so that a letter or digit after the escape cannot join
    // it; a space after it would be taken as its end, so spaces are escaped
    // too.
    char text[8] = {'\\'};
    static constexpr char digits[] = "0123456789abcdef";
    for (int k = 0; k < 6; ++k) text[1 + k] = digits[(code_point >> (4 * (5 - k))) & 15];
    put(out, {text, 7});
  };
  decoder.feed(bytes, character);
  decoder.finish(character);
}

// The sequence's column headings, after the head row's opening tag, and
// the opening of the table's body.
void put_sequence_headings(listing_output& out) {
  put(out,
      "<th>Stop</th><th>Color</th><th>Color number</th>"
      "<th>Stitches</th><th>Thread length</th><th>Jumps (length)</th></tr></thead>\n<tbody>\n");
}

// The row of stop `number` (from 1) of `stops`, without its opening tag.
// Returns the shapes of the texts it wrote: the digits of each number; the
// color's text, or where it is marked as of the same thread as the stop
// before, whether the color is in the map and that stop's digits; a length's
// text, digits with a point before the last; the jumps' digits alone when
// there are none, else with their length's text.
sequence_cell_shapes put_sequence_cells(listing_output& out, const summary_view& summary,
                                        const color_stops& stops, std::uint32_t number) {
  const color_stops::stop& stop = stops.stops()[number - 1];
  char digits[max_decimal_length];
  const auto digit_count = [&](std::uint32_t value) {
    return static_cast<std::uint32_t>(format_decimal(digits, value) - digits);
  };
  sequence_cell_shapes shapes{};
  shapes[0] = digit_count(number);
  shapes[1] = 1U << 24;  // "not in the map"
  shapes[2] = digit_count(stop.color_number);
  shapes[3] = digit_count(stop.stitches);
  listing_line(out).text("<td class=\"number\">").decimal(number).keep();
  put(out, "</td><td class=\"color\"><span class=\"swatch\" style=\"background:");
  put_color(out, summary, stop.color_number);
  put(out, "\"></span> ");
  const std::uint32_t same = same_thread_as(summary, stops, number);
  const bool in_map = summary.has_color(stop.color_number);
  if (same == 0 && in_map) {
    put_color(out, summary, stop.color_number);
    const summary_view::shown_color c = summary.color_of(stop.color_number);
    shapes[1] = std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
  } else if (same == 0) {
    put(out, "not in the map");
  } else {
    // Marked: as wide as every other marked row of its kind and digits.
    if (in_map) {
      put(out, "<span class=\"marked-color\">");
      put_color(out, summary, stop.color_number);
      put(out, "</span>");
    } else {
      put(out, "not in the map");
    }
    listing_line(out)
        .text("<span class=\"same-thread\">")
        .text(same_thread_text)
        .decimal(same)
        .text(")</span>")
        .keep();
    shapes[1] = (in_map ? 2U : 3U) << 24 | digit_count(same) << 26;
  }
  listing_line(out)
      .text("</td><td class=\"number\">")
      .decimal(stop.color_number)
      .text("</td><td class=\"number\">")
      .decimal(stop.stitches)
      .text("</td><td class=\"number\">")
      .keep();
  shapes[4] = static_cast<std::uint32_t>(put_length(out, stop.length));
  listing_line(out).text("</td><td class=\"number\">").decimal(stop.jumps).keep();
  if (stop.jumps != 0) {
    put(out, " (");
    shapes[5] = digit_count(stop.jumps) << 16 |
                static_cast<std::uint32_t>(put_length(out, stop.jump_length));
    put(out, ")");
  }
  put(out, "</td></tr>\n");
  return shapes;
}

constexpr std::string_view sequence_tail = "</tbody>\n</table>\n";

// The sheet's picture with the player: the card's picture, shown until
// the player has drawn the design on the canvas over it, where the page
// runs no script, and where the sheet carries no design (`carried` false)
// and so has no canvas. It opens the column of the picture and what goes
// under it, which the caller closes.
void put_player_picture(listing_output& out, std::uint32_t number, bool carried) {
  put(out, "<div class=\"shown\">\n<figure class=\"picture\" id=\"picture\">\n");
  put_picture(out, "", card_picture_name(number), sheet_picture_px, false,
              "class=\"still\" id=\"still\"");
  put(out, "\n");
  if (carried) {
    put(out,
        "<canvas id=\"player-canvas\" class=\"player-canvas\" hidden aria-hidden=\"true\">"
        "</canvas>\n");
  }
  put(out, "</figure>\n");
}

// The player's controls, shown by its script once it has drawn the design;
// the note says why where it cannot.
constexpr std::string_view player_controls =
    "<section class=\"player\" id=\"player\" aria-label=\"Stitch player\" hidden>\n"
    "<div class=\"player-controls\">\n"
    "<button type=\"button\" id=\"play\" aria-keyshortcuts=\"Space\">Play</button>\n"
    "<label for=\"position\" class=\"visually-hidden\">Stitches sewn</label>\n"
    "<input type=\"range\" id=\"position\" min=\"0\" max=\"0\" value=\"0\" step=\"1\" "
    "aria-keyshortcuts=\"ArrowLeft ArrowRight PageUp PageDown Home End\">\n"
    "</div>\n"
    "<p id=\"player-status\" class=\"player-status\" aria-live=\"polite\"></p>\n"
    "<p><label class=\"look\"><input type=\"checkbox\" id=\"plan-look\"> Show the plan: jumps, "
    "knots and marks</label></p>\n"
    "<p class=\"hint\">Space plays and pauses; the arrow keys step one stitch, Page Up and Page "
    "Down one stop.</p>\n"
    "</section>\n"
    "<p id=\"player-note\" class=\"player-note\" hidden></p>\n";

}  // namespace

// The facts of a design as far as it was read: all of them for a design
// read whole, what was read before the failure for a damaged one.
void write_facts(listing_output& out, const summary_view& summary, bool read_whole) {
  if (!read_whole) put(out, "<h2>Read before the failure</h2>\n");
  put(out, "<table class=\"facts\">\n<tr><th>Mode</th><td>");
  put_mode(out, summary.mode());
  put(out, "</td></tr>\n<tr><th>Size</th><td>");
  put_size(out, summary);
  put(out, "</td></tr>\n<tr><th>Extent</th><td>");
  put_extent(out, summary);
  listing_line(out)
      .text("</td></tr>\n<tr><th>Stitches</th><td>")
      .decimal64(summary.stitches())
      .keep();
  listing_line(out)
      .text("</td></tr>\n<tr><th>Color changes</th><td>")
      .decimal64(summary.color_changes())
      .keep();
  listing_line(out)
      .text("</td></tr>\n<tr><th>Strange records</th><td>")
      .decimal64(summary.strange_records())
      .keep();
  listing_line(out)
      .text("</td></tr>\n<tr><th>Colors in the map</th><td>")
      .decimal(summary.color_count())
      .keep();
  if (!read_whole && summary.colors_read() < summary.color_count()) {
    listing_line(out).text(", ").decimal(summary.colors_read()).text(" read").keep();
  }
  put(out, "</td></tr>\n");
  if (read_whole || !summary.kept_bmp_name().empty()) {
    put(out, "<tr><th>BMP name</th><td>");
    put_html_text(out, summary.kept_bmp_name());
    put(out, "</td></tr>\n");
  }
  put(out, "</table>\n");
  // The remark beside the picture, so that the sequence below it has the
  // rest of a printed page.
  if (!summary.kept_remark().empty()) {
    put(out, "<h2>Remark</h2>\n<pre class=\"remark\">");
    put_html_text(out, summary.kept_remark());
    put(out, "</pre>\n");
    // A text that filled what the summary keeps is cut only if the file
    // had more after it.
    if (summary.kept_remark().size() == summary_view::remark_kept &&
        summary.remark_bytes() > summary_view::remark_kept) {
      listing_line(out)
          .text("<p>The first ")
          .decimal(summary_view::remark_kept)
          .text(" bytes of the remark.</p>")
          .end();
    }
  }
}

void write_color_sequence(listing_output& out, const summary_view& summary,
                          const color_stops& stops, sequence_table table) {
  const bool grouped = table == sequence_table::in_groups && in_groups(stops);
  if (!grouped) {
    write_sequence_head(out);
    const auto count = static_cast<std::uint32_t>(stops.stops().size());
    for (std::uint32_t number = 1; number <= count; ++number) {
      write_sequence_row(out, summary, stops, number);
    }
    write_sequence_tail(out);
    return;
  }
  // Screen readers see only the groups laid out: they are told the
  // table's rows and the place of each.
  const std::size_t count = stops.stops().size();
  listing_line(out)
      .text("<h2>Color sequence</h2>\n<table class=\"stops grouped\" aria-rowcount=\"")
      .decimal(static_cast<std::uint32_t>(count + 1))
      .text("\">\n<thead><tr aria-rowindex=\"1\">")
      .keep();
  put_sequence_headings(out);
  for (std::uint32_t stop_number = 0; stop_number < count; ++stop_number) {
    if (stop_number % group_rows == 0 && stop_number != 0) {
      put(out, "</tbody>\n<tbody");
      // The last group's height while it is not laid out, of fewer rows.
      if (count - stop_number < group_rows) {
        char room[fixed_room];
        put(out, " style=\"contain-intrinsic-block-size:auto ");
        put(out, format_fixed(room, static_cast<double>(count - stop_number) * row_em, 2));
        put(out, "em\"");
      }
      put(out, ">\n");
    }
    listing_line(out).text("<tr aria-rowindex=\"").decimal(stop_number + 2).text("\">").keep();
    put_sequence_cells(out, summary, stops, stop_number + 1);
  }
  put(out, sequence_tail);
}

void write_sequence_head(listing_output& out) {
  put(out, "<h2>Color sequence</h2>\n<table class=\"stops\">\n<thead><tr>");
  put_sequence_headings(out);
}

sequence_cell_shapes write_sequence_row(listing_output& out, const summary_view& summary,
                                        const color_stops& stops, std::uint32_t number) {
  put(out, "<tr>");
  return put_sequence_cells(out, summary, stops, number);
}

void write_sequence_tail(listing_output& out) { put(out, sequence_tail); }

std::string_view page_style() { return shared_style; }

std::string_view sheet_page_style() { return sheet_style; }

std::uint32_t index_page_count(std::uint32_t designs) {
  return designs == 0 ? 1 : index_page_of(designs);
}

std::string sheet_picture_name(std::uint32_t number) { return std::to_string(number) + ".png"; }

std::string sheet_file_name(sheet_drawing drawing, std::uint32_t number) {
  return drawing == sheet_drawing::player ? design_script_name(number)
                                          : sheet_picture_name(number);
}

std::string card_picture_name(std::uint32_t number) {
  return std::to_string(number) + "-card.png";
}

std::string index_page_name(std::uint32_t page) {
  return page == 1 ? "index.html" : "page-" + std::to_string(page) + ".html";
}

void put_html_text(listing_output& out, std::string_view bytes) {
  xml_text_cleaner cleaner;
  const auto write = [&out](std::string_view piece) { out.put_text(piece); };
  cleaner.feed(bytes, write);
  cleaner.finish(write);
}

void write_index_head(listing_output& out, const index_page& page) {
  put(out, page_start);
  put(out, page_start_end);
  if (page.page == 1) {
    put(out, "<title>Designs</title>\n");
  } else {
    listing_line(out)
        .text("<title>Designs, page ")
        .decimal(page.page)
        .text(" of ")
        .decimal(page.pages)
        .text("</title>")
        .end();
  }
  put(out, "<style>\n");
  put(out, shared_style);
  put(out, index_style);
  listing_line(out)
      .text("</style>\n</head>\n<body data-page=\"")
      .decimal(page.page)
      .text("\">\n<header>\n<h1>")
      .keep();
  put_count(out, page.designs, "design", "designs");
  put(out, "</h1>\n");
  if (page.failures != 0) {
    put(out, "<p class=\"failure\">");
    put_count(out, page.failures, "file could not be read", "files could not be read");
    put(out, "</p>\n");
  }
  put(out,
      "<input type=\"search\" id=\"search\" placeholder=\"Search names, folders and remarks\" "
      "aria-label=\"Search names, folders and remarks\" autocomplete=\"off\">\n"
      "</header>\n<div id=\"page\">\n");
  put_page_links(out, page);
  put(out, "<main class=\"cards\">\n");
}

void write_card(listing_output& out, const entry& design) {
  const summary_view& summary = design.summary;
  put(out, "<article class=\"design\">\n");
  open_sheet_link(out, "designs/", design.number);
  put(out, " tabindex=\"-1\">");
  if (design.has_picture) {
    put_picture(out, "designs/", card_picture_name(design.number), card_picture_px, true);
  } else {
    put(out, "<div class=\"missing-picture\">no picture</div>");
  }
  put(out, "</a>\n<h2>");
  open_sheet_link(out, "designs/", design.number);
  put(out, ">");
  put_html_text(out, design.path);
  put(out, "</a></h2>\n");
  if (!design.read_whole) {
    put(out, "<p class=\"failure\">");
    put_html_text(out, design.message);
    put(out, "</p>\n</article>\n");
    return;
  }
  if (!summary.kept_bmp_name().empty()) {
    put(out, "<p class=\"bmp\">");
    put_html_text(out, summary.kept_bmp_name());
    put(out, "</p>\n");
  }
  put(out, "<p class=\"counts\">");
  put_counts(out, summary);
  put(out, "</p>\n<p class=\"extent\">extent ");
  put_extent(out, summary);
  put(out, "</p>\n<ul class=\"threads\">");
  for (std::uint32_t i = 0; i < summary.thread_count(); ++i) {
    const summary_view::thread_use thread = summary.thread_at(i);
    put(out, "<li style=\"background:");
    put_color(out, summary, thread.color_number);
    put(out, "\" title=\"");
    put_color(out, summary, thread.color_number);
    listing_line(out)
        .text(" (color ")
        .decimal(thread.color_number)
        .text("): ")
        .decimal64(thread.stitches)
        .text(thread.stitches == 1 ? " stitch, length " : " stitches, length ")
        .keep();
    put_length(out, thread.length);
    put(out, "\"></li>");
  }
  put(out, "</ul>\n</article>\n");
}

void write_index_tail(listing_output& out, const index_page& page) {
  put(out, "</main>\n");
  put_page_links(out, page);
  put(out,
      "</div>\n<section id=\"results\" hidden>\n<p id=\"matches\" role=\"status\"></p>\n"
      "<nav class=\"pages\" id=\"match-pages-top\" aria-label=\"Pages of matches\"></nav>\n"
      "<div class=\"cards\" id=\"match-cards\"></div>\n"
      "<nav class=\"pages\" id=\"match-pages-bottom\" aria-label=\"Pages of matches\"></nav>\n"
      "</section>\n<script src=\"");
  put(out, search_file_name);
  put(out, "\" async></script>\n</body>\n</html>\n");
}

void write_sheet(listing_output& out, const entry& design) {
  const bool player = design.has_picture && design.drawing == sheet_drawing::player;
  const bool carried = player && design.carried == carried_design::carried;
  put(out, page_start);
  if (carried) put(out, module_policy);
  put(out, page_start_end);
  put(out, "<title>");
  put_html_text(out, design.path);
  put(out, "</title>\n<style>\n");
  put(out, shared_style);
  put(out, sheet_style);
  if (player) put(out, player_style);
  if (design.has_picture && in_groups(design.stops)) {
    put_grouped_sequence_style(out, design.summary, design.stops);
  }
  put(out, "@page{@top-left{content:\"");
  put_css_text(out, design.path);
  put(out, "\";font:8pt system-ui,sans-serif;color:#555}}\n");
  listing_line(out)
      .text("</style>\n</head>\n<body data-design=\"")
      .decimal(design.number)
      .keep();
  if (carried) {
    put(out, "\" data-look=\"");
    put(out, design.look);
  }
  put(out, "\">\n<nav><a id=\"back\" href=\"../");
  put(out, index_page_name(index_page_of(design.number)));
  put(out, "\">All designs</a>");
  if (design.number > 1) {
    open_sheet_link(out, "", design.number - 1);
    put(out, " id=\"previous\" rel=\"prev\">Previous</a>");
  }
  if (design.number < design.count) {
    open_sheet_link(out, "", design.number + 1);
    put(out, " id=\"next\" rel=\"next\">Next</a>");
  }
  put(out, "</nav>\n<h1>");
  put_html_text(out, design.path);
  put(out, "</h1>\n");
  if (!design.read_whole) {
    put(out, "<p class=\"failure\">");
    put_html_text(out, design.message);
    put(out, "</p>\n");
  }
  // A file whose header was read shows what was read of it; one that
  // could not be opened or is no design has nothing more to show.
  if (design.has_picture) {
    put(out, "<div class=\"sheet\">\n");
    if (player) {
      put_player_picture(out, design.number, carried);
      if (carried) {
        put(out, player_controls);
      } else if (design.carried == carried_design::too_large) {
        listing_line(out)
            .text("<p class=\"player-note\">The stitch player is not offered for this design: "
                  "its records take more than ")
            .decimal(static_cast<std::uint32_t>(largest_carried_design >> 20))
            .text(" MiB.</p>")
            .end();
      }
      put(out, "</div>");
    } else {
      put_picture(out, "", sheet_picture_name(design.number), sheet_picture_px, false);
    }
    put(out, "\n<div class=\"about\">\n");
    write_facts(out, design.summary, design.read_whole);
    put(out, "</div>\n</div>\n");
    write_color_sequence(out, design.summary, design.stops, sequence_table::in_groups);
  }
  if (carried) {
    put(out, "<script src=\"");
    put(out, design_script_name(design.number));
    put(out, "\" defer></script>\n<script src=\"../");
    put(out, player_script_name);
    put(out, "\" defer></script>\n");
  }
  put(out, "<script src=\"../");
  put(out, search_file_name);
  put(out, "\" async></script>\n</body>\n</html>\n");
}

void write_search_script(listing_output& out) {
  put(out, catalogue_rules);
  put(out, search_script_start);
  put(out, search_data_file_name);
  put(out, search_script_end);
}

void write_search_head(listing_output& out) { put(out, search_records_start); }

void write_search_record(listing_output& out, const entry& design) {
  const char field_end[] = {record_field_end, '\0'}, end[] = {record_end, '\0'};
  put_script_text(out, design.path);
  put(out, field_end);
  put_script_text(out, design.summary.kept_bmp_name());
  put(out, field_end);
  put_script_text(out, design.summary.kept_remark());
  put(out, field_end);
  put(out, design.read_whole ? "w" : design.has_picture ? "d" : "x");
  put(out, field_end);
  if (design.read_whole) {
    put_counts(out, design.summary);
  } else {
    put_script_text(out, design.message);
  }
  put(out, field_end);
  // What the designs are sorted by.
  if (design.has_picture) {
    const summary_view& summary = design.summary;
    const stitch_extent& e = summary.extent();
    listing_line(out)
        .decimal64(summary.stitches())
        .text(field_end)
        .decimal(summary.color_count())
        .text(field_end)
        .decimal64(summary.color_changes())
        .text(field_end)
        .keep();
    if (summary.stitches() == 0) {
      listing_line(out).text("0").text(field_end).text("0").keep();
    } else {
      listing_line(out)
          .coordinate(e.max_x - e.min_x)
          .text(field_end)
          .coordinate(e.max_y - e.min_y)
          .keep();
    }
  } else {
    put(out, field_end);
    put(out, field_end);
    put(out, field_end);
    put(out, field_end);
  }
  put(out, end);
}

void write_search_tail(listing_output& out) { put(out, search_records_end); }

}  // namespace stichel::gallery
