#include "gallery/gallery_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "format/failure.h"

namespace stichel::gallery {
namespace {

constexpr std::string_view marker_text =
    "This folder is a gallery made by stichel-gallery. The next run over it\n"
    "replaces it whole.\n";

[[noreturn]] void refuse(const std::string& target, std::string_view why) {
  throw write_failure{join_message(std::initializer_list<std::string_view>{target, ": ", why})};
}

// The names in `folder` but "." and "..". False, with errno set, when the
// folder cannot be read.
bool list_folder(const std::string& folder, std::vector<std::string>& names) {
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return false;
  errno = 0;
  while (const dirent* item = readdir(listing)) {
    const std::string_view name = item->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int error = errno;
  closedir(listing);
  errno = error;
  return error == 0;
}

bool is_kind(const std::string& path, mode_t kind) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == kind;
}

// N.svg or N.html, N a number from 1: the names of a gallery's designs.
bool is_design_page(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == 0 || dot == std::string_view::npos || name.front() == '0') return false;
  const std::string_view number = name.substr(0, dot), ending = name.substr(dot);
  return number.find_first_not_of("0123456789") == std::string_view::npos &&
         (ending == ".svg" || ending == ".html");
}

// Why the folder may not be replaced, or nothing when it may: it is empty,
// or it is a gallery that holds the marker and nothing but what this tool
// writes into one, so a file that the user put into an old gallery is
// never removed with it.
std::string_view why_kept(const std::string& folder) {
  std::vector<std::string> names;
  if (!list_folder(folder, names)) refuse(folder, error_text(errno));
  if (names.empty()) return {};
  if (!is_kind(folder + "/" + std::string(marker_name), S_IFREG)) {
    return "neither empty nor a gallery; nothing was written";
  }
  constexpr std::string_view other_files =
      "a gallery that holds other files too; nothing was written";
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    if (name == marker_name) continue;
    if (name == "index.html" && is_kind(path, S_IFREG)) continue;
    if (name != "designs" || !is_kind(path, S_IFDIR)) return other_files;
    std::vector<std::string> pages;
    if (!list_folder(path, pages)) refuse(path, error_text(errno));
    for (const std::string& page : pages) {
      if (!is_design_page(page) || !is_kind(path + "/" + page, S_IFREG)) return other_files;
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

void remove_tree(const std::string& folder) {
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  if (error) {
    throw write_failure{join_message(std::initializer_list<std::string_view>{
        "write gallery: remove the old gallery ", folder, ": ", error.message()})};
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
  throw write_failure{join_message(std::initializer_list<std::string_view>{
      "write gallery: ", what, ": ", error_text(error_number)})};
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

  std::string pattern = parent_ + "/" + base + ".tmp-XXXXXX";
  std::vector<char> writable(pattern.begin(), pattern.end());
  writable.push_back('\0');
  // A failure names the gallery: the pattern is no name the user knows.
  if (mkdtemp(writable.data()) == nullptr) throw_write_failure(target_, errno);
  staged_ = writable.data();
  // mkdtemp makes the folder private; a gallery is for showing, so it gets
  // the permissions of any new folder.
  const mode_t mask = umask(0);
  umask(mask);
  if (chmod(staged_.c_str(), 0777 & ~mask) != 0) throw_write_failure(staged_, errno);
}

staged_folder::~staged_folder() {
  if (placed_ || staged_.empty()) return;
  std::error_code ignored;  // the first failure has been reported
  std::filesystem::remove_all(staged_, ignored);
}

void staged_folder::put_in_place() {
  const int marker = create_file(staged_ + "/" + std::string(marker_name));
  try {
    write_all(marker, marker_text);
  } catch (...) {
    close(marker);
    throw;
  }
  close_file(marker);
  sync_folder(staged_, true);
  // Checked again, as the run may have been long: what was put in the old
  // gallery, or in place of it, meanwhile would be removed with it.
  refuse_unless_replaceable(target_);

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
    std::string pattern = target_ + ".old-XXXXXX";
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
  remove_tree(old);
}

}  // namespace stichel::gallery
