// stichel-gallery: writes a static, offline catalogue of PCD embroidery
// designs: an index page with a card per design and a search, and for each
// design its picture and its sheet.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "collection/ordered_run.h"
#include "collection/progress_line.h"
#include "views/both_views.h"
#include "views/color_stops.h"
#include "format/design_file.h"
#include "format/failure.h"
#include "gallery/design_script.h"
#include "gallery/gallery_file.h"
#include "gallery/gallery_folder.h"
#include "gallery/gallery_index.h"
#include "gallery/gallery_pages.h"
#include "gallery/picture_list.h"
#include "views/summary_view.h"
#include "tools/collection_options.h"
#include "tools/design_input.h"
#include "tools/drawn_part.h"
#include "tools/sheet_player_script.h"
#include "tools/picture_options.h"
#include "tools/ending_signals.h"
#include "tools/gallery_pictures.h"
#include "tools/picture_takeover.h"
#include "tools/tool_options.h"
#include "tools/tool_process.h"
#include "format/walk.h"

namespace {

namespace gallery = stichel::gallery;

using stichel::tool::file_failure;

using gallery::gallery_file;

// Any failure outside the reading of a design is the loss of the gallery's
// output, which ends the run.
[[noreturn]] void end_gallery(std::span<const std::string_view> message_parts) {
  throw gallery::write_failure{stichel::join_message(message_parts)};
}

// A signal that ends the run (an interrupt, a hang-up, a kill) stops it at
// the next design's turn, or within a moment while it waits for one, even
// from a FIFO: the staged folder is removed, and the process ends as the
// signal would. A second signal ends it at once (ending_signals.h).
using stichel::tool::stop_if_signalled;
using stichel::tool::stopped_by_signal;

// What is written of one design, in the order of the arguments: its sheet
// with the file that it shows the design large from, its card's picture,
// its card and search record for the index, its failure if it failed, and
// what its pictures were drawn from, for the list of them.
// Its files are made on the calling thread, one after another: workers
// that each add names to the one folder of designs wait on each other in
// the system's lock of that folder, for longer than reading the design
// takes where its pictures are taken over.
struct design_result {
  std::string sheet;
  bool has_pictures = false;
  // The card's picture and the sheet's file (gallery_pages.h: its picture,
  // or with the player the design's bytes as a script, or none where the
  // sheet carries no design) made now, or those of the gallery before that
  // are taken over, which `taken_from` then lists.
  std::string card_png, sheet_file;
  const gallery::drawn_design* taken_from = nullptr;
  gallery::index_entry index;
  std::optional<file_failure> failure;
  std::optional<gallery::drawn_design> drawn;
};

// Reads design files, one at a time, each once, into its pictures (or
// finds those of the gallery made before to take over), its summary and
// its stops, and makes its sheet: all that reading a design takes, made
// once for the run. The reader's failure
// handler ends only the design being read; any other failure is the loss
// of the gallery's output.
class design_reader {
 public:
  // The buffers are written before they are read; filling them first
  // would cost a pass over each for nothing.
  // cppcheck-suppress uninitMemberVar
  design_reader(stichel::picture_look look, gallery::sheet_drawing drawing,
                const stichel::tool::picture_takeover& takeover)
      : look_(look), drawing_(drawing), takeover_(takeover), pictures_(drawing) {}
  design_reader(const design_reader&) = delete;
  design_reader& operator=(const design_reader&) = delete;

  // Design `number` of `count`, read from `path` (which outlives the run),
  // or, when `failure` is not empty, an input that cannot be read.
  void read(std::uint32_t number, std::uint32_t count, const char* path, std::string_view failure,
            design_result& result);

 private:
  [[noreturn]] static void end_this_part(void* reader,
                                         std::span<const std::string_view> message_parts) {
    const auto& self = *static_cast<const design_reader*>(reader);
    if (self.reading_) throw file_failure::of(self.reading_path_, message_parts);
    end_gallery(message_parts);
  }

  stichel::picture_look look_;
  gallery::sheet_drawing drawing_;
  const stichel::tool::picture_takeover& takeover_;
  // The writer's buffer, for the sheet and the design's script.
  char sheet_buffer_[64 * 1024];
  std::uint8_t read_buffer_[stichel::design_file::default_buffer_size];
  // Together they hold every stitch and color of the largest design.
  stichel::tool::gallery_pictures pictures_;
  stichel::summary_view summary_;
  stichel::color_stops stops_;
  // While a file is read: its path.
  bool reading_ = false;
  const char* reading_path_ = nullptr;
};

// The design's part that `recorder` kept, as the script that the sheet
// carries, into `script` through the writer's `buffer`; empty where the
// part is too large to carry.
void write_design_script(const stichel::tool::drawn_part_recorder& recorder, std::string& script,
                         std::span<char> buffer) {
  script.clear();
  const std::optional<std::span<const std::uint8_t>> part = recorder.part();
  if (!part) return;
  stichel::string_sink sink;
  sink.text.swap(script);
  stichel::listing_output out(sink, stichel::delivery::buffered, buffer, "write gallery");
  gallery::write_design_script(out, *part);
  out.deliver();
  script.swap(sink.text);
}

void design_reader::read(std::uint32_t number, std::uint32_t count, const char* path,
                         std::string_view failure, design_result& result) {
  const stichel::failure_scope to_this_reader(end_this_part, this);
  summary_.reset();
  stops_.reset();
  std::optional<file_failure>& failed = result.failure;
  failed.reset();
  std::optional<gallery::drawn_design>& drawn = result.drawn;
  drawn.reset();
  result.taken_from = nullptr;
  bool painted = false;
  // It outlives the file it reads from, whose part it still holds: only
  // that part is asked of it after the walk.
  std::optional<stichel::tool::drawn_part_recorder> recorder;
  reading_ = true;
  reading_path_ = path;
  try {
    if (!failure.empty()) stichel::fail(failure);
    stichel::tool::design_input source(path);
    struct stat status {};
    if (fstat(source.fd(), &status) == 0) drawn = stichel::tool::listed_file(status);
    if (drawn) {
      drawn->number = number;
      result.taken_from = takeover_.unchanged(path, *drawn, result.card_png, result.sheet_file);
    }
    // The sheet's player draws the design from the part of it read now.
    if (drawing_ == gallery::sheet_drawing::player && result.taken_from == nullptr) {
      recorder.emplace(source, gallery::largest_carried_design, sizeof read_buffer_);
    }
    stichel::byte_source* bytes = &source;
    if (recorder) bytes = &*recorder;
    stichel::design_file design(*bytes, path, read_buffer_);
    stichel::both_views<stichel::color_stops, stichel::summary_view> facts(stops_, summary_);
    if (result.taken_from != nullptr) {
      stichel::walk_design(design, facts);
    } else {
      stichel::picture_model& picture = pictures_.start(path, look_);
      painted = true;
      stichel::both_views<stichel::picture_model, decltype(facts)> views(picture, facts);
      if (recorder) {
        stichel::tool::drawn_part_end part_end(*recorder, design);
        stichel::both_views<decltype(views), stichel::tool::drawn_part_end> recorded(views,
                                                                                    part_end);
        stichel::walk_design(design, recorded);
      } else {
        stichel::walk_design(design, views);
      }
    }
  } catch (const file_failure& failed_here) {
    failed = failed_here;
    // A damaged design is drawn as far as it was read, as stichel-svg
    // draws it.
    if (painted) pictures_.finish_damaged();
  }
  reading_ = false;
  const bool has_picture = result.taken_from != nullptr || (painted && pictures_.started());
  result.has_pictures = has_picture;
  if (painted && has_picture) {
    std::string& card = result.card_png;
    std::string& sheet = result.sheet_file;
    pictures_.write(card, sheet);
    // A design without a stitch gives the player nothing to play.
    if (recorder && summary_.stitches() > 0) write_design_script(*recorder, sheet, sheet_buffer_);
    if (drawn) {
      drawn->pictures = {gallery::listed_picture{card.size(), gallery::picture_digest(card)},
                         gallery::listed_picture{sheet.size(), gallery::picture_digest(sheet)}};
    }
  }
  if (!has_picture) drawn.reset();
  using gallery::carried_design;
  const carried_design carried = !result.sheet_file.empty() ? carried_design::carried
                                 : summary_.stitches() > 0  ? carried_design::too_large
                                                            : carried_design::no_stitches;

  const gallery::entry entry{.number = number,
                             .count = count,
                             .path = path,
                             .read_whole = !failed,
                             .has_picture = has_picture,
                             .message = failed ? std::string_view(failed->message) : std::string_view(),
                             .summary = summary_,
                             .stops = stops_,
                             .drawing = drawing_,
                             .carried = carried,
                             .look = stichel::picture_look_name(look_)};
  stichel::string_sink sheet;
  sheet.text.swap(result.sheet);
  sheet.text.clear();
  stichel::listing_output out(sheet, stichel::delivery::buffered, sheet_buffer_, "write gallery");
  gallery::write_sheet(out, entry);
  out.deliver();
  result.sheet.swap(sheet.text);
  gallery::make_index_entry(entry, result.index);
}

// Makes the files of design `number` in `designs`, the new gallery's
// folder of designs: its pictures, drawn or taken over, and its sheet.
void write_design_files(const std::string& designs, std::uint32_t number,
                        const design_result& result, gallery::sheet_drawing drawing,
                        const stichel::tool::picture_takeover& takeover) {
  static char buffer[64 * 1024];
  const auto write_file = [](const std::string& path, std::string_view bytes) {
    gallery_file file(path, buffer);
    file.out().put_text(bytes);
    file.close_written();
  };
  if (result.taken_from != nullptr) {
    takeover.take(*result.taken_from, number, designs, result.card_png, result.sheet_file,
                  buffer);
  } else if (result.has_pictures) {
    write_file(designs + gallery::card_picture_name(number), result.card_png);
    if (!result.sheet_file.empty()) {
      write_file(designs + gallery::sheet_file_name(drawing, number), result.sheet_file);
    }
  }
  write_file(designs + std::to_string(number) + ".html", result.sheet);
}

struct gallery_counts {
  std::uint32_t designs = 0, failures = 0;
};

constexpr stichel::tool::command_line command = {
    "stichel-gallery",
    "usage: stichel-gallery -o DIR [-j N] [--look sewn|plan] [--rebuild] PATH...\n"
    "   or: stichel-gallery -o DIR [-j N] [--look sewn|plan] [--rebuild] --files-from FILE [-0]"};

// Cards waiting to be written, for each worker: enough that a slow design
// holds up the others only after they have read as many designs again.
constexpr std::size_t window_per_worker = 4;

struct gallery_options {
  const char* target = nullptr;
  // The pictures' look, as stichel-svg takes it.
  stichel::picture_options picture;
  // Every picture drawn again, none taken over from the gallery before.
  bool rebuild = false;
  stichel::tool::collection_options run;
};

enum option_value { output_option = 'o', rebuild_option = 0x400 };

void take_option(int value, const char* argument, void* context) {
  auto& options = *static_cast<gallery_options*>(context);
  if (value == output_option) options.target = argument;
  if (value == rebuild_option) {
    options.rebuild = true;
    return;
  }
  if (stichel::tool::take_picture_option(value, argument, options.picture, command)) return;
  options.run.take(command, value, argument);
}

int make_gallery(int argc, char** argv) {
  stichel::tool::start("write gallery");
  gallery_options chosen;
  static constexpr ::option options[] = {{"output", required_argument, nullptr, output_option},
                                         stichel::tool::jobs_long_option,
                                         stichel::tool::files_from_long_option,
                                         stichel::tool::nul_long_option,
                                         stichel::tool::look_long_option,
                                         {"rebuild", no_argument, nullptr, rebuild_option}};
  const std::string short_options = std::string("o:") + stichel::tool::collection_short_options;
  const int first_operand = stichel::tool::parse_options(argc, argv, command, short_options,
                                                         options, take_option, &chosen);
  if (chosen.target == nullptr) stichel::tool::usage_error(command);
  const stichel::collection::design_inputs inputs =
      stichel::tool::gather_inputs(command, chosen.run, argc, argv, first_operand);

  stichel::set_failure_handler(end_gallery);
  gallery_counts counts;
  stichel::tool::stop_at_ending_signals();
  try {
    gallery::staged_folder folder(chosen.target);
    const std::string designs = folder.path() + "/designs";
    if (mkdir(designs.c_str(), 0777) != 0) gallery::throw_write_failure(designs, errno);
    const auto count = static_cast<std::uint32_t>(inputs.size());
    // Shown until the gallery is in place, which can take a while.
    stichel::collection::progress_line progress(STDERR_FILENO, "stichel-gallery: ", inputs.size(),
                                                stichel::collection::progress_line::clock::now());
    // The pictures of the gallery there before, where they were drawn as
    // this run draws them.
    const std::span<const std::string_view> player = stichel::tool::sheet_player_script();
    const gallery::sheet_drawing drawing =
        player.empty() ? gallery::sheet_drawing::picture : gallery::sheet_drawing::player;
    const std::string drawn_by =
        stichel::tool::gallery_pictures::drawn_by(chosen.picture.look, drawing);
    gallery::picture_list drawn_before;
    if (!chosen.rebuild) drawn_before.read(chosen.target, drawn_by);
    const stichel::tool::picture_takeover takeover(chosen.target, drawn_before, drawing);
    {
      gallery::index_writer index(folder.path());
      static char list_buffer[64 * 1024];
      gallery_file drawn_list(folder.path() + "/" + std::string(gallery::picture_list_name),
                              list_buffer);
      gallery::write_picture_list_head(drawn_list.out(), drawn_by);
      // A reader and a window of results for each worker, made before any
      // design is read. The readers are stopped before the folder goes.
      const std::size_t workers = stichel::tool::worker_count(chosen.run, inputs.size());
      std::vector<std::unique_ptr<design_reader>> readers;
      for (std::size_t i = 0; i < workers; ++i) {
        readers.push_back(std::make_unique<design_reader>(chosen.picture.look, drawing, takeover));
      }
      // The designs to draw among those taken over are started ahead of
      // their turn, so that each is drawn while the others are read, rather
      // than holding them up once they fill the window.
      const std::vector<std::size_t> to_draw = takeover.designs_to_draw(inputs);
      stichel::collection::ordered_jobs jobs;
      jobs.count = inputs.size();
      jobs.workers = workers;
      jobs.window = window_per_worker * workers;
      jobs.ahead = to_draw;
      jobs.ahead_window = to_draw.empty() ? 0 : jobs.window;
      std::vector<design_result> results(jobs.window + jobs.ahead_window);
      jobs.work = [&](std::size_t worker, std::size_t job, std::size_t slot) {
        readers[worker]->read(static_cast<std::uint32_t>(job + 1), count, inputs.path(job),
                              inputs.failure(job), results[slot]);
      };
      jobs.take = [&](std::size_t job, std::size_t slot) {
        stop_if_signalled();
        const design_result& result = results[slot];
        write_design_files(designs + "/", static_cast<std::uint32_t>(job + 1), result, drawing,
                           takeover);
        index.add(result.index);
        if (result.drawn) gallery::write_drawn_design(drawn_list.out(), inputs.path(job), *result.drawn);
        if (result.failure) {
          progress.clear();
          stichel::tool::write_file_failure(inputs.path(job), *result.failure);
          ++counts.failures;
        } else {
          ++counts.designs;
        }
      };
      jobs.tick = [&](std::size_t taken) {
        stop_if_signalled();
        progress.update(taken, stichel::collection::progress_line::clock::now());
      };
      jobs.tick_interval = stichel::collection::progress_line::interval;
      stichel::collection::run_in_order(jobs);
      stop_if_signalled();
      index.finish(counts.designs, counts.failures);
      drawn_list.close_written();
      if (!player.empty()) {
        gallery_file script(folder.path() + "/" + std::string(gallery::player_script_name),
                            list_buffer);
        for (const std::string_view piece : player) script.out().put_text(piece);
        script.close_written();
      }
    }
    stop_if_signalled();
    folder.write_marker(count);
    // Bringing a large gallery to disk takes seconds, and a signal meanwhile
    // stops the run as at any other turn; the sync goes on alone while the
    // staged folder is removed.
    if (!stichel::tool::finished_unless_signalled(folder.bring_to_disk())) {
      throw stopped_by_signal{};
    }
    {
      // Once the gallery is whole and on disk, it goes in place whatever
      // comes after this last look.
      const stichel::tool::signals_held in_one_step;
      stop_if_signalled();
      folder.put_in_place();
    }
  } catch (const gallery::write_failure& failure) {
    const std::string_view message = failure.message;
    stichel::tool::report_and_exit({&message, 1});
  } catch (const stopped_by_signal&) {
    // The staged folder is gone; the old gallery, if any, is as it was.
  }
  if (const int signal_number = stichel::tool::ending_signal()) {
    stichel::tool::die_by(signal_number);
  }
  return stichel::tool::finish(counts.failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE);
}

}  // namespace

int main(int argc, char** argv) { return stichel::tool::run(make_gallery, argc, argv); }
