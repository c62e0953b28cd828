/*
 * Turns paths, folders and lists of paths into one flat sequence of inputs, each a path with a
 * failure text that is empty when there is something to read. A list is cut into entries that go
 * through add(), which records a path as it is or walks it as a folder. The walk recurses between
 * folder() and entry() and records what it finds through add_input(). Folder failures become
 * inputs and the walk goes on, while list failures are thrown.
 */
#include "collection/design_inputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "collection/folder_identity.h"

namespace stichel::collection {
namespace {

std::string with_reason(std::string_view what, int error_number) {
  std::string message(what);
  message += ": ";
  message += std::strerror(error_number);
  return message;
}

// The entries of a folder, but "." and "..", sorted byte for byte so that
// the walk meets them in one order; false with errno set when the folder
// could not be read.
bool folder_entries(DIR* folder, std::vector<std::pair<std::string, unsigned char>>& entries) {
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
    const dirent* entry = readdir(folder);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.emplace_back(name, entry->d_type);
  }
  if (errno != 0) return false;
  // The order decides which path wins when two lead to one folder: with links "a" and "b" to it,
  // the designs are listed under "a".
  std::sort(entries.begin(), entries.end());
  return true;
}

}  // namespace

bool has_design_name(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view extension = name.substr(name.size() - 4);
  // Setting bit 0x20 folds capitals, so 'P' (0x50) compares as 'p' (0x70).
  return extension[0] == '.' && (extension[1] | 0x20) == 'p' && (extension[2] | 0x20) == 'c' &&
         (extension[3] | 0x20) == 'd';
}

// One folder argument's walk: the folders met so far, by device and inode.
struct design_inputs::walk {
  design_inputs& inputs;
  std::set<folder_identity> folders_seen;

  void folder(const std::string& path) {
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr) {
      inputs.add_input(path, with_reason("open folder", errno));
      return;
    }
    folder_identity identity;
    if (!identify_folder(dirfd(folder), identity)) {
      inputs.add_input(path, with_reason("open folder", errno));
      closedir(folder);
      return;
    }
    // Marked before its entries are visited, so a link back to a folder still being walked ends
    // here.
    if (!folders_seen.insert(identity).second) {
      closedir(folder);
      return;
    }
    std::vector<std::pair<std::string, unsigned char>> entries;
    const bool read = folder_entries(folder, entries);
    // Saved at once, since closedir may change errno.
    const int error = errno;
    closedir(folder);
    if (!read) {
      inputs.add_input(path, with_reason("read folder", error));
      return;
    }
    const std::string prefix = path.ends_with('/') ? path : path + '/';
    for (const auto& [name, type] : entries) entry(prefix + name, name, type);
  }

  void entry(const std::string& path, std::string_view name, unsigned char type) {
    if (type == DT_DIR) {
      folder(path);
      return;
    }
    if (type == DT_REG) {
      if (has_design_name(name)) inputs.add_input(path);
      return;
    }
    if (type != DT_LNK && type != DT_UNKNOWN) return;  // pipes, sockets, devices
    // The entry's own type does not settle these cases, so stat follows the link or asks the file
    // system.
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
      if (has_design_name(name)) {
        // A dangling link named as a design: reading it says what is wrong.
        inputs.add_input(path);
      } else if (errno != ENOENT && errno != ENOTDIR) {
        // A link that cannot be followed (a loop, a folder on its way that
        // may not be searched) may lead to a folder: its failure is shown at
        // its place rather than its designs left out unsaid.
        folder(path);
      }
      return;
    }
    if (S_ISDIR(status.st_mode)) {
      folder(path);
    } else if (S_ISREG(status.st_mode) && has_design_name(name)) {
      inputs.add_input(path);
    }
  }
};

void design_inputs::add_input(std::string_view path, std::string_view failure) {
  // Offsets are kept rather than pointers because text_ moves as it grows. From empty, "a.pcd"
  // without a failure gets path 0 and failure 6, and the next path starts at 7.
  const std::size_t path_at = text_.size();
  text_.insert(text_.end(), path.begin(), path.end());
  text_.push_back('\0');
  const std::size_t failure_at = text_.size();
  text_.insert(text_.end(), failure.begin(), failure.end());
  text_.push_back('\0');
  inputs_.push_back({path_at, failure_at, failure.size()});
}

void design_inputs::add(std::string_view path) {
  const std::string name(path);
  struct stat status {};
  // A path that stat cannot reach is still recorded, without a failure here.
  if (stat(name.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    add_input(path);
    return;
  }
  const std::size_t first = inputs_.size();
  walk{*this, {}}.folder(name);
  // Fetched only after the walk, whose additions may have moved the text.
  const char* text = text_.data();
  // Sorting names within each folder is not enough: folder "a" comes before "a.pcd", but "a/x.pcd"
  // belongs after it, as '.' is less than '/'. Inputs before `first` keep their places.
  std::sort(inputs_.begin() + static_cast<std::ptrdiff_t>(first), inputs_.end(),
            [text](const input& a, const input& b) {
              return std::strcmp(text + a.path, text + b.path) < 0;
            });
}

void design_inputs::add_list(const char* list, bool nul_separated) {
  const std::string_view name = list;
  const bool standard_input = name == "-";
  const int fd = standard_input ? STDIN_FILENO : open(list, O_RDONLY | O_CLOEXEC);
  const auto failure = [&](std::string_view what, int error_number) {
    return list_failure{std::string(name) + ": " + with_reason(what, error_number)};
  };
  if (fd < 0) throw failure("open list", errno);
  const char separator = nul_separated ? '\0' : '\n';
  std::string entry;
  std::size_t line = 1;
  const auto end_entry = [&] {
    if (!nul_separated && entry.find('\0') != std::string::npos) {
      if (!standard_input) close(fd);
      throw list_failure{std::string(name) + ":" + std::to_string(line) +
                         ": a path holds a NUL byte (give -0 for a list of paths ended by NUL)"};
    }
    if (!entry.empty()) add(entry);
    entry.clear();
    // Empty entries count too, so the number matches the line in the list.
    ++line;
  };
  char block[64 * 1024];
  for (;;) {
    const ssize_t count = read(fd, block, sizeof block);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      const int error = errno;
      if (!standard_input) close(fd);
      throw failure("read list", error);
    }
    if (count == 0) break;
    std::string_view bytes(block, static_cast<std::size_t>(count));
    for (std::size_t end; (end = bytes.find(separator)) != std::string_view::npos;) {
      entry.append(bytes.substr(0, end));
      end_entry();
      bytes.remove_prefix(end + 1);
    }
    // An entry may straddle two blocks: "a.p" waits here until "cd" and its separator arrive.
    entry.append(bytes);
  }
  if (!standard_input) close(fd);
  end_entry();
}

}  // namespace stichel::collection
