#include "tools/target_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "format/failure.h"

namespace stichel::tool {
namespace {

// The temporary file's path while a failure or a signal could end the run
// before it is renamed: a signal handler may only read it and unlink it.
const char* volatile temporary_to_remove = nullptr;

extern "C" void remove_temporary_and_die(int signal_number) {
  if (const char* path = temporary_to_remove; path != nullptr) unlink(path);
  (void)std::signal(signal_number, SIG_DFL);
  (void)std::raise(signal_number);
}

// The signals that end a run from outside, as Ctrl-C and a closed terminal
// do; one that is ignored, as SIGINT in a background job, stays ignored.
void remove_temporary_on_signals() {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction action {};
    if (sigaction(signal_number, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
    action.sa_handler = remove_temporary_and_die;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(signal_number, &action, nullptr);
  }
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

// The file that a path names: a symlink's file rather than the link, so
// that the rename replaces the file and the link stays.
std::string file_named(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string file(resolved);
  std::free(resolved);
  return file;
}

}  // namespace

target_file::target_file(const char* path, std::string_view context) : context_(context) {
  struct stat info {};
  if (stat(path, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    fd_ = open(path, O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) fail(context_, error_text(errno));
    return;
  }
  target_ = file_named(path);
  const std::size_t slash = target_.rfind('/');
  folder_ = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  temporary_ = folder_ + "." + base + ".XXXXXX";
  remove_temporary_on_signals();
  fd_ = mkostemp(temporary_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    const int error = errno;
    temporary_.clear();
    fail(context_, error_text(error));
  }
  temporary_to_remove = temporary_.c_str();
}

target_file::~target_file() {
  if (fd_ >= 0) close(fd_);
}

void target_file::commit() {
  const int fd = fd_;
  fd_ = -1;
  if (temporary_.empty()) {
    if (close(fd) != 0) fail(context_, error_text(errno));
    return;
  }
  if (fchmod(fd, mode_for(target_)) != 0 || fsync(fd) != 0 || close(fd) != 0 ||
      rename(temporary_.c_str(), target_.c_str()) != 0) {
    fail(context_, error_text(errno));
  }
  temporary_to_remove = nullptr;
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
}

}  // namespace stichel::tool
