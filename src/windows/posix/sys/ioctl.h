// The console's width, for the progress line (posix_on_windows.h).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct winsize {
  unsigned short ws_row, ws_col, ws_xpixel, ws_ypixel;
};
#define TIOCGWINSZ 0x5413
int ioctl(int fd, unsigned long request, ...);

#ifdef __cplusplus
}
#endif
