// What the tools take from POSIX, on Windows: included before every source
// of the Windows build (-include), so that the sources that open, read,
// rename and list files are the Linux build's. The calls that Windows has
// under another name or not at all are declared here and made in
// posix_on_windows.cpp over the Windows API; paths are UTF-8, the code
// page that each program's manifest asks for.
//
// What has no equivalent is said where it is: Windows files have no
// permission bits of this kind and no symbolic links that the tools
// follow, and Windows has no signals but Ctrl+C and its like
// (ending_signals.cpp of this folder).
#pragma once

#ifdef __cplusplus
#include <cerrno>
#include <cstddef>
#include <cstdint>
#else
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#endif
#include <fcntl.h>
#include <io.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#ifdef __cplusplus
extern "C" {
#endif

// A descriptor is not handed to programs that the tools start (they start
// none); folders are opened only to be flushed, and there are no links
// not to follow or descriptors that do not wait.
#define O_CLOEXEC _O_NOINHERIT
#define O_DIRECTORY 0x10000000
#define O_NOFOLLOW 0
#define O_NONBLOCK 0

#define S_IFLNK 0120000
#define S_ISLNK(mode) 0
#define lstat stat
#define NAME_MAX 255
#define _PC_NAME_MAX 3  // NOLINT(bugprone-reserved-identifier): POSIX's name

// Made in posix_on_windows.cpp in place of the C library's, which the
// headers declare: open(), binary always, a file made anew open to being
// removed while open, and a folder as a descriptor of its own, for
// fsync() or for read() to fail with EISDIR, as POSIX's does; read();
// rename(), which replaces its target (MoveFileExW), and an empty folder
// with a folder; unlink(), EISDIR for a folder; isatty(), 1 for a
// console only, not for other devices such as NUL.
// fsync(): FlushFileBuffers, nothing for a folder.
int fsync(int fd);
// The whole file system's files are not flushed at once on Windows
// without an administrator's rights: each was closed, which is all.
int syncfs(int fd);
long pathconf(const char* path, int name);
ssize_t readlink(const char* path, char* into, size_t size);
int fchmod(int fd, mode_t mode);
// A hard link (CreateHardLinkW), where the file system has them.
int link(const char* existing, const char* made);
int mkostemp(char* pattern, int flags);
char* mkdtemp(char* pattern);
ssize_t pread(int fd, void* into, size_t count, off_t at);
ssize_t pwrite(int fd, const void* bytes, size_t count, off_t at);

#define F_GETFL 3
#define F_SETPIPE_SZ 1031
#define F_GETPIPE_SZ 1032
int fcntl(int fd, int command, ...);

#define AT_FDCWD (-100)
#define RENAME_EXCHANGE 2
int renameat2(int from_folder, const char* from, int to_folder, const char* to,
              unsigned flags);

pid_t tcgetpgrp(int fd);
pid_t getpgrp(void);

typedef struct {
  uint64_t mask;
} cpu_set_t;
#define CPU_ZERO(set) ((set)->mask = 0)
#define CPU_COUNT(set) __builtin_popcountll((set)->mask)
int sched_getaffinity(pid_t pid, size_t size, cpu_set_t* set);

typedef unsigned long sigset_t;

#ifdef __cplusplus
}

// mkdir with a mode, which Windows folders do not have.
inline int mkdir(const char* path, mode_t) { return mkdir(path); }
#endif
