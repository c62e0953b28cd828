#include "web/opened_design.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include "format/byte_source.h"
#include "format/design_file.h"
#include "format/failure.h"
#include "format/walk.h"
#include "gallery/gallery_pages.h"
#include "text/message_text.h"
#include "text/output.h"
#include "views/both_views.h"
#include "views/color_stops.h"
#include "views/ignoring_view.h"
#include "views/json_view.h"
#include "views/listing_view.h"
#include "views/picture_model.h"
#include "views/picture_view.h"
#include "views/summary_view.h"
#include "web/player_drawing.h"

namespace stichel::web {
namespace {

// What ends a walk in the page, where a tool would end its process: the
// message as the companion tools write it about the file.
struct read_failure {
  std::string message;
};

[[noreturn]] void throw_read_failure(void* name, std::span<const std::string_view> message_parts) {
  const std::string_view file_name = *static_cast<const std::string_view*>(name);
  // The walk names a file by the very name it was given, and its message
  // goes on after the name; any other message follows "NAME: ". The name
  // is shown as the companion tools show it (tools/tool_process.h).
  std::string message = message_text(file_name);
  if (!message_parts.empty() && message_parts.front().data() == file_name.data()) {
    message_parts = message_parts.subspan(1);
  } else {
    message.append(": ");
  }
  throw read_failure{message.append(join_message(message_parts))};
}

// Runs `walk(file, out)` on the bytes with its output into `text`, as a
// tool runs it on a file with its standard output; on a failure,
// `on_failure()` first, as a tool finishes its output before its message.
// Returns the message, or nothing.
template <class Walk, class OnFailure>
std::string run(std::span<const std::uint8_t> bytes, std::string_view name, std::string& text,
                Walk walk, OnFailure on_failure) {
  static std::uint8_t read_buffer[design_file::default_buffer_size];
  static char output_buffer[listing_output::default_buffer_size];
  memory_source source(bytes);
  design_file file(source, name, read_buffer);
  string_sink sink;
  listing_output out(sink, delivery::buffered, output_buffer);
  std::string message;
  try {
    const failure_scope scope(throw_read_failure, &name);
    walk(file, out);
    out.deliver();
  } catch (const read_failure& failure) {
    on_failure();
    (void)out.flush();  // into memory, which takes everything
    message = failure.message;
  }
  text = std::move(sink.text);
  return message;
}

void nothing_more() {}

// Whether the walk met a design's header, which it hands over only once
// the file is seen to be a design: the design then has a picture.
struct header_seen : ignoring_view {
  bool seen = false;
  void header(const design_header&) { seen = true; }
};

// The color of a stop as the sheet shows it.
std::uint32_t stop_color(const summary_view& summary, std::uint8_t color_number) {
  const auto [red, green, blue] =
      summary.has_color(color_number)
          ? summary.color_of(color_number)
          : summary_view::shown_color{missing_color.red, missing_color.green, missing_color.blue};
  return std::uint32_t{red} << 16 | std::uint32_t{green} << 8 | blue;
}

// What the stitch player is drawn from: its drawings in both looks and
// the stops, with the summary that gives their colors and the sheet its
// facts.
struct sewing_views {
  std::optional<picture_model> player, plan_player;
  player_drawing drawing, plan_drawing;
  summary_view summary;
  color_stops stops;
};

// One for every walk that sews (sew's every instance): together with the
// pictures beside them they hold every stitch and color of the largest
// design, four times over.
sewing_views& the_sewing_views() {
  static sewing_views views;
  return views;
}

// One walk of the bytes for the player: `more(file, out, sewing)` walks
// `file` with the player's views, `sewing`, and any views of its own
// beside them, made on the walk's output `out`, which goes into `text`
// (the SVG pictures, or none); `finish_more()` finishes those of a damaged
// design. Fills the design's message, drawings and stops.
template <class More, class FinishMore>
const sewing_views& sew(std::span<const std::uint8_t> bytes, std::string_view name,
                        opened_design& design, std::string& text, More more,
                        FinishMore finish_more) {
  sewing_views& views = the_sewing_views();
  views.summary.reset();
  views.stops.reset();
  views.player.reset();
  views.plan_player.reset();
  design.message = run(
      bytes, name, text,
      [&](design_file& file, listing_output& out) {
        views.player.emplace(views.drawing, name, picture_options{});
        views.plan_player.emplace(views.plan_drawing, name,
                                  picture_options{.look = picture_look::plan});
        both_views<picture_model, picture_model> players(*views.player, *views.plan_player);
        both_views<color_stops, summary_view> facts(views.stops, views.summary);
        both_views<decltype(players), decltype(facts)> sewing(players, facts);
        more(file, out, sewing);
      },
      [&] {
        // A damaged design is drawn as far as it was read, as stichel-svg
        // draws it.
        if (views.player) views.player->finish_damaged();
        if (views.plan_player) views.plan_player->finish_damaged();
        finish_more();
      });
  if (views.player && views.player->started()) {
    design.drawing = views.drawing.floats();
    design.plan_drawing = views.plan_drawing.floats();
  }
  std::uint32_t first_stitch = 0;
  for (const color_stops::stop& stop : views.stops.stops()) {
    design.stops.insert(design.stops.end(), {first_stitch, stop.color_number,
                                             stop_color(views.summary, stop.color_number)});
    first_stitch += stop.stitches;
  }
  return views;
}

}  // namespace

opened_design open_design(std::span<const std::uint8_t> bytes, std::string_view name) {
  opened_design design;
  // The walk decides the message, so every walk of the same bytes meets
  // the same one.
  run(bytes, name, design.listing, list_design, nothing_more);
  run(bytes, name, design.json_lines, dump_design, nothing_more);

  static std::optional<picture_view> picture, plan_picture;
  picture.reset();
  plan_picture.reset();
  string_sink plan_sink;
  static char plan_buffer[listing_output::default_buffer_size];
  listing_output plan_out(plan_sink, delivery::buffered, plan_buffer);
  const sewing_views& sewn = sew(
      bytes, name, design, design.picture,
      [&](design_file& file, listing_output& out, auto& sewing) {
        picture.emplace(out, name, picture_options{});
        plan_picture.emplace(plan_out, name, picture_options{.look = picture_look::plan});
        both_views<picture_view, picture_view> pictures(*picture, *plan_picture);
        both_views views(pictures, sewing);
        walk_design(file, views);
      },
      [&] {
        if (picture) picture->finish_damaged();
        if (plan_picture) plan_picture->finish_damaged();
      });
  plan_out.deliver();
  design.plan_picture = std::move(plan_sink.text);
  const summary_view& summary = sewn.summary;
  const color_stops& stops = sewn.stops;

  // The sheet of a design whose header was read, as the gallery's: of a
  // damaged one, what was read before the failure.
  if (sewn.player && sewn.player->started()) {
    string_sink sink;
    static char buffer[listing_output::default_buffer_size];
    listing_output out(sink, delivery::buffered, buffer);
    gallery::write_facts(out, summary, design.message.empty());
    out.deliver();
    design.facts = std::exchange(sink.text, {});
    // Whole: the page draws the rows of a long one in sight itself, and so
    // is told where each row is.
    gallery::write_sequence_head(out);
    // The shapes seen in each column, in order: few but for the colors.
    std::array<std::vector<std::uint32_t>, 6> seen;
    const auto count = static_cast<std::uint32_t>(stops.stops().size());
    for (std::uint32_t number = 1; number <= count; ++number) {
      out.deliver();
      design.sequence_rows.push_back(static_cast<std::uint32_t>(sink.text.size()));
      const gallery::sequence_cell_shapes shapes =
          gallery::write_sequence_row(out, summary, stops, number);
      bool sizing = false;
      for (std::size_t column = 0; column < shapes.size(); ++column) {
        std::vector<std::uint32_t>& column_seen = seen[column];
        const auto at = std::lower_bound(column_seen.begin(), column_seen.end(), shapes[column]);
        if (at == column_seen.end() || *at != shapes[column]) {
          column_seen.insert(at, shapes[column]);
          sizing = true;
        }
      }
      if (sizing) design.sizing_rows.push_back(number - 1);
    }
    out.deliver();
    design.sequence_rows.push_back(static_cast<std::uint32_t>(sink.text.size()));
    gallery::write_sequence_tail(out);
    out.deliver();
    design.sequence = std::move(sink.text);
  }
  return design;
}

opened_design sew_design(std::span<const std::uint8_t> bytes, std::string_view name) {
  opened_design design;
  std::string nothing;
  sew(
      bytes, name, design, nothing,
      [](design_file& file, listing_output&, auto& sewing) { walk_design(file, sewing); },
      nothing_more);
  return design;
}

catalogued_design catalogue_design(std::span<const std::uint8_t> bytes, std::string_view path,
                                   bool with_drawing) {
  static std::optional<picture_model> picture;
  static player_drawing drawing;
  static summary_view summary;
  static color_stops stops;
  summary.reset();
  stops.reset();
  picture.reset();
  header_seen header;
  std::string nothing;
  std::string message = run(
      bytes, path, nothing,
      [&](design_file& file, listing_output&) {
        both_views<color_stops, summary_view> facts(stops, summary);
        both_views<header_seen, decltype(facts)> counted(header, facts);
        if (!with_drawing) return walk_design(file, counted);
        picture.emplace(drawing, path, picture_options{});
        both_views<picture_model, decltype(counted)> views(*picture, counted);
        walk_design(file, views);
      },
      [&] {
        if (picture) picture->finish_damaged();
      });
  const bool has_picture = header.seen;
  catalogued_design design;
  if (picture && picture->started()) design.drawing = drawing.floats();
  // The card's message, as the gallery's, names no file: it is on the
  // card of the file. The walk's own message named it, followed by a
  // space; any other follows "NAME: " (throw_read_failure).
  const std::string named = message_text(path);
  if (!message.empty() && message.starts_with(named)) {
    message.erase(0, named.size() + (message.compare(named.size(), 2, ": ") == 0 ? 2 : 1));
  }
  string_sink sink;
  static char buffer[listing_output::default_buffer_size];
  listing_output out(sink, delivery::buffered, buffer);
  gallery::write_search_record(out, {.number = 1, .count = 1, .path = path,
                                     .read_whole = message.empty(), .has_picture = has_picture,
                                     .message = message, .summary = summary, .stops = stops});
  out.deliver();
  design.record = std::move(sink.text);
  return design;
}

std::string sheet_style() {
  return std::string(gallery::page_style()).append(gallery::sheet_page_style());
}

}  // namespace stichel::web
