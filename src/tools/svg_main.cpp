// stichel-svg: draws a PCD embroidery design as an SVG picture.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "format/byte_source.h"
#include "format/design_file.h"
#include "format/failure.h"
#include "views/picture_view.h"
#include "tools/picture_options.h"
#include "tools/tool_options.h"
#include "tools/tool_process.h"
#include "format/walk.h"

namespace {

stichel::picture_view* picture = nullptr;
const char* design_path = nullptr;

// A design that fails to read after its header is still drawn as far as it
// was read, so that a damaged design can be looked at; then the message,
// which names the file.
[[noreturn]] void draw_what_was_read(std::span<const std::string_view> message_parts) {
  static bool drawing = false;
  static char first_message[4096];
  static std::size_t first_length = 0;
  const std::string_view first(first_message, first_length);
  if (drawing) {
    // Writing the picture failed on the way: that report, then the first.
    stichel::tool::print_message(message_parts);
    stichel::tool::report_file_failure_and_exit(design_path, {&first, 1});
  }
  if (stichel::tool::output_lost()) stichel::tool::report_and_exit(message_parts);
  drawing = true;
  for (const std::string_view part : message_parts) {
    const std::size_t length = std::min(part.size(), sizeof first_message - first_length);
    std::memcpy(first_message + first_length, part.data(), length);
    first_length += length;
  }
  if (picture != nullptr) picture->finish_damaged();
  stichel::tool::report_file_failure_and_exit(design_path, message_parts);
}

constexpr stichel::tool::command_line command = {
    "stichel-svg",
    "usage: stichel-svg [-s SIZE] [--look sewn|plan] [--y-down] [--plain] "
    "[--background '#rrggbb'] [--thread-width UNITS] PCD-file"};

void take_option(int value, const char* argument, void* context) {
  auto& options = *static_cast<stichel::picture_options*>(context);
  if (stichel::tool::take_picture_option(value, argument, options, command)) return;
  if (value == 's') options.size = stichel::tool::picture_size(argument, command);
}

int draw(int argc, char** argv) {
  stichel::tool::start("write picture");
  stichel::picture_options picture_options;
  const int first_path = stichel::tool::parse_options(
      argc, argv, command, "s:", stichel::tool::picture_long_options(), take_option,
      &picture_options);
  if (argc != first_path + 1) stichel::tool::usage_error(command);
  const char* path = argv[first_path];

  design_path = path;
  stichel::set_failure_handler(draw_what_was_read);
  const stichel::tool::open_design_file design(path);
  stichel::fd_source source(design.fd());
  stichel::design_file file(source, path, stichel::tool::read_buffer());
  // Static: it holds every stitch of the largest design.
  static stichel::picture_view view(stichel::tool::standard_output(), path, picture_options);
  picture = &view;
  stichel::walk_design(file, view);
  return stichel::tool::finish(EXIT_SUCCESS);
}

}  // namespace

int main(int argc, char** argv) { return stichel::tool::run(draw, argc, argv); }
