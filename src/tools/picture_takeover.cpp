/*
 * Finds which designs can keep the pictures of an earlier gallery and puts those pictures into the
 * new one. designs_to_draw compares file status alone, while unchanged also reads the old files
 * and checks their digests, so a design missing from the first answer may still have to be drawn.
 * take comes after a successful unchanged and needs the entry and bytes that it gave. The object
 * refers to the caller's list, which must outlive it.
 */
#include "tools/picture_takeover.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "gallery/gallery_file.h"
#include "gallery/gallery_folder.h"
#include "gallery/gallery_pages.h"

namespace stichel::tool {
namespace {

// The file at `path` whole, where it is a regular file of `bytes` bytes.
bool read_picture(const std::string& path, std::uint64_t bytes, std::string& into) {
  into.clear();
  // O_NOFOLLOW makes a symbolic link in the picture's place fail to open, so it counts as not
  // read.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  bool read_whole = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                    static_cast<std::uint64_t>(status.st_size) == bytes;
  if (read_whole) {
    into.resize(bytes);
    std::size_t done = 0;
    while (done < bytes) {
      // A read may give less than asked, so the loop goes on from done; a file cut short since
      // fstat gives 0 and ends it with done below bytes.
      const ssize_t count = read(fd, into.data() + done, bytes - done);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) break;
      done += static_cast<std::size_t>(count);
    }
    read_whole = done == bytes;
  }
  close(fd);
  return read_whole;
}

// Puts `bytes`, the file at `old_path`, at `new_path`: a link to it, or a
// copy where the file system cannot link it.
void put_picture(const std::string& old_path, const std::string& new_path, std::string_view bytes,
                 std::span<char> buffer) {
  if (link(old_path.c_str(), new_path.c_str()) == 0) return;
  // A name already taken is an error, not a reason to copy; after any other failure to link, the
  // bytes already read are written out.
  if (errno == EEXIST) gallery::throw_write_failure(new_path, errno);
  gallery::gallery_file copy(new_path, buffer);
  copy.out().put_text(bytes);
  copy.close_written();
}

}  // namespace

std::optional<gallery::drawn_design> listed_file(const struct stat& status) {
  if (!S_ISREG(status.st_mode)) return std::nullopt;
  gallery::drawn_design design;
  design.size = static_cast<std::uint64_t>(status.st_size);
  design.changed.seconds = status.st_mtime;
#if defined(_WIN32)
  design.changed.nanoseconds = 0;  // the system's status has whole seconds
#else
  design.changed.nanoseconds = static_cast<std::uint32_t>(status.st_mtim.tv_nsec);
#endif
  return design;
}

const gallery::drawn_design* picture_takeover::listed_as(std::string_view path,
                                                         const gallery::drawn_design& now) const {
  const gallery::drawn_design* before = list_.find(path);
  // The time must be equal, not merely no newer: a file put back with an older time counts as
  // changed.
  if (before == nullptr || before->size != now.size || before->changed != now.changed) {
    return nullptr;
  }
  return before;
}

std::vector<std::size_t> picture_takeover::designs_to_draw(
    const collection::design_inputs& inputs) const {
  std::vector<std::size_t> to_draw;
  // Without a list nothing is compared, so an empty result does not mean that every picture can be
  // taken over.
  if (list_.empty()) return to_draw;
  for (std::size_t input = 0; input < inputs.size(); ++input) {
    struct stat status {};
    if (!inputs.failure(input).empty() || stat(inputs.path(input), &status) != 0) continue;
    const std::optional<gallery::drawn_design> now = listed_file(status);
    if (now && listed_as(inputs.path(input), *now) == nullptr) to_draw.push_back(input);
  }
  return to_draw;
}

const gallery::drawn_design* picture_takeover::unchanged(std::string_view path,
                                                         gallery::drawn_design& now,
                                                         std::string& card,
                                                         std::string& sheet) const {
  const gallery::drawn_design* before = listed_as(path, now);
  if (before == nullptr) return nullptr;
  const std::string old_designs = old_folder_ + "/designs/";
  // Only the sheet's file may be none; a card always has its picture.
  const auto taken = [](const std::string& path, const gallery::listed_picture& listed,
                        std::string& bytes, bool may_be_none) {
    // A sheet listed with 0 bytes has no file to open; its listed digest must then be that of
    // empty content.
    if (listed.bytes == 0 && may_be_none) {
      bytes.clear();
      return listed.digest == gallery::picture_digest({});
    }
    return read_picture(path, listed.bytes, bytes) &&
           gallery::picture_digest(bytes) == listed.digest;
  };
  // The card is checked first and the sheet only if it passes; after a null result, card and sheet
  // may hold leftover bytes.
  if (!taken(old_designs + gallery::card_picture_name(before->number), before->pictures[0],
             card, false) ||
      !taken(old_designs + gallery::sheet_file_name(drawing_, before->number),
             before->pictures[1], sheet, drawing_ == gallery::sheet_drawing::player)) {
    return nullptr;
  }
  now.pictures = before->pictures;
  return before;
}

void picture_takeover::take(const gallery::drawn_design& before, std::uint32_t number,
                            const std::string& designs, std::string_view card,
                            std::string_view sheet, std::span<char> buffer) const {
  const std::string old_designs = old_folder_ + "/designs/";
  // Numbers may differ between the galleries: a design that was 7 and is now 12 has its old files
  // found by 7 and named anew by 12.
  put_picture(old_designs + gallery::card_picture_name(before.number),
              designs + gallery::card_picture_name(number), card, buffer);
  if (before.pictures[1].bytes == 0) return;
  put_picture(old_designs + gallery::sheet_file_name(drawing_, before.number),
              designs + gallery::sheet_file_name(drawing_, number), sheet, buffer);
}

}  // namespace stichel::tool
