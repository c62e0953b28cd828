#include "gallery/gallery_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "format/failure.h"
#include "gallery/design_script.h"
#include "gallery/folder_removal.h"
#include "gallery/gallery_pages.h"
#include "gallery/picture_list.h"
#include "text/message_text.h"
#include "text/temporary_name.h"

namespace stichel::gallery {
namespace {

// The marker's text, then the number of designs of the gallery: the
// pages and pictures numbered up to it are the gallery's own. A marker of
// the text alone was written before the index had pages.
constexpr std::string_view marker_text =
    "This folder is a gallery made by stichel-gallery. The next run over it\n"
    "replaces it whole.\n";
constexpr std::string_view marker_count = "designs: ";

[[noreturn]] void refuse(const std::string& target, std::string_view why) {
  const std::string shown = message_text(target);
  throw write_failure{join_message(std::initializer_list<std::string_view>{shown, ": ", why})};
}

bool is_kind(const std::string& path, mode_t kind) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == kind;
}

// Whether `entry` of `folder` is a regular file: the listing's word, where
// it gives one, spares a gallery's thousands of files their lstat.
bool is_regular_file(const std::string& folder, const folder_entry& entry) {
  if (entry.type != DT_UNKNOWN) return entry.type == DT_REG;
  return is_kind(folder + "/" + entry.name, S_IFREG);
}

// The number N of a name PREFIX N SUFFIX, N a number from 1 written
// without leading zeros; 0 for any other name.
std::uint32_t number_in(std::string_view name, std::string_view prefix, std::string_view suffix) {
  if (!name.starts_with(prefix) || !name.ends_with(suffix) ||
      name.size() <= prefix.size() + suffix.size()) {
    return 0;
  }
  const std::string_view digits =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  std::uint32_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.front() == '0') {
    return 0;
  }
  return number;
}

// The number of the design whose page, picture or bytes `name` is
// (N.html, N.png, N-card.png or N-design.js, or the N.svg of an older
// gallery), or 0.
std::uint32_t design_page_number(std::string_view name) {
  for (const std::string_view suffix : {".html", ".png", "-card.png", "-design.js", ".svg"}) {
    if (const std::uint32_t number = number_in(name, "", suffix)) return number;
  }
  return 0;
}

// What the marker of a gallery says: whether it is one, and how many
// designs it holds; a marker of an older gallery says nothing of them.
struct marker_reading {
  bool is_gallery = false, has_count = false;
  std::uint32_t designs = 0;
};

marker_reading read_marker(const std::string& path) {
  marker_reading reading;
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return reading;
  char text[512];
  std::size_t length = 0;
  for (;;) {
    const ssize_t count = read(fd, text + length, sizeof text - length);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    length += static_cast<std::size_t>(count);
    if (length == sizeof text) break;
  }
  close(fd);
  std::string_view content(text, length);
  if (!content.starts_with(marker_text)) return reading;
  content.remove_prefix(marker_text.size());
  if (content.empty()) {
    reading.is_gallery = true;
    return reading;
  }
  if (!content.starts_with(marker_count) || !content.ends_with("\n")) return reading;
  const std::string_view digits =
      content.substr(marker_count.size(), content.size() - marker_count.size() - 1);
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), reading.designs);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return reading;
  }
  reading.is_gallery = reading.has_count = true;
  return reading;
}

// Why the folder may not be replaced, or nothing when it may: it is empty,
// or it is a gallery that holds the marker and nothing but the files that
// this tool wrote into it, so a file that the user put into an old gallery
// is never removed with it. The files of a gallery of N designs are its
// marker, its index pages (index.html, page-2.html, ...), its search's
// script and records, the list of what its pictures were drawn from, the
// sheets' player, and in designs/ the pages, pictures and bytes of
// designs 1 to N.
std::string_view why_kept(const std::string& folder) {
  std::vector<folder_entry> names;
  if (!list_folder(folder, names)) refuse(folder, error_text(errno));
  if (names.empty()) return {};
  const std::string marker = folder + "/" + std::string(marker_name);
  const marker_reading reading = is_kind(marker, S_IFREG) ? read_marker(marker) : marker_reading{};
  if (!reading.is_gallery) return "neither empty nor a gallery; nothing was written";
  constexpr std::string_view other_files =
      "a gallery that holds other files too; nothing was written";

  std::vector<folder_entry> pages;
  const std::string designs = folder + "/designs";
  if (is_kind(designs, S_IFDIR) && !list_folder(designs, pages)) refuse(designs, error_text(errno));
  std::uint32_t design_count = reading.designs;
  if (!reading.has_count) {
    // An older gallery: its sheets are numbered from 1, one per design.
    design_count = 0;
    for (const folder_entry& page : pages) design_count += number_in(page.name, "", ".html") != 0;
  }
  const std::uint32_t index_pages = reading.has_count ? index_page_count(design_count) : 1;

  for (const folder_entry& entry : names) {
    const std::string& name = entry.name;
    if (name == "designs") {
      if (!is_kind(folder + "/" + name, S_IFDIR)) return other_files;
      continue;
    }
    const std::uint32_t page = number_in(name, "page-", ".html");
    const bool own = name == marker_name || name == "index.html" ||
                     (page >= 2 && page <= index_pages) ||
                     (reading.has_count &&
                      (name == search_file_name || name == search_data_file_name ||
                       name == picture_list_name ||
                       name == player_script_name));
    if (!own || !is_regular_file(folder, entry)) return other_files;
  }
  for (const folder_entry& page : pages) {
    const std::uint32_t number = design_page_number(page.name);
    if (number == 0 || number > design_count || !is_regular_file(designs, page)) {
      return other_files;
    }
  }
  return {};
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = write(fd, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) throw_write_failure("marker", count < 0 ? errno : EIO);
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

void sync_folder(const std::string& folder, bool whole_file_system) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw_write_failure(folder, errno);
  // One syncfs brings every file of the new gallery to disk at once, where
  // an fsync per file would cost a disk flush for each of thousands.
  const int result = whole_file_system ? syncfs(fd) : fsync(fd);
  const int error = errno;
  close(fd);
  if (result != 0) throw_write_failure(folder, error);
}

void remove_old_gallery(const std::string& folder) {
  if (const int error = remove_folder(folder)) {
    const std::string shown = message_text(folder);
    throw write_failure{join_message(std::initializer_list<std::string_view>{
        "write gallery: remove the old gallery ", shown, ": ", error_text(error)})};
  }
}

// Refuses a target that is there and may not be replaced.
void refuse_unless_replaceable(const std::string& target) {
  struct stat info {};
  if (lstat(target.c_str(), &info) == 0) {
    // A link is not followed: the new gallery is made beside the name
    // given, which would replace the link, not the folder it leads to.
    if (S_ISLNK(info.st_mode)) refuse(target, "a symbolic link, not a folder; nothing was written");
    if (!S_ISDIR(info.st_mode)) refuse(target, "not a folder; nothing was written");
    const std::string_view why = why_kept(target);
    if (!why.empty()) refuse(target, why);
  } else if (errno != ENOENT) {
    refuse(target, error_text(errno));
  }
}

}  // namespace

void throw_write_failure(std::string_view what, int error_number) {
  const std::string shown = message_text(what);
  throw write_failure{join_message(std::initializer_list<std::string_view>{
      "write gallery: ", shown, ": ", error_text(error_number)})};
}

int create_file(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throw_write_failure(path, errno);
  return fd;
}

void close_file(int fd) {
  if (close(fd) != 0) throw_write_failure("close", errno);
}

staged_folder::staged_folder(std::string target) : target_(std::move(target)) {
  std::string name = target_;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const std::size_t slash = name.rfind('/');
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") {
    refuse(target_, "name the gallery's folder itself, not . or .. or /");
  }
  parent_ = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  target_ = name;

  refuse_unless_replaceable(target_);

  std::string pattern = parent_ + "/" + temporary_name(parent_, "", base, ".tmp-XXXXXX");
  std::vector<char> writable(pattern.begin(), pattern.end());
  writable.push_back('\0');
  // A failure names the gallery: the pattern is no name the user knows.
  if (mkdtemp(writable.data()) == nullptr) throw_write_failure(target_, errno);
  staged_fd_ = open(writable.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (staged_fd_ < 0) {
    const int error = errno;
    rmdir(writable.data());
    throw_write_failure(target_, error);
  }
  staged_ = writable.data();
  // mkdtemp makes the folder private; a gallery is for showing, so it gets
  // the permissions of any new folder.
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(staged_fd_, 0777 & ~mask) != 0) throw_write_failure(staged_, errno);
}

staged_folder::~staged_folder() {
  if (placed_ || staged_.empty()) return;
  // The first failure has been reported; what this one leaves is named by
  // its message.
  (void)remove_folder(staged_, staged_fd_);
}

void staged_folder::write_marker(std::uint32_t designs) {
  const int marker = create_file(staged_ + "/" + std::string(marker_name));
  try {
    write_all(marker, marker_text);
    write_all(marker, marker_count);
    write_all(marker, std::to_string(designs) + "\n");
  } catch (...) {
    close(marker);
    throw;
  }
  close_file(marker);
}

std::function<void()> staged_folder::bring_to_disk() const {
  return [folder = staged_] { sync_folder(folder, true); };
}

void staged_folder::put_in_place() {
  // Checked again, as the run may have been long: what was put in the old
  // gallery, or in place of it, meanwhile would be removed with it.
  refuse_unless_replaceable(target_);
  // Its descriptor is of no more use, and frees one for the removal of
  // either folder; and Windows may refuse to rename a folder held open.
  close(staged_fd_);
  staged_fd_ = -1;

  struct stat info {};
  if (lstat(target_.c_str(), &info) != 0) {
    if (errno != ENOENT) throw_write_failure(target_, errno);
    if (rename(staged_.c_str(), target_.c_str()) != 0) throw_write_failure(target_, errno);
    placed_ = true;
    sync_folder(parent_, false);
    return;
  }
  // The old gallery and the new one change places in one step; where the
  // file system cannot do that, the old one is first moved aside.
  std::string old = staged_;
  if (renameat2(AT_FDCWD, staged_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
    placed_ = true;
  } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
    const std::size_t slash = target_.rfind('/');
    const std::size_t base_start = slash == std::string::npos ? 0 : slash + 1;
    std::string pattern =
        target_.substr(0, base_start) +
        temporary_name(parent_, "", std::string_view(target_).substr(base_start), ".old-XXXXXX");
    std::vector<char> writable(pattern.begin(), pattern.end());
    writable.push_back('\0');
    if (mkdtemp(writable.data()) == nullptr) throw_write_failure(target_, errno);
    old = writable.data();
    // Renaming a folder onto an empty one replaces it.
    if (rename(target_.c_str(), old.c_str()) != 0) {
      const int error = errno;
      rmdir(old.c_str());
      throw_write_failure(target_, error);
    }
    if (rename(staged_.c_str(), target_.c_str()) != 0) {
      const int error = errno;
      (void)rename(old.c_str(), target_.c_str());
      throw_write_failure(target_, error);
    }
    placed_ = true;
  } else {
    throw_write_failure(target_, errno);
  }
  sync_folder(parent_, false);
  remove_old_gallery(old);
}

}  // namespace stichel::gallery
