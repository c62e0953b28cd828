/*
 * Runs the listing, dump, picture, PNG, summary and packing code on bytes in memory and turns a
 * reported failure into a message and status 1. All but packing go through run_in_memory, handing
 * it the walk and what to do with the output after a failure. Packing writes to a target instead
 * of a listing_output, so it repeats the handler and catch itself. Large objects and the failure
 * handler are shared between runs, so two runs must not overlap.
 */
#include "support/memory_run.h"

#include <optional>

#include "paint/png_writer.h"
#include "paint/raster_painter.h"
#include "views/json_view.h"
#include "views/listing_view.h"
#include "pack/pack.h"
#include "views/summary_view.h"
#include "format/walk.h"

namespace stichel {

// Unwinds from wherever the failure was reported to the catch of the current run.
void throw_run_failure(std::span<const std::string_view> message_parts) {
  throw run_failure{join_message(message_parts)};
}

listing_result list_in_memory(std::span<const std::uint8_t> bytes,
                              const memory_run_options& options) {
  return run_in_memory(bytes, options, list_design, [](listing_output&) {});
}

listing_result dump_in_memory(std::span<const std::uint8_t> bytes,
                              const memory_run_options& options) {
  return run_in_memory(bytes, options, dump_design, [](listing_output&) {});
}

listing_result pack_in_memory(std::string_view json, bool patchable,
                              std::size_t read_size_limit) {
  memory_source input({reinterpret_cast<const std::uint8_t*>(json.data()), json.size()});
  input.limit_read_size(read_size_limit);
  memory_target target(patchable);
  listing_result result;
  // Must come before pack_design, whose failures reach the catch below only through this handler.
  set_failure_handler(throw_run_failure);
  try {
    static pack_workspace workspace;
    pack_design(input, "-", target, workspace);
  } catch (const run_failure& failure) {
    result.message = failure.message;
    result.status = 1;
  }
  // Taken after a failure too, so `listing` then holds whatever the target had received.
  result.listing = std::move(target.design);
  result.bytes_read = input.bytes_served();
  return result;
}

// The views hold fixed arrays of a megabyte; runs in memory, one at a time,
// reuse one of each rather than allocate it for every run.
listing_result draw_in_memory(std::span<const std::uint8_t> bytes, const picture_options& picture,
                              const memory_run_options& options) {
  static std::optional<picture_view> view;
  // The previous view was built on an output that ended with its run.
  view.reset();
  return run_in_memory(
      bytes, options,
      [&](design_file& file, listing_output& out) {
        view.emplace(out, options.path, picture);
        walk_design(file, *view);
      },
      [&](listing_output&) {
        // Empty if the failure came while the view was being constructed.
        if (view) view->finish_damaged();
      });
}

listing_result paint_in_memory(std::span<const std::uint8_t> bytes, const picture_options& picture,
                               std::uint32_t size, bool transparent,
                               const memory_run_options& options, unsigned threads) {
  std::optional<raster_painter> painter;
  static std::optional<picture_model> model;
  // Otherwise a failure before the emplace below would make the handler finish the previous run's
  // model.
  model.reset();
  return run_in_memory(
      bytes, options,
      [&](design_file& file, listing_output& out) {
        painter.emplace(size, transparent, threads);
        model.emplace(*painter, options.path, picture);
        walk_design(file, *model);
        write_png(*painter, out);
      },
      [&](listing_output& out) {
        // Leaves `listing` empty; the message and status are still returned.
        if (!model || !model->started()) return;
        model->finish_damaged();
        if (painter->whole()) write_png(*painter, out);
      });
}

listing_result summarise_in_memory(std::span<const std::uint8_t> bytes,
                                   const memory_run_options& options) {
  static summary_view view;
  // The view's own reset, as this is no optional: it is cleared in place and not rebuilt.
  view.reset();
  return run_in_memory(
      bytes, options,
      [&](design_file& file, listing_output& out) {
        // Nothing is written until the walk ends, so a failed read gives an empty listing.
        walk_design(file, view);
        view.write_json(out, options.path);
      },
      [](listing_output&) {});
}

}  // namespace stichel
