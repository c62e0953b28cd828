// stichel-png: draws a PCD embroidery design as a PNG picture.
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/byte_source.h"
#include "format/design_file.h"
#include "format/failure.h"
#include "format/walk.h"
#include "paint/png_writer.h"
#include "paint/raster_painter.h"
#include "text/message_text.h"
#include "text/output.h"
#include "tools/picture_options.h"
#include "tools/target_file.h"
#include "tools/tool_options.h"
#include "tools/tool_process.h"

namespace {

constexpr stichel::tool::command_line command = {
    "stichel-png",
    "usage: stichel-png [-s SIZE] [-o PNG-file] [--look sewn|plan] [--y-down] [--plain]"
    " [--background '#rrggbb'] [--thread-width UNITS] [--transparent] [--palette] [--in-place] PCD-file"};

struct settings {
  stichel::picture_options picture;
  std::uint32_t size = 800;
  bool transparent = false;
  stichel::png_colors colors = stichel::png_colors::full;
  const char* output = nullptr;  // standard output
  // -o written in place rather than replaced (target_file.h), for a
  // thumbnail service.
  bool in_place = false;
};

enum option_value {
  size_option = 's',
  output_option = 'o',
  transparent_option = 0x300,
  in_place_option,
  palette_option,
};

void take_option(int value, const char* argument, void* context) {
  auto& chosen = *static_cast<settings*>(context);
  if (stichel::tool::take_picture_option(value, argument, chosen.picture, command)) return;
  switch (value) {
    case size_option:
      chosen.size = stichel::tool::picture_size(argument, command);
      break;
    case output_option:
      chosen.output = argument;
      break;
    case transparent_option:
      chosen.transparent = true;
      break;
    case in_place_option:
      chosen.in_place = true;
      break;
    case palette_option:
      chosen.colors = stichel::png_colors::palette;
      break;
    default:
      break;
  }
}

// What one run draws: the design's picture and where it goes.
struct drawing {
  const char* design_path = nullptr;
  // The file of -o, opened before the design is read; none for standard
  // output.
  stichel::tool::target_file* target = nullptr;
  std::string_view output_context;
  stichel::raster_painter* painter = nullptr;
  stichel::png_colors colors = stichel::png_colors::full;
  stichel::picture_model* model = nullptr;
  // The design's failure, reported after the picture of what was read.
  char failure[4096];
  std::size_t failure_length = 0;
};
drawing run;

// A failure to write the picture is no fault of the design: it is reported
// as it is, then the design's own failure, if there was one.
[[noreturn]] void picture_lost(std::span<const std::string_view> message_parts) {
  stichel::tool::target_file::discard_pending();
  if (run.failure_length == 0) stichel::tool::report_and_exit(message_parts);
  stichel::tool::print_message(message_parts);
  const std::string_view failure(run.failure, run.failure_length);
  stichel::tool::report_file_failure_and_exit(run.design_path, {&failure, 1});
}

// Writes the painted picture, to standard output or into the file of -o,
// which appears only once it is whole.
void write_picture() {
  stichel::set_failure_handler(picture_lost);
  if (run.target == nullptr) {
    stichel::write_png(*run.painter, stichel::tool::standard_output(), run.colors);
    stichel::tool::standard_output().deliver();
    return;
  }
  stichel::fd_sink sink(run.target->fd());
  static char buffer[stichel::listing_output::default_buffer_size];
  stichel::listing_output out(sink, stichel::delivery::buffered, buffer, run.output_context);
  stichel::write_png(*run.painter, out, run.colors);
  out.deliver();
  run.target->commit();
}

// A design that fails to read after its header is still drawn as far as it
// was read, so that a damaged design can be looked at; then the message,
// which names the file.
[[noreturn]] void draw_what_was_read(std::span<const std::string_view> message_parts) {
  for (const std::string_view part : message_parts) {
    const std::size_t length = std::min(part.size(), sizeof run.failure - run.failure_length);
    std::memcpy(run.failure + run.failure_length, part.data(), length);
    run.failure_length += length;
  }
  if (run.model != nullptr && run.model->started()) {
    run.model->finish_damaged();
    if (run.painter->whole()) write_picture();
  }
  stichel::tool::target_file::discard_pending();
  stichel::tool::report_file_failure_and_exit(run.design_path, message_parts);
}

int draw(int argc, char** argv) {
  stichel::tool::start("write picture");
  settings chosen;
  static const std::vector<::option> options = [] {
    std::vector<::option> table(stichel::tool::picture_long_options().begin(),
                                stichel::tool::picture_long_options().end());
    table.push_back({"transparent", no_argument, nullptr, transparent_option});
    table.push_back({"in-place", no_argument, nullptr, in_place_option});
    table.push_back({"palette", no_argument, nullptr, palette_option});
    return table;
  }();
  const int first_path =
      stichel::tool::parse_options(argc, argv, command, "s:o:", options, take_option, &chosen);
  if (argc != first_path + 1) stichel::tool::usage_error(command);
  if (chosen.in_place && chosen.output == nullptr) {
    const std::string_view message = "stichel-png: --in-place needs -o PNG-file";
    stichel::tool::print_message({&message, 1});
    stichel::tool::usage_error(command);
  }
  if (chosen.output == nullptr && isatty(STDOUT_FILENO) == 1) {
    stichel::fail("will not write a picture to a terminal: use -o PNG-file or redirect the output");
  }
  run.design_path = argv[first_path];
  run.colors = chosen.colors;
  // Opened first, so that a file that cannot be written is said before
  // any work. Failures name it, as "PNG-file: write picture: reason".
  std::optional<stichel::tool::target_file> target;
  static std::string output_context;
  if (chosen.output != nullptr) {
    output_context = stichel::message_text(chosen.output) + ": write picture";
    run.output_context = output_context;
    target.emplace(chosen.output, output_context,
                   chosen.in_place ? stichel::tool::writing::in_place
                                   : stichel::tool::writing::replacing);
    run.target = &*target;
  }

  stichel::set_failure_handler(draw_what_was_read);
  const stichel::tool::open_design_file design(run.design_path);
  stichel::fd_source source(design.fd());
  stichel::design_file file(source, run.design_path, stichel::tool::read_buffer());
  static stichel::raster_painter painter(chosen.size, chosen.transparent);
  // Static: it holds every stitch of the largest design.
  static stichel::picture_model model(painter, run.design_path, chosen.picture);
  run.painter = &painter;
  run.model = &model;
  stichel::walk_design(file, model);
  write_picture();
  return stichel::tool::finish(EXIT_SUCCESS);
}

}  // namespace

int main(int argc, char** argv) { return stichel::tool::run(draw, argc, argv); }
