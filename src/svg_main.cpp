// stichel-svg: draws a PCD embroidery design as an SVG picture.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "byte_source.h"
#include "design_file.h"
#include "failure.h"
#include "picture_view.h"
#include "tool_options.h"
#include "tool_process.h"
#include "walk.h"

namespace {

stichel::picture_view* picture = nullptr;

// A design that fails to read after its header is still drawn as far as it
// was read, so that a damaged design can be looked at; then the message.
[[noreturn]] void draw_what_was_read(std::span<const std::string_view> message_parts) {
  static bool drawing = false;
  static char first_message[4096];
  static std::size_t first_length = 0;
  if (drawing) {
    // Writing the picture failed on the way: that report, then the first.
    stichel::tool::print_message(message_parts);
    const std::string_view first(first_message, first_length);
    stichel::tool::report_and_exit({&first, 1});
  }
  drawing = true;
  for (const std::string_view part : message_parts) {
    const std::size_t length = std::min(part.size(), sizeof first_message - first_length);
    std::memcpy(first_message + first_length, part.data(), length);
    first_length += length;
  }
  if (picture != nullptr && stichel::tool::standard_output().error_number() == 0) {
    picture->finish_damaged();
  }
  stichel::tool::report_and_exit(message_parts);
}

constexpr stichel::tool::command_line command = {
    "stichel-svg", "usage: stichel-svg [--y-down] PCD-file"};

enum option_value { y_down_option = 'y' };

void take_option(int value, const char* /*argument*/, void* context) {
  if (value == y_down_option) *static_cast<stichel::y_axis*>(context) = stichel::y_axis::down;
}

int draw(int argc, char** argv) {
  stichel::tool::start("write picture");
  stichel::y_axis axis = stichel::y_axis::up;
  static constexpr ::option options[] = {{"y-down", no_argument, nullptr, y_down_option}};
  const int first_path =
      stichel::tool::parse_options(argc, argv, command, "", options, take_option, &axis);
  if (argc != first_path + 1) stichel::tool::usage_error(command);
  const char* path = argv[first_path];

  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) stichel::fail("open file", stichel::error_text(errno));
  stichel::fd_source source(fd);
  stichel::design_file file(source, path, stichel::tool::read_buffer());
  // Static: it holds every stitch of the largest design.
  static stichel::picture_view view(stichel::tool::standard_output(), path, axis);
  picture = &view;
  stichel::set_failure_handler(draw_what_was_read);
  stichel::walk_design(file, view);
  return stichel::tool::finish(EXIT_SUCCESS);
}

}  // namespace

int main(int argc, char** argv) { return stichel::tool::run(draw, argc, argv); }
