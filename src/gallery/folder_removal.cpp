#include "gallery/folder_removal.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

namespace stichel::gallery {
namespace {

// Threads that remove the names of one folder. The waits are the disk's,
// not the processors': a run that had the machine's every processor
// busy would still gain by them.
constexpr std::size_t removal_threads = 16;
// Fewer names than this are removed on the calling thread alone, where
// starting threads would cost more than it saves.
constexpr std::size_t names_per_thread = 64;

// The names of one folder, unlinked by whichever thread comes first to
// each; the folders among them are kept, to be removed whole after.
class name_removal {
 public:
  name_removal(const std::string& folder, const std::vector<folder_entry>& entries)
      : folder_(folder), entries_(entries), errors_(entries.size(), 0) {}

  // Unlinks the names not yet taken by another thread.
  void run() {
    std::string path = folder_ + "/";
    const std::size_t prefix = path.size();
    for (std::size_t index = next_++; index < entries_.size(); index = next_++) {
      // A folder is not unlinked but removed whole after.
      if (entries_[index].type == DT_DIR) {
        errors_[index] = EISDIR;
        continue;
      }
      path.resize(prefix);
      path += entries_[index].name;
      if (unlink(path.c_str()) != 0) errors_[index] = errno;
    }
  }

  // Removes the folders among the names, and returns the errno of the
  // first name that failed, or 0.
  int finish() {
    int first_error = 0;
    for (std::size_t index = 0; index < entries_.size(); ++index) {
      int error = errors_[index];
      if (error == EISDIR) error = remove_folder(folder_ + "/" + entries_[index].name);
      if (first_error == 0) first_error = error;
    }
    return first_error;
  }

 private:
  const std::string& folder_;
  const std::vector<folder_entry>& entries_;
  std::atomic<std::size_t> next_{0};
  // Per name, written by the one thread that took it, read once all
  // have been joined.
  std::vector<int> errors_;
};

}  // namespace

bool list_folder(const std::string& folder, std::vector<folder_entry>& entries, int folder_fd) {
  DIR* listing = folder_fd >= 0 ? fdopendir(folder_fd) : opendir(folder.c_str());
  if (listing == nullptr) {
    const int error = errno;
    if (folder_fd >= 0) close(folder_fd);
    errno = error;
    return false;
  }
  errno = 0;
  while (const dirent* item = readdir(listing)) {
    const std::string_view name = item->d_name;
    if (name != "." && name != "..") entries.push_back({std::string(name), item->d_type});
  }
  const int error = errno;
  closedir(listing);
  errno = error;
  return error == 0;
}

int remove_folder(const std::string& folder, int folder_fd) {
  std::vector<folder_entry> entries;
  if (!list_folder(folder, entries, folder_fd)) return errno;
  name_removal removal(folder, entries);
  {
    std::vector<std::jthread> helpers;
    const std::size_t wanted = std::min(removal_threads, entries.size() / names_per_thread);
    for (std::size_t helper = 1; helper < wanted; ++helper) {
      try {
        helpers.emplace_back([&removal] { removal.run(); });
      } catch (const std::system_error&) {
        break;  // those that started, and this thread, remove the rest
      }
    }
    removal.run();
  }
  int first_error = removal.finish();
  if (rmdir(folder.c_str()) != 0 && first_error == 0) first_error = errno;
  return first_error;
}

}  // namespace stichel::gallery
