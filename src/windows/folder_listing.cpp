// opendir() and readdir() of posix/dirent.h over FindFirstFileW.
#include <windows.h>

#include <dirent.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "windows/file_handle.h"
#include "windows/wide_text.h"

// Lists a folder one entry ahead of its caller: opening the search already finds the first entry,
// and each read hands out the entry held and then looks for the next. The state between calls is
// in this struct, which opendir() allocates and closedir() frees. A failed search is therefore
// kept until the call after the last good entry.
struct stichel_folder {
  HANDLE search = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW found{};
  bool has_found = false;
  int error = 0;  // of the search for the entry after the last one given
  int fd = -1;
  std::string path;
  dirent entry{};
};

namespace {

// A link or junction is of no kind that the walk follows: the folders walked
// form a tree, without loops.
unsigned char kind_of(const WIN32_FIND_DATAW& found) {
  constexpr unsigned char other_kind = 1;
  // Tested first, since a junction carries the directory attribute too and would otherwise come
  // out as DT_DIR.
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return other_kind;
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return DT_DIR;
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) return other_kind;
  return DT_REG;
}

}  // namespace

extern "C" {

DIR* opendir(const char* path) {
  auto* folder = new (std::nothrow) stichel_folder;
  if (folder == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  folder->path = path;
  std::wstring pattern = stichel::windows::wide_text(path);
  if (!pattern.empty() && pattern.back() != L'/' && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  folder->search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &folder->found,
                                    FindExSearchNameMatch, nullptr, 0);
  if (folder->search == INVALID_HANDLE_VALUE) {
    // Taken before the delete, which may change the thread's last error.
    const DWORD error = GetLastError();
    delete folder;
    errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT
            : error == ERROR_DIRECTORY                                       ? ENOTDIR
            : error == ERROR_ACCESS_DENIED                                   ? EACCES
                                                                             : EIO;
    return nullptr;
  }
  folder->has_found = true;
  return folder;
}

DIR* fdopendir(int fd) {
  const HANDLE handle = stichel::windows::handle_of(fd);
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(handle, path.data(),
                                                   static_cast<DWORD>(path.size()), 0);
    if (length == 0) {
      errno = EBADF;
      return nullptr;
    }
    // On success the length leaves out the terminating null, so it is below the size; otherwise it
    // is the size needed with the null, and the next turn has room.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(length);
  }
  DIR* folder = opendir(stichel::windows::utf8_text(path).c_str());
  // The descriptor passes to the folder only on success; after a failure it is still the caller's
  // to close.
  if (folder != nullptr) folder->fd = fd;
  return folder;
}

// The entry returned lies in the folder itself: the next readdir() overwrites it and closedir()
// frees it.
dirent* readdir(DIR* folder) {
  if (!folder->has_found) {
    if (folder->error != 0) errno = folder->error;
    return nullptr;
  }
  const std::string name = stichel::windows::utf8_text(folder->found.cFileName);
  const std::size_t length = std::min(name.size(), sizeof folder->entry.d_name - 1);
  std::memcpy(folder->entry.d_name, name.data(), length);
  folder->entry.d_name[length] = '\0';
  folder->entry.d_type = kind_of(folder->found);
  // This overwrites the found data, so the name and kind are copied out before it.
  if (FindNextFileW(folder->search, &folder->found) == 0) {
    folder->has_found = false;
    if (GetLastError() != ERROR_NO_MORE_FILES) folder->error = EIO;
  }
  return &folder->entry;
}

int closedir(DIR* folder) {
  FindClose(folder->search);
  if (folder->fd >= 0) _close(folder->fd);
  delete folder;
  return 0;
}

int dirfd(DIR* folder) {
  // Opened at the first request and kept, so later calls give the same descriptor, which
  // closedir() closes.
  if (folder->fd < 0) folder->fd = open(folder->path.c_str(), O_RDONLY | O_DIRECTORY);
  return folder->fd;
}

}  // extern "C"
