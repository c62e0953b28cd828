// stichel-gallery: writes a static, offline catalogue of PCD embroidery
// designs: an index page with a card per design and a search, and for each
// design its picture and its sheet.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "views/both_views.h"
#include "format/byte_source.h"
#include "views/color_stops.h"
#include "format/design_file.h"
#include "format/failure.h"
#include "gallery/gallery_folder.h"
#include "gallery/gallery_pages.h"
#include "views/picture_view.h"
#include "views/summary_view.h"
#include "tools/tool_options.h"
#include "tools/tool_process.h"
#include "format/walk.h"

namespace {

namespace gallery = stichel::gallery;

using stichel::tool::file_failure;

// The picture being written while a design file is read, or none: while a
// file is read, a failure ends only that file unless the picture's output
// was lost; at any other time it is the loss of the gallery's output.
const stichel::listing_output* reading_into = nullptr;
bool reading = false;
// The path of the design file being read.
const char* reading_path = nullptr;

[[noreturn]] void end_this_part(std::span<const std::string_view> message_parts) {
  if (reading && (reading_into == nullptr || reading_into->error_number() == 0)) {
    throw file_failure::of(reading_path, message_parts);
  }
  throw gallery::write_failure{stichel::join_message(message_parts)};
}

// A file of the gallery, written through the tools' writer; the loss of
// its output is reported as "write gallery: reason".
class gallery_file {
 public:
  gallery_file(const std::string& path, std::span<char> buffer)
      : path_(path),
        fd_(gallery::create_file(path)),
        sink_(fd_),
        out_(sink_, stichel::delivery::buffered, buffer, "write gallery") {}
  ~gallery_file() {
    if (fd_ >= 0) close(fd_);
  }
  gallery_file(const gallery_file&) = delete;
  gallery_file& operator=(const gallery_file&) = delete;

  stichel::listing_output& out() { return out_; }

  // Delivers what is held and closes the file.
  void close_written() {
    out_.deliver();
    const int fd = fd_;
    fd_ = -1;
    gallery::close_file(fd);
  }
  // Closes the file and removes it, for a picture that was never begun.
  void remove() {
    close(fd_);
    fd_ = -1;
    if (unlink(path_.c_str()) != 0) gallery::throw_write_failure(path_, errno);
  }

 private:
  std::string path_;
  int fd_;
  stichel::fd_sink sink_;
  stichel::listing_output out_;
};

// The writer's buffers, one for each kind of file open at a time; static,
// as the tools' memory is fixed before they start.
char picture_buffer[256 * 1024];
char sheet_buffer[64 * 1024];
char cards_buffer[64 * 1024];
char index_buffer[64 * 1024];

// Static: together they hold every stitch and color of the largest design.
std::optional<stichel::picture_view> picture;
stichel::summary_view summary;
stichel::color_stops stops;

struct gallery_counts {
  std::uint32_t designs = 0, failures = 0;
};

// Reads one design file once, into its picture, its summary and its
// stops; writes its picture, its sheet and its card. False when the file
// failed.
bool add_design(const std::string& folder, std::uint32_t number, std::uint32_t count,
                const char* path, stichel::listing_output& cards) {
  const std::string name = folder + "/designs/" + std::to_string(number);
  gallery_file svg(name + ".svg", picture_buffer);
  summary.reset();
  stops.reset();
  picture.emplace(svg.out(), path, stichel::picture_options{});
  std::optional<file_failure> failed;
  reading = true;
  reading_into = &svg.out();
  reading_path = path;
  try {
    const stichel::tool::open_design_file file(path);
    stichel::fd_source source(file.fd());
    stichel::design_file design(source, path, stichel::tool::read_buffer());
    stichel::both_views<stichel::color_stops, stichel::summary_view> facts(stops, summary);
    stichel::both_views<stichel::picture_view, decltype(facts)> views(*picture, facts);
    stichel::walk_design(design, views);
  } catch (const file_failure& failure) {
    failed = failure;
    // A damaged design is drawn as far as it was read, as stichel-svg
    // draws it.
    picture->finish_damaged();
  }
  reading = false;
  reading_into = nullptr;
  const bool has_picture = picture->started();
  if (has_picture) {
    svg.close_written();
  } else {
    svg.remove();
  }

  const gallery::entry entry{.number = number,
                             .count = count,
                             .path = path,
                             .read_whole = !failed,
                             .has_picture = has_picture,
                             .message = failed ? std::string_view(failed->message) : std::string_view(),
                             .summary = summary,
                             .stops = stops};
  gallery_file sheet(name + ".html", sheet_buffer);
  gallery::write_sheet(sheet.out(), entry);
  sheet.close_written();
  gallery::write_card(cards, entry);
  if (failed) stichel::tool::write_file_failure(path, *failed);
  return !failed;
}

// index.html: the head with the counts, which are known only at the end,
// then the cards as they were written.
void write_index(const std::string& folder, const std::string& cards_path,
                 const gallery_counts& counts) {
  gallery_file index(folder + "/index.html", index_buffer);
  gallery::write_index_head(index.out(), counts.designs, counts.failures);
  const int cards = open(cards_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (cards < 0) gallery::throw_write_failure(cards_path, errno);
  static char piece[64 * 1024];
  for (;;) {
    const ssize_t length = read(cards, piece, sizeof piece);
    if (length < 0 && errno == EINTR) continue;
    if (length < 0) {
      const int error = errno;
      close(cards);
      gallery::throw_write_failure(cards_path, error);
    }
    if (length == 0) break;
    index.out().put_text({piece, static_cast<std::size_t>(length)});
  }
  close(cards);
  if (unlink(cards_path.c_str()) != 0) gallery::throw_write_failure(cards_path, errno);
  gallery::write_index_tail(index.out());
  index.close_written();
}

constexpr stichel::tool::command_line command = {"stichel-gallery",
                                                 "usage: stichel-gallery -o DIR PCD-file..."};

enum option_value { output_option = 'o' };

void take_option(int value, const char* argument, void* context) {
  if (value == output_option) *static_cast<const char**>(context) = argument;
}

int make_gallery(int argc, char** argv) {
  stichel::tool::start("write gallery");
  const char* target = nullptr;
  static constexpr ::option options[] = {{"output", required_argument, nullptr, output_option}};
  const int first_path =
      stichel::tool::parse_options(argc, argv, command, "o:", options, take_option, &target);
  if (target == nullptr || first_path >= argc) stichel::tool::usage_error(command);

  stichel::set_failure_handler(end_this_part);
  gallery_counts counts;
  try {
    gallery::staged_folder folder(target);
    const std::string designs = folder.path() + "/designs";
    if (mkdir(designs.c_str(), 0777) != 0) gallery::throw_write_failure(designs, errno);
    const std::string cards_path = folder.path() + "/index.cards";
    {
      gallery_file cards(cards_path, cards_buffer);
      const auto count = static_cast<std::uint32_t>(argc - first_path);
      for (std::uint32_t number = 1; number <= count; ++number) {
        if (add_design(folder.path(), number, count, argv[first_path + number - 1], cards.out())) {
          ++counts.designs;
        } else {
          ++counts.failures;
        }
      }
      cards.close_written();
    }
    write_index(folder.path(), cards_path, counts);
    folder.put_in_place();
  } catch (const gallery::write_failure& failure) {
    const std::string_view message = failure.message;
    stichel::tool::report_and_exit({&message, 1});
  }
  return stichel::tool::finish(counts.failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE);
}

}  // namespace

int main(int argc, char** argv) { return stichel::tool::run(make_gallery, argc, argv); }
