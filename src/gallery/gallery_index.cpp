/*
 * Builds the index pages from cards rendered earlier, by noting the byte offset in a spool file
 * where each full page ends and later copying the ranges between those offsets. make_index_entry
 * renders a design into strings without touching the writer; add appends them and counts, and
 * finish, called once after the last add, turns the offsets into pages. The buffers are shared by
 * the whole process, so only one index_writer may be at work at a time.
 */
#include "gallery/gallery_index.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "gallery/gallery_folder.h"

namespace stichel::gallery {
namespace {

// The writer's buffers, one for each file open at a time; static, as the
// tools' memory is fixed before they start.
char spool_buffer[64 * 1024];
char search_buffer[64 * 1024];
// Serves each index page and then the search script in turn, so one file must be closed before the
// next is opened on it.
char page_buffer[64 * 1024];
char piece[64 * 1024];

constexpr std::string_view spool_name = "/index.cards";

// Copies bytes `start` to `end` of the file `fd` into `out`.
void copy_range(int fd, const std::string& path, std::uint64_t start, std::uint64_t end,
                listing_output& out) {
  while (start < end) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(end - start, sizeof piece));
    const ssize_t length = pread(fd, piece, wanted, static_cast<off_t>(start));
    if (length < 0 && errno == EINTR) continue;
    if (length < 0) throw_write_failure(path, errno);
    // The spool ended before the recorded offset. pread sets no errno at end of file, so EIO
    // stands in as the reason.
    if (length == 0) throw_write_failure(path, EIO);
    out.put_text({piece, static_cast<std::size_t>(length)});
    start += static_cast<std::uint64_t>(length);
  }
}

}  // namespace

index_writer::index_writer(const std::string& folder)
    : folder_(folder),
      spool_path_(folder + std::string(spool_name)),
      spool_(spool_path_, spool_buffer),
      search_(folder + "/" + std::string(search_data_file_name), search_buffer) {
  write_search_head(search_.out());
}

void make_index_entry(const entry& design, index_entry& made) {
  char buffer[4 * 1024];
  string_sink sink;
  const auto write = [&](std::string& text, void (*writer)(listing_output&, const entry&)) {
    // Swapping lends the caller's string to the sink and back, so its capacity is reused from
    // design to design.
    sink.text.swap(text);
    sink.text.clear();
    listing_output out(sink, delivery::buffered, buffer, "write gallery");
    writer(out, design);
    out.deliver();
    text.swap(sink.text);
  };
  write(made.card, write_card);
  write(made.search_record, write_search_record);
}

void index_writer::add(const index_entry& design) {
  spool_.out().put_text(design.card);
  search_.out().put_text(design.search_record);
  if (++entries_ % cards_per_page == 0) page_ends_.push_back(spool_.written());
}

void index_writer::finish(std::uint32_t designs, std::uint32_t failures) {
  const std::uint64_t spool_end = spool_.written();
  spool_.close_written();
  // Adds the end of a last, partly filled page. At 200 cards a page, 450 designs have ends
  // recorded after 200 and 400, and this adds the third; 400 designs add none. With no designs it
  // adds 0, for the single empty page.
  if (page_ends_.empty() || page_ends_.back() != spool_end) page_ends_.push_back(spool_end);

  const int cards = open(spool_path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (cards < 0) throw_write_failure(spool_path_, errno);
  index_page page{.page = 0,
                  .pages = index_page_count(entries_),
                  .designs = designs,
                  .failures = failures,
                  .entries = entries_};
  try {
    std::uint64_t start = 0;
    for (page.page = 1; page.page <= page.pages; ++page.page) {
      gallery_file file(folder_ + "/" + index_page_name(page.page), page_buffer);
      write_index_head(file.out(), page);
      const std::uint64_t end = page_ends_[page.page - 1];
      copy_range(cards, spool_path_, start, end, file.out());
      start = end;
      write_index_tail(file.out(), page);
      file.close_written();
    }
  } catch (...) {
    // The descriptor is a plain int that nothing else closes when a page fails.
    close(cards);
    throw;
  }
  close(cards);
  if (unlink(spool_path_.c_str()) != 0) throw_write_failure(spool_path_, errno);

  write_search_tail(search_.out());
  search_.close_written();

  gallery_file script(folder_ + "/" + std::string(search_file_name), page_buffer);
  write_search_script(script.out());
  script.close_written();
}

}  // namespace stichel::gallery
