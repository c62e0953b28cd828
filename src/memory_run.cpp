/*
 * Runs the listing, the picture and the summary on bytes in memory. Each function gives
 * run_in_memory the work to do and a second callable, which is empty except for the picture.
 */
#include "memory_run.h"

#include <memory>

#include "listing_view.h"
#include "summary_view.h"
#include "walk.h"

namespace stichel {

void throw_run_failure(std::span<const std::string_view> message_parts) {
  throw run_failure{join_message(message_parts)};
}

listing_result list_in_memory(std::span<const std::uint8_t> bytes,
                              const memory_run_options& options) {
  return run_in_memory(bytes, options, list_design, [](listing_output&) {});
}

listing_result draw_in_memory(std::span<const std::uint8_t> bytes, y_axis axis,
                              const memory_run_options& options) {
  // The view needs the output, which exists only inside the first callable; the pointer lives out
  // here so that the second can reach the same view. It is still null if no view was built.
  std::unique_ptr<picture_view> view;
  return run_in_memory(
      bytes, options,
      [&](design_file& file, listing_output& out) {
        view = std::make_unique<picture_view>(out, options.path, axis);
        walk_design(file, *view);
      },
      [&](listing_output&) {
        if (view) view->finish_damaged();
      });
}

listing_result summarise_in_memory(std::span<const std::uint8_t> bytes,
                                   const memory_run_options& options) {
  const auto view = std::make_unique<summary_view>();
  view->reset();
  return run_in_memory(
      bytes, options,
      [&](design_file& file, listing_output& out) {
        walk_design(file, *view);
        // Written after the whole walk, so a walk that throws leaves no partial JSON.
        view->write_json(out, options.path);
      },
      [](listing_output&) {});
}

}  // namespace stichel
