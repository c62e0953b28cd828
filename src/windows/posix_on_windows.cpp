// The POSIX calls of posix_on_windows.h, over the Windows API. Paths come
// in UTF-8 and go to the wide calls, whatever the code page.
#include <windows.h>

#include <dirent.h>
#include <sys/ioctl.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "windows/file_handle.h"
#include "windows/wide_text.h"

namespace {

void set_errno_from(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      errno = EACCES;
      break;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      errno = EEXIST;
      break;
    case ERROR_DIR_NOT_EMPTY:
      errno = ENOTEMPTY;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      errno = ENOMEM;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      errno = ENAMETOOLONG;
      break;
    case ERROR_DIRECTORY:
      errno = ENOTDIR;
      break;
    default:
      errno = EIO;
  }
}

bool is_folder_handle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(handle, &info) != 0 &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The pattern's last six X made a name that is not there yet, `make`
// trying each: false, with errno, once one fails otherwise or too many
// names are taken.
template <typename Make>
bool make_unique_name(char* pattern, Make make) {
  const std::size_t length = std::strlen(pattern);
  if (length < 6 || std::strcmp(pattern + length - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return false;
  }
  static constexpr char letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 1000; ++attempt) {
    for (std::size_t i = length - 6; i < length; ++i) {
      pattern[i] = letters[random() % (sizeof letters - 1)];
    }
    if (make(pattern)) return true;
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

// A file made anew (O_CREAT | O_EXCL), open to being removed while it is
// open, as POSIX's files are: a tool removes its temporary file of -o on a
// failure or at Ctrl+C with the file still open, which Windows refuses for
// a file that the C library opened, without FILE_SHARE_DELETE.
int create_new_file(const std::wstring& path, int flags, int permissions) {
  const int access = flags & (O_WRONLY | O_RDWR);
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, (flags & O_CLOEXEC) == 0 ? TRUE : FALSE};
  const HANDLE file = CreateFileW(
      path.c_str(),
      access == O_RDWR ? GENERIC_READ | GENERIC_WRITE : access == O_WRONLY ? GENERIC_WRITE : GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited, CREATE_NEW,
      (permissions & _S_IWRITE) != 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    set_errno_from(GetLastError());
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), flags & (O_APPEND | O_CLOEXEC));
  if (fd < 0) CloseHandle(file);
  return fd;
}

// Puts a descriptor's position back where it was when made.
class position_kept {
 public:
  explicit position_kept(int fd) : fd_(fd), position_(_lseeki64(fd, 0, SEEK_CUR)) {}
  ~position_kept() {
    if (position_ >= 0) _lseeki64(fd_, position_, SEEK_SET);
  }
  position_kept(const position_kept&) = delete;
  position_kept& operator=(const position_kept&) = delete;

 private:
  int fd_;
  long long position_;
};

// What pread and pwrite hand to ReadFile and WriteFile: the offset, and
// the count, at most 1 GiB, which a DWORD holds; a caller asks again for
// the rest, as of any short read or write.
OVERLAPPED at_offset(off_t at) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(at));
  where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(at) >> 32);
  return where;
}
DWORD one_call_of(size_t count) {
  return count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  int mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, int);
    va_end(arguments);
  }
  const std::wstring wide = stichel::windows::wide_text(path);
  // Windows refuses to open a folder as a file; POSIX opens it to read,
  // and fails the read (read() below), or refuses it to write.
  const bool folder_wanted = (flags & O_DIRECTORY) != 0;
  if (!folder_wanted) {
    // Windows' permissions are not the mode's: a file is read-only or not.
    const int permissions = (mode & 0200) != 0 ? _S_IREAD | _S_IWRITE : _S_IREAD;
    const int fd = (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)
                       ? create_new_file(wide, flags, permissions)
                       : _wopen(wide.c_str(), flags | _O_BINARY, permissions);
    if (fd >= 0 || errno != EACCES) return fd;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return fd;
    }
    if ((flags & (O_WRONLY | O_RDWR)) != 0) {
      errno = EISDIR;
      return -1;
    }
  }
  {
    const HANDLE folder = CreateFileW(wide.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
      set_errno_from(GetLastError());
      return -1;
    }
    if (!is_folder_handle(folder)) {
      CloseHandle(folder);
      errno = ENOTDIR;
      return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(folder), _O_RDONLY);
    if (fd < 0) CloseHandle(folder);
    return fd;
  }
}

int read(int fd, void* into, unsigned count) {
  const int result = _read(fd, into, count);
  if (result < 0 && is_folder_handle(stichel::windows::handle_of(fd))) errno = EISDIR;
  return result;
}

int rename(const char* from, const char* to) {
  const std::wstring old_name = stichel::windows::wide_text(from);
  const std::wstring new_name = stichel::windows::wide_text(to);
  if (MoveFileExW(old_name.c_str(), new_name.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
    return 0;
  }
  DWORD error = GetLastError();
  // POSIX's rename puts a folder in the place of an empty folder, as the
  // gallery moves an old gallery aside; Windows moves a folder only to a
  // name not taken, so the empty folder goes first, and comes back if the
  // move fails, which then changes nothing, as POSIX's failure does.
  const auto is_folder = [](const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  };
  if ((error == ERROR_ACCESS_DENIED || error == ERROR_ALREADY_EXISTS) && is_folder(old_name) &&
      is_folder(new_name)) {
    if (RemoveDirectoryW(new_name.c_str()) == 0) {
      error = GetLastError();
    } else if (MoveFileExW(old_name.c_str(), new_name.c_str(), MOVEFILE_WRITE_THROUGH) != 0) {
      return 0;
    } else {
      error = GetLastError();
      CreateDirectoryW(new_name.c_str(), nullptr);
    }
  }
  set_errno_from(error);
  return -1;
}

// A folder is not unlinked, with EISDIR as POSIX's says, for the caller
// that then removes it whole; the C library's says EACCES.
int unlink(const char* path) {
  const std::wstring wide = stichel::windows::wide_text(path);
  if (DeleteFileW(wide.c_str()) != 0) return 0;
  const DWORD error = GetLastError();
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    errno = EISDIR;
  } else {
    set_errno_from(error);
  }
  return -1;
}

int fsync(int fd) {
  const HANDLE handle = stichel::windows::handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  if (FlushFileBuffers(handle) != 0) return 0;
  const DWORD error = GetLastError();
  // A folder, a pipe or a console has nothing of its own to flush.
  if (error == ERROR_INVALID_HANDLE || error == ERROR_INVALID_FUNCTION ||
      is_folder_handle(handle)) {
    return 0;
  }
  set_errno_from(error);
  return -1;
}

int isatty(int fd) {
  DWORD mode = 0;
  const HANDLE handle = stichel::windows::handle_of(fd);
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0 ? 1 : 0;
}

int syncfs(int) { return 0; }

long pathconf(const char*, int) { return NAME_MAX; }

ssize_t readlink(const char*, char*, size_t) {
  errno = EINVAL;
  return -1;
}

int fchmod(int, mode_t) { return 0; }

int link(const char* existing, const char* made) {
  if (CreateHardLinkW(stichel::windows::wide_text(made).c_str(),
                      stichel::windows::wide_text(existing).c_str(), nullptr) == 0) {
    set_errno_from(GetLastError());
    return -1;
  }
  return 0;
}

int mkostemp(char* pattern, int flags) {
  int fd = -1;
  make_unique_name(pattern, [&](const char* name) {
    fd = open(name, O_RDWR | O_CREAT | O_EXCL | flags, 0600);
    return fd >= 0;
  });
  return fd;
}

char* mkdtemp(char* pattern) {
  const bool made = make_unique_name(pattern, [](const char* name) {
    if (CreateDirectoryW(stichel::windows::wide_text(name).c_str(), nullptr) != 0) return true;
    set_errno_from(GetLastError());
    return false;
  });
  return made ? pattern : nullptr;
}

// At an offset, through the handle, whose position (the descriptor's)
// is put back after: POSIX's leave it where it was.
ssize_t pread(int fd, void* into, size_t count, off_t at) {
  const position_kept kept(fd);
  OVERLAPPED where = at_offset(at);
  DWORD read = 0;
  if (ReadFile(stichel::windows::handle_of(fd), into, one_call_of(count), &read, &where) == 0) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    set_errno_from(GetLastError());
    return -1;
  }
  return static_cast<ssize_t>(read);
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t at) {
  const position_kept kept(fd);
  OVERLAPPED where = at_offset(at);
  DWORD written = 0;
  if (WriteFile(stichel::windows::handle_of(fd), bytes, one_call_of(count), &written, &where) ==
      0) {
    set_errno_from(GetLastError());
    return -1;
  }
  return static_cast<ssize_t>(written);
}

// Only the flags' reading is asked for: a descriptor opened to append is
// not told apart, and pipes have no size to change.
int fcntl(int fd, int command, ...) {
  if (command == F_GETFL && stichel::windows::handle_of(fd) != INVALID_HANDLE_VALUE) return O_RDWR;
  errno = EINVAL;
  return -1;
}

// There is no exchange of two names in one step: the gallery moves the old
// one aside first.
int renameat2(int, const char*, int, const char*, unsigned) {
  errno = ENOSYS;
  return -1;
}

// No jobs in the background: a console's process is in its foreground.
pid_t tcgetpgrp(int) { return -1; }
pid_t getpgrp(void) { return 0; }

int sched_getaffinity(pid_t, size_t, cpu_set_t* set) {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0) return -1;
  set->mask = process;
  return 0;
}

int ioctl(int fd, unsigned long request, ...) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (request != TIOCGWINSZ || GetConsoleScreenBufferInfo(stichel::windows::handle_of(fd), &info) == 0) {
    errno = ENOTTY;
    return -1;
  }
  va_list arguments;
  va_start(arguments, request);
  winsize* size = va_arg(arguments, winsize*);
  va_end(arguments);
  size->ws_col = static_cast<unsigned short>(info.srWindow.Right - info.srWindow.Left + 1);
  size->ws_row = static_cast<unsigned short>(info.srWindow.Bottom - info.srWindow.Top + 1);
  size->ws_xpixel = size->ws_ypixel = 0;
  return 0;
}

}  // extern "C"
