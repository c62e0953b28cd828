#include "tools/target_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "format/failure.h"
#include "text/temporary_name.h"
#include "tools/ending_signals.h"

namespace stichel::tool {
namespace {

// The temporary file's path while a failure or a signal could end the run
// before it is renamed: a signal handler may only read it and unlink it.
const char* volatile temporary_to_remove = nullptr;

// The empty file being written into, to be emptied again, likewise.
volatile int file_to_empty = -1;

extern "C" void remove_temporary_and_die(int signal_number) {
  if (const char* path = temporary_to_remove; path != nullptr) unlink(path);
  if (const int fd = file_to_empty; fd >= 0) (void)ftruncate(fd, 0);
  die_by(signal_number);
}

// The mode a new file gets: the target's own when it exists, else what
// the umask leaves of rw-rw-rw-.
mode_t mode_for(const std::string& target) {
  struct stat info {};
  if (stat(target.c_str(), &info) == 0) return info.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The file that `path` names: where it is a symbolic link, the file that
// the link leads to, through a chain of links, even a file that does not
// exist yet, so that the rename makes or replaces that file and the links
// stay. False, with errno set, for a chain that cannot be followed.
bool file_named(const char* path, std::string& file) {
  constexpr int most_links = 40;  // as the system follows them
  file = path;
  for (int links = 0;; ++links) {
    struct stat info {};
    if (lstat(file.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    if (links == most_links) {
      errno = ELOOP;
      return false;
    }
    char link[PATH_MAX];
    const ssize_t length = readlink(file.c_str(), link, sizeof link);
    if (length < 0) return false;
    if (static_cast<std::size_t>(length) == sizeof link) {
      errno = ENAMETOOLONG;
      return false;
    }
    const std::string_view leads_to(link, static_cast<std::size_t>(length));
    const std::size_t slash = file.rfind('/');
    // A relative link leads from the folder that holds it.
    file = leads_to.starts_with('/') || slash == std::string::npos
               ? std::string(leads_to)
               : file.substr(0, slash + 1) + std::string(leads_to);
  }
}

}  // namespace

target_file::target_file(const char* path, std::string_view context, writing how)
    : context_(context) {
  struct stat info {};
  const bool exists = stat(path, &info) == 0;
  // A folder is no file to write: said so before any work, rather than by
  // the rename at the end, whose reason for a path that ends in a slash
  // (the folder is not empty: it holds the temporary file) misleads.
  if (exists && S_ISDIR(info.st_mode)) fail(context_, error_text(EISDIR));
  if (exists && !S_ISREG(info.st_mode)) {
    fd_ = open(path, O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) fail(context_, error_text(errno));
    return;
  }
  if (how == writing::in_place) {
    open_in_place(path);
    return;
  }
  if (!file_named(path, target_)) fail(context_, error_text(errno));
  const std::size_t slash = target_.rfind('/');
  folder_ = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  temporary_ = folder_ + temporary_name(folder_, ".",
                                        std::string_view(target_).substr(folder_.size()),
                                        ".XXXXXX");
  handle_ending_signals(remove_temporary_and_die);
  {
    const signals_held held;
    fd_ = mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ >= 0) temporary_to_remove = temporary_.c_str();
  }
  if (fd_ < 0) {
    const int error = errno;
    temporary_.clear();
    fail(context_, error_text(error));
  }
}

void target_file::open_in_place(const char* path) {
  handle_ending_signals(remove_temporary_and_die);
  const signals_held held;
  // Made here, the file is removed again on a failure; found, it is emptied.
  fd_ = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ >= 0) {
    made_ = path;
    temporary_to_remove = made_.c_str();
    file_to_empty = fd_;
    return;
  }
  if (errno == EEXIST) fd_ = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) fail(context_, error_text(errno));
  file_to_empty = fd_;
}

target_file::~target_file() {
  if (fd_ >= 0) close(fd_);
}

void target_file::commit() {
  const int fd = fd_;
  fd_ = -1;
  if (temporary_.empty()) {
    if (fd == file_to_empty && fsync(fd) != 0) fail(context_, error_text(errno));
    file_to_empty = -1;
    temporary_to_remove = nullptr;
    if (close(fd) != 0) fail(context_, error_text(errno));
    return;
  }
  if (fchmod(fd, mode_for(target_)) != 0 || fsync(fd) != 0 || close(fd) != 0) {
    fail(context_, error_text(errno));
  }
  {
    const signals_held held;
    if (rename(temporary_.c_str(), target_.c_str()) != 0) fail(context_, error_text(errno));
    temporary_to_remove = nullptr;
  }
  // The rename is made lasting too, where the folder can be synced.
  const int folder_fd =
      open(folder_.empty() ? "." : folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) {
    (void)fsync(folder_fd);
    close(folder_fd);
  }
}

void target_file::discard_pending() {
  if (const char* path = temporary_to_remove; path != nullptr) {
    temporary_to_remove = nullptr;
    unlink(path);
  }
  if (const int fd = file_to_empty; fd >= 0) {
    file_to_empty = -1;
    (void)ftruncate(fd, 0);
  }
}

}  // namespace stichel::tool
