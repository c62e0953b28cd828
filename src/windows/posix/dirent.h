// A folder's entries as POSIX lists them, with their kinds, over
// FindFirstFileW: names in UTF-8 (posix_on_windows.h).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define DT_UNKNOWN 0
#define DT_DIR 4
#define DT_REG 8
#define DT_LNK 10

struct dirent {
  unsigned char d_type;
  char d_name[1024];  // a name of 255 UTF-16 units is at most 765 bytes
};

typedef struct stichel_folder DIR;
DIR* opendir(const char* path);
// The folder open as `fd`, which closedir() then closes.
DIR* fdopendir(int fd);
struct dirent* readdir(DIR* folder);
int closedir(DIR* folder);
// A descriptor of the folder itself.
int dirfd(DIR* folder);

#ifdef __cplusplus
}
#endif
