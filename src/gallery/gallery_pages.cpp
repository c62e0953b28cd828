#include "gallery/gallery_pages.h"


#include "text/line.h"
#include "text/number_format.h"
#include "format/records.h"
#include "views/picture_view.h"
#include "text/utf8_text.h"

namespace stichel::gallery {
namespace {

// Nothing is fetched: no network, no file but the gallery's own pictures,
// and only the page's own inline style and script.
constexpr std::string_view page_start =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "img-src 'self'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; "
    "base-uri 'none'; form-action 'none'\">\n"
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
    "header{display:flex;flex-wrap:wrap;gap:1em;align-items:baseline}\n"
    "h1{font-size:1.5em;margin:0}\n"
    "#search{font:inherit;padding:.3em .5em;min-width:18em}\n"
    "main{display:grid;grid-template-columns:repeat(auto-fill,minmax(220px,1fr));gap:1em;"
    "margin-top:1em}\n"
    ".design{border:1px solid #ddd;border-radius:6px;padding:9px;overflow-wrap:anywhere}\n"
    ".design img{display:block;width:200px;height:200px;margin:0 auto}\n"
    ".design>a{text-decoration:none}\n"
    ".design h2{font-size:1em;margin:.4em 0 .2em}\n"
    ".design p{margin:.1em 0;font-size:.9em}\n"
    ".threads{display:flex;flex-wrap:wrap;gap:2px;list-style:none;padding:0;margin:.3em 0 0}\n"
    ".threads li{width:14px;height:14px;border:1px solid #0006}\n"
    ".missing-picture{width:200px;height:200px;margin:0 auto;display:flex;"
    "align-items:center;justify-content:center;background:#f3f1ea;color:#777}\n";

// The sheet: the picture beside the facts, the sequence below, on one
// printed page for up to 20 stops (A4 or Letter).
constexpr std::string_view sheet_style =
    "nav{display:flex;gap:1.5em;margin-bottom:.5em}\n"
    "h1{font-size:1.4em;margin:.2em 0 .5em;overflow-wrap:anywhere}\n"
    ".sheet{display:flex;flex-wrap:wrap;gap:1.5em;align-items:flex-start}\n"
    ".about{flex:1;min-width:18em}\n"
    ".sheet .picture{width:420px;height:420px;border:1px solid #ddd}\n"
    "table{border-collapse:collapse}\n"
    "th,td{text-align:left;padding:.15em .6em;border-bottom:1px solid #e4e4e4}\n"
    ".stops td.number{text-align:right;font-variant-numeric:tabular-nums}\n"
    ".remark{white-space:pre-wrap;overflow-wrap:anywhere;font:inherit;background:#f7f7f7;"
    "padding:.5em}\n"
    "@page{margin:12mm}\n"
    "@media print{body{font-size:10pt;padding:0;max-width:none}nav{display:none}"
    "h1{font-size:14pt;margin:0 0 3mm}h2{font-size:11pt;margin:3mm 0 1mm}"
    ".sheet{gap:6mm;flex-wrap:nowrap}.sheet .picture{width:80mm;height:80mm}"
    "th,td{padding:0.4mm 2mm}.remark{max-height:30mm;overflow:hidden;padding:1mm;margin:0}"
    "*{-webkit-print-color-adjust:exact;print-color-adjust:exact}}\n";

// Filters the cards as the search field is typed into, and takes a search
// from the address (index.html#q=rose) so that it can be bookmarked.
constexpr std::string_view search_script =
    "<script>\n"
    "(function () {\n"
    "  var field = document.getElementById('search');\n"
    "  var cards = Array.prototype.slice.call(document.querySelectorAll('article.design'));\n"
    "  var texts = cards.map(function (card) {\n"
    "    return (card.getAttribute('data-search') || '').toLowerCase();\n"
    "  });\n"
    "  function show() {\n"
    "    var wanted = field.value.toLowerCase();\n"
    "    cards.forEach(function (card, i) {\n"
    "      card.hidden = wanted !== '' && texts[i].indexOf(wanted) < 0;\n"
    "    });\n"
    "  }\n"
    "  function fromAddress() {\n"
    "    var found = /^#q=(.*)$/.exec(location.hash);\n"
    "    if (found) {\n"
    "      try { field.value = decodeURIComponent(found[1].replace(/\\+/g, ' ')); }\n"
    "      catch (e) { field.value = found[1]; }\n"
    "    }\n"
    "    show();\n"
    "  }\n"
    "  field.addEventListener('input', function () {\n"
    "    try { history.replaceState(null, '', '#q=' + encodeURIComponent(field.value)); }\n"
    "    catch (e) {}\n"
    "    show();\n"
    "  });\n"
    "  window.addEventListener('hashchange', fromAddress);\n"
    "  fromAddress();\n"
    "})();\n"
    "</script>\n";

void put(listing_output& out, std::string_view text) { out.put_text(text); }

// A length in design units, to one place.
void put_length(listing_output& out, double in_256ths) {
  char room[fixed_room];
  out.put_text(format_fixed(room, in_256ths / 256, 1));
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

void put_counts(listing_output& out, const summary_view& summary) {
  listing_line(out)
      .decimal64(summary.stitches())
      .text(" stitches, ")
      .decimal64(summary.color_changes())
      .text(" color changes, ")
      .decimal64(summary.strange_records())
      .text(" strange records")
      .keep();
}

// The picture at `size` pixels square: width and height are set, so a
// page of thousands of cards lays out before any picture has loaded.
void put_picture(listing_output& out, std::string_view source, std::uint32_t number,
                 std::uint32_t size, bool lazy) {
  listing_line(out)
      .text("<img class=\"picture\" src=\"")
      .text(source)
      .decimal(number)
      .text(".svg\"")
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

}  // namespace

std::string_view page_style() { return shared_style; }

std::string_view sheet_page_style() { return sheet_style; }

void put_html_text(listing_output& out, std::string_view bytes) {
  xml_text_cleaner cleaner;
  const auto write = [&out](std::string_view piece) { out.put_text(piece); };
  cleaner.feed(bytes, write);
  cleaner.finish(write);
}

void write_index_head(listing_output& out, std::uint32_t designs, std::uint32_t failures) {
  put(out, page_start);
  put(out, "<title>Designs</title>\n<style>\n");
  put(out, shared_style);
  put(out, index_style);
  put(out, "</style>\n</head>\n<body>\n<header>\n<h1>");
  listing_line(out).decimal(designs).text(designs == 1 ? " design" : " designs").keep();
  put(out, "</h1>\n");
  if (failures != 0) {
    listing_line(out)
        .text("<p class=\"failure\">")
        .decimal(failures)
        .text(failures == 1 ? " file could not be read" : " files could not be read")
        .text("</p>")
        .end();
  }
  put(out,
      "<input type=\"search\" id=\"search\" placeholder=\"Search names and remarks\" "
      "aria-label=\"Search names and remarks\" autocomplete=\"off\">\n"
      "</header>\n<main>\n");
}

void write_card(listing_output& out, const entry& design) {
  const summary_view& summary = design.summary;
  put(out, "<article class=\"design\" data-search=\"");
  put_html_text(out, design.path);
  put(out, "\n");
  put_html_text(out, summary.kept_bmp_name());
  put(out, "\n");
  put_html_text(out, summary.kept_remark());
  put(out, "\">\n");
  open_sheet_link(out, "designs/", design.number);
  put(out, " tabindex=\"-1\">");
  if (design.has_picture) {
    put_picture(out, "designs/", design.number, card_picture_px, true);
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

void write_index_tail(listing_output& out) {
  put(out, "</main>\n");
  put(out, search_script);
  put(out, "</body>\n</html>\n");
}

void write_sheet(listing_output& out, const entry& design) {
  const summary_view& summary = design.summary;
  put(out, page_start);
  put(out, "<title>");
  put_html_text(out, summary.kept_bmp_name().empty() || !design.read_whole
                         ? design.path
                         : summary.kept_bmp_name());
  put(out, "</title>\n<style>\n");
  put(out, shared_style);
  put(out, sheet_style);
  put(out, "</style>\n</head>\n<body>\n<nav><a href=\"../index.html\">All designs</a>");
  if (design.number > 1) {
    open_sheet_link(out, "", design.number - 1);
    put(out, " rel=\"prev\">Previous</a>");
  }
  if (design.number < design.count) {
    open_sheet_link(out, "", design.number + 1);
    put(out, " rel=\"next\">Next</a>");
  }
  put(out, "</nav>\n<h1>");
  put_html_text(out, design.path);
  put(out, "</h1>\n");
  if (!design.read_whole) {
    put(out, "<p class=\"failure\">");
    put_html_text(out, design.message);
    put(out, "</p>\n");
    if (design.has_picture) put_picture(out, "", design.number, sheet_picture_px, false);
    put(out, "\n</body>\n</html>\n");
    return;
  }
  put(out, "<div class=\"sheet\">\n");
  put_picture(out, "", design.number, sheet_picture_px, false);
  put(out, "\n<div class=\"about\">\n");
  write_facts(out, summary);
  put(out, "</div>\n</div>\n");
  write_color_sequence(out, summary, design.stops);
  put(out, "</body>\n</html>\n");
}

void write_facts(listing_output& out, const summary_view& summary) {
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
  put(out, "</td></tr>\n<tr><th>BMP name</th><td>");
  put_html_text(out, summary.kept_bmp_name());
  put(out, "</td></tr>\n</table>\n");
  // The remark beside the picture, so that the sequence below it has the
  // rest of a printed page.
  if (summary.remark_bytes() != 0) {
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
                          const color_stops& stops) {
  put(out,
      "<h2>Color sequence</h2>\n<table class=\"stops\">\n"
      "<thead><tr><th>Stop</th><th>Color</th><th>RGB</th><th>Color number</th>"
      "<th>Stitches</th><th>Thread length</th><th>Jumps (length)</th></tr></thead>\n<tbody>\n");
  std::uint32_t stop_number = 0;
  for (const color_stops::stop& stop : stops.stops()) {
    listing_line(out).text("<tr><td class=\"number\">").decimal(++stop_number).keep();
    put(out, "</td><td><span class=\"swatch\" style=\"background:");
    put_color(out, summary, stop.color_number);
    put(out, "\"></span></td><td>");
    if (summary.has_color(stop.color_number)) {
      put_color(out, summary, stop.color_number);
    } else {
      put(out, "not in the map");
    }
    listing_line(out)
        .text("</td><td class=\"number\">")
        .decimal(stop.color_number)
        .text("</td><td class=\"number\">")
        .decimal(stop.stitches)
        .text("</td><td class=\"number\">")
        .keep();
    put_length(out, stop.length);
    listing_line(out).text("</td><td class=\"number\">").decimal(stop.jumps).keep();
    if (stop.jumps != 0) {
      put(out, " (");
      put_length(out, stop.jump_length);
      put(out, ")");
    }
    put(out, "</td></tr>\n");
  }
  put(out, "</tbody>\n</table>\n");
}

}  // namespace stichel::gallery
