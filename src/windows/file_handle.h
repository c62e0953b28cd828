// The Windows handle of a C library descriptor.
#pragma once

#include <windows.h>

#include <io.h>

namespace stichel::windows {

inline HANDLE handle_of(int fd) {
  // The C library gives the handle as an integer.
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace stichel::windows
